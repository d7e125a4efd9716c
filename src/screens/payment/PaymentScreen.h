// What the fund payment tables and the fee statistics share: the filter bar (the period, the
// applying unit, the area, the clearing area and its province choice), the query, print and
// export buttons, the grid below, and the operator's work number and institution code the
// console hands them. Each screen shows the parts of the bar it uses.
#pragma once

#include "ReportScreen.h"
#include "stores/PaymentTableStore.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace htsys {

class PaymentScreen : public ReportScreen
{
    Q_OBJECT
    Q_PROPERTY(QString WorkNo MEMBER WorkNo)
    Q_PROPERTY(QString InstitutionCode MEMBER InstitutionCode)
public:
    // The captions of the period and the unit differ between the screens.
    PaymentScreen(const QString &periodCaption, const QString &unitCaption,
                  QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr;
    QComboBox *ComboBox1 = nullptr; // the applying unit: "全部" or the operator's own
    QComboBox *ComboBox2 = nullptr; // the area: "不分组"
    QComboBox *ComboBox3 = nullptr; // the clearing area
    QPushButton *BitBtn1 = nullptr; // 查询
    QPushButton *BitBtn2 = nullptr; // 打印
    QCheckBox *CheckBox1 = nullptr; // ticked: the print opens the designer
    QPushButton *BitBtn3 = nullptr; // 导出EXCEL
    ui::DataGrid *DBGridEh1 = nullptr;

    // Set by the console each time its page is chosen.
    QString WorkNo;
    QString InstitutionCode;

    // The filter the bar describes (the province choice is the screen's own).
    db::PaymentFilter filter() const;

public slots:
    void FormCreate() override;

protected:
    // Adds a widget to the bar after the clearing area (before the buttons).
    void addToBar(QWidget *widget);
    // Shows only the period, the query button, the design box and, when wanted, the export.
    void periodOnly(bool withExport);
    // The report's date text of a period, "yyyy年MM月dd日至yyyy年MM月dd日", or of the start's
    // month.
    QString periodText() const;
    QString monthText() const;
    // The grid set up as the report screens' grids are.
    void setupGrid(const QString &footerFields = QString());

private:
    QWidget *barEnd = nullptr;
};

} // namespace htsys
