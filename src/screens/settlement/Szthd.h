// "医保结算费用清单": the organisation's insured settlements of a period with their fee
// lines and sale batch lines, the voucher share, invoice reprint and design, export, and
// the card-less refund ("无卡退费") through the platform's settlement reversal.
#pragma once

#include "ReportScreen.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace htsys {

class Tfrm_szthd : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_szthd(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;  // unit
    QComboBox *ComboBox4 = nullptr;  // insurance kind (clearing area)
    QComboBox *ComboBox5 = nullptr;  // medical type
    QComboBox *ComboBox2 = nullptr;  // 全部 / 中药
    QComboBox *ComboBox3 = nullptr;  // 全部 / 去除退费单
    QCheckBox *CheckBox1 = nullptr;  // 未过帐
    QPushButton *BitBtn3 = nullptr;  // 数据检索
    QPushButton *BitBtn4 = nullptr;  // 补打发票
    QPushButton *BitBtn7 = nullptr;  // 发票设计
    QPushButton *BitBtn8 = nullptr;  // 导出
    QPushButton *BitBtn10 = nullptr; // 无卡退费
    QPushButton *BitBtn5 = nullptr;  // 电子凭证统计
    QPushButton *BitBtn2 = nullptr;  // 关闭
    db::Query *ADOQuery1 = nullptr;  // the list
    db::Query *ADOQuery2 = nullptr;  // the fee lines of the current row
    db::Query *ADOQuery3 = nullptr;  // the refund's checks and transactions
    ui::DataGrid *DBGridEh1 = nullptr;
    ui::DataGrid *DBGridEh3 = nullptr;
    QWidget *Panel3 = nullptr; // the sale's batch lines, right
    QWidget *Panel4 = nullptr; // the statistics line, bottom
    QLabel *Label4 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn3Click();
    void DBGridEh1RowDetailPanelShow();
    void DBGridEh1DblClick();
    void BitBtn4Click();
    void BitBtn7Click();
    void BitBtn5Click();
    void BitBtn8Click();
    void BitBtn10Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFilters();
    void buildGrids();
    void fillUnits();
    bool listHasRows() const;
    QString currentText(const char *field) const;
    // The statistics line of herbal settlements ("中药").
    void showHerbalStatistics();
    // The refund's refusals before the operator is asked; false when refused (said).
    bool refundAllowed(const QString &yylsh);
    QSplitter *Body = nullptr;
};

} // namespace htsys
