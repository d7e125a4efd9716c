// "医保业务数据分析": key figures of the insurance business for a period (person-times, head
// count, amounts per person-time and per head, fee totals, fund payments, small bills) beside
// those of the same period a year earlier, and the share of patent medicines in the listed
// fees. The small-bill amount is kept in "config.ini" [总额预算] "小单金额".
#pragma once

#include "ReportScreen.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
struct BusinessAnalysisFilter;
}

class TFrm_YBFX : public ReportScreen
{
    Q_OBJECT
public:
    explicit TFrm_YBFX(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // 开始时间
    QDateEdit *DateTimePicker2 = nullptr; // 结束时间
    QLabel *Label1 = nullptr;             // 查询机构：
    QComboBox *ComboBox1 = nullptr;       // units ("全部" first)
    QComboBox *ComboBox2 = nullptr;       // visit kind
    QComboBox *ComboBox4 = nullptr;       // insurance type (clearing area)
    QLineEdit *Edit1 = nullptr;           // small-bill amount
    QPushButton *BitBtn3 = nullptr;       // 统计
    QPushButton *BitBtn4 = nullptr;       // 中成药占比统计
    QPushButton *BitBtn1 = nullptr;       // 关闭
    QLabel *Label8 = nullptr;             // the period
    QLabel *Label9 = nullptr;
    QLabel *Label4 = nullptr;          // the period a year earlier
    QLabel *Label12 = nullptr;         // the patent medicines' share
    ui::DataGrid *DBGridEh1 = nullptr; // the period
    ui::DataGrid *DBGridEh2 = nullptr; // a year earlier
    db::Query *ADOQuery1 = nullptr;
    db::Query *ADOQuery2 = nullptr;
    db::Query *ADOQuery3 = nullptr; // the period line and the shares

    // The small-bill amount the statements use: the edit's number, 10 when it is none.
    QString smallBillAmount() const;

public slots:
    void FormCreate() override;
    void BitBtn3Click();
    void BitBtn4Click();
    void Edit1Exit();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void buildGrids();
    void fillUnits();
    db::BusinessAnalysisFilter filter() const;
    bool showPeriods(const db::BusinessAnalysisFilter &f);
};

} // namespace htsys
