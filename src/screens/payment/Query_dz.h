// "查询对账数据": the stored outcomes of the total reconciliation of one month, of one
// insurance type and one clearing institution when chosen; printed and exported. The console
// embeds it on its page "已对账数据查询".
#pragma once

#include "ReportScreen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace htsys {

class Tfrm_query_dz : public ReportScreen
{
    Q_OBJECT
    Q_PROPERTY(QString WorkNo MEMBER WorkNo)
    Q_PROPERTY(QString InstitutionCode MEMBER InstitutionCode)
public:
    explicit Tfrm_query_dz(QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr; // ticked: the print opens the designer
    QDateEdit *DateTimePicker10 = nullptr;
    QComboBox *ComboBox10 = nullptr; // insurance types, an empty item first
    QLineEdit *Edit30 = nullptr;     // clearing institution (its first four characters)
    QPushButton *BitBtn86 = nullptr; // 查询已对账信息
    QPushButton *BitBtn1 = nullptr;  // 导出
    QPushButton *BitBtn2 = nullptr;  // 打印
    QGroupBox *GroupBox1 = nullptr;
    ui::DataGrid *grid_ZEDZ = nullptr;
    db::Query *ADOQuery1 = nullptr;

    // Set by the console each time its page is chosen.
    QString WorkNo;
    QString InstitutionCode;

public slots:
    void FormCreate() override;
    void BitBtn86Click();
    void BitBtn2Click();
};

} // namespace htsys
