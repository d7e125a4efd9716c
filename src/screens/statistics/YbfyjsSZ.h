// "医保费用结算": the provincial reconciliation records summed per insurance operator, per
// settlement day ("明细") or over the range ("汇总"), for one operator or all; printed as
// "省医保费用结算1" (per day) or "省医保费用结算0"; F2 on "打印" designs it.
#pragma once

#include "ReportScreen.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

namespace htsys {

class Tfrm_ybfyjsSZ : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_ybfyjsSZ(QWidget *parent = nullptr);

    QString reportName() const override;

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;       // operators ("全部" first)
    QRadioButton *RadioButton1 = nullptr; // 汇总
    QRadioButton *RadioButton2 = nullptr; // 明细
    QPushButton *BitBtn1 = nullptr;       // 查询
    QPushButton *BitBtn2 = nullptr;       // 打印
    QPushButton *BitBtn3 = nullptr;       // 退出
    QLabel *Label3 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    db::Query *qTemp = nullptr; // the operators
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void BitBtn2Click();
    void BitBtn3Click();

private:
    void buildPanel();
    void fillOperators();
    // Shows or hides the settlement day's column.
    void showDayColumn(bool on);
};

} // namespace htsys
