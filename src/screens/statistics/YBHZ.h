// "医保汇总": per branch of a chain, the settlements of a period that the centre acknowledged:
// documents, total, fund payment and cash. Printed and designed as "医保结算对账汇总",
// exported from its grid under the unit's name.
#pragma once

#include "ReportScreen.h"

class QDateEdit;
class QPushButton;

namespace htsys {

class TFrm_YBHZ : public ReportScreen
{
    Q_OBJECT
public:
    explicit TFrm_YBHZ(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 查询
    QPushButton *BitBtn2 = nullptr; // 退出
    QPushButton *BitBtn3 = nullptr; // 导出
    QPushButton *BitBtn4 = nullptr; // 打印
    QPushButton *BitBtn5 = nullptr; // 设计
    db::Query *ADOQuery1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();

private:
    void buildPanel();
};

} // namespace htsys
