// "医保销售明细": the settled insured fee lines of a period with a free search (goods, catalogue
// code, certificate, name, personal number); a double click shows the sale's batch lines in
// the pane on the right. Printed as "医保销售明细统计", designed with "设计".
#pragma once

#include "ReportScreen.h"

class QDateEdit;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace htsys {

class TFrm_YBXSMX : public ReportScreen
{
    Q_OBJECT
public:
    explicit TFrm_YBXSMX(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr;     // 查询条件
    QPushButton *BitBtn1 = nullptr; // 查询
    QPushButton *BitBtn2 = nullptr; // 打印
    QPushButton *BitBtn3 = nullptr; // 设计
    QPushButton *BitBtn4 = nullptr; // 退出
    QPushButton *BitBtn5 = nullptr; // 导出
    db::Query *ADOQuery2 = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr;
    QWidget *Panel2 = nullptr; // the sale's batch lines

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void DBGridEh2DblClick();

private:
    void buildFilters();
    QSplitter *Body = nullptr;
};

} // namespace htsys
