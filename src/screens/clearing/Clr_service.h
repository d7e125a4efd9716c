// "医保基金结算清单管理": the fund settlement lists of a period as the host's view
// prepares them; uploads them one by one or all at once (4101A), changes their review
// state (4102), asks the centre what it holds (4103), prints a list and opens the
// patient file of a row. Each upload and state change writes a line to the memo. The
// console embeds it in its information-collection tab.
#pragma once

#include "ReportScreen.h"

class QCheckBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

class Tfrm_clr_service : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_clr_service(QWidget *parent = nullptr);

    QCheckBox *CheckBox1 = nullptr; // ticked: the print opens the report designer
    QDateEdit *DateTimePicker3 = nullptr;
    QDateEdit *DateTimePicker4 = nullptr;
    QPushButton *BitBtn29 = nullptr; // 刷新数据
    QPushButton *BitBtn30 = nullptr; // 上传
    QPushButton *BitBtn31 = nullptr; // 批量上传
    QPushButton *BitBtn32 = nullptr; // 审核状态变更
    QPushButton *BitBtn33 = nullptr; // 批量审核状态变更
    QPushButton *BitBtn34 = nullptr; // 清单信息查询
    QPushButton *BitBtn1 = nullptr;  // 基金清单打印
    ui::DataGrid *DBGridEh1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    db::Query *ADOQuery1 = nullptr; // the lists
    db::Query *qTemp = nullptr;     // handed to the transactions; dictionary reads
    db::Query *JSQD2 = nullptr;     // the printed list's head
    db::Query *JSMX = nullptr;      // the printed list's lines

public slots:
    void FormCreate() override;
    void BitBtn29Click();
    void BitBtn30Click();
    void BitBtn31Click();
    void BitBtn32Click();
    void BitBtn33Click();
    void BitBtn34Click();
    void BitBtn1Click();
    void DBGridEh1DblClick();

private:
    void buildPanel();
    bool listHasRows() const;
    QString textAt(int row, const char *field) const;
    void setTextAt(int row, const char *field, const QString &value);
    // Uploads the list of a row and writes its memo line.
    void uploadRow(int row);
    // Changes the review state of a row; its memo line says so with successText.
    void changeStateOfRow(int row, const QString &successText);
    // The code names of a column from the code dictionary.
    void nameCodes(int fieldIndex, const QString &kind);
};

} // namespace htsys
