// "参保人员统计": the insured persons who settled at the operator's unit with their cash and
// total fees, largest total first; with "排名" the first N of a period. Printed and designed
// as "参保人员信息", exported from its grid ("导数据").
#pragma once

#include "ReportScreen.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace htsys {

class Tfrm_cbry : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_cbry(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;     // part of the name (Enter queries)
    QPushButton *BitBtn1 = nullptr; // 查询[&Q]
    QPushButton *BitBtn2 = nullptr; // 打印
    QPushButton *BitBtn3 = nullptr; // 设计
    QPushButton *BitBtn4 = nullptr; // 退出
    QPushButton *BitBtn5 = nullptr; // 导数据
    QCheckBox *CheckBox1 = nullptr; // 排名
    QLineEdit *Edit2 = nullptr;     // ranking count
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void CheckBox1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();

private:
    void buildFilters();
};

} // namespace htsys
