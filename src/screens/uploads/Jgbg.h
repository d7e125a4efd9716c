// "检查检验结果报告": the medical record front pages, examination reports and laboratory
// reports the host keeps in its views, listed for a range of days, completed in their own
// dialogs (double click) and uploaded to the provincial gateway one at a time or all of a
// tab, with a log of what went.
#pragma once

#include "BaseForms.h"
#include "Query.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

namespace htsys {

namespace ui {
class DataGrid;
class MemTable;
} // namespace ui

class ProvincialReportUploads;

class tfrm_jgbg : public Tf_base
{
    Q_OBJECT
public:
    explicit tfrm_jgbg(QWidget *parent = nullptr);
    ~tfrm_jgbg() override;

    QGroupBox *GroupBox1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 检索数据
    QPushButton *BitBtn2 = nullptr; // 单条上传
    QPushButton *BitBtn3 = nullptr; // 全部上传
    QPushButton *BitBtn5 = nullptr; // 关闭
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet3 = nullptr, *TabSheet1 = nullptr, *TabSheet2 = nullptr;
    ui::DataGrid *DBGridEh3 = nullptr; // record front pages
    ui::DataGrid *DBGridEh1 = nullptr; // examination reports
    ui::DataGrid *DBGridEh2 = nullptr; // laboratory reports (the in-memory copy)
    // The report panel of the current examination row.
    QGroupBox *GroupBox2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // body part
    QDateEdit *DateTimePicker3 = nullptr;
    QTimeEdit *DateTimePicker4 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QComboBox *ComboBox2 = nullptr;  // abnormal flag
    QPlainTextEdit *Memo2 = nullptr; // the upload log

    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr, *ADOQuery3 = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    db::Query *qtemp = nullptr, *qtemp2 = nullptr;

public slots:
    void FormCreate() override;
    void FormShow() override;
    void pagecontrol1change();
    void bitbtn1click();
    void bitbtn2click();
    void bitbtn3click();
    void bitbtn5click();
    void dbgrideh1cellclick();
    void dbgrideh1dblclick();
    void dbgrideh2dblclick();
    void dbgrideh3dblclick();

private:
    void buildReportPanel(QWidget *page);
    void bindPage(int page);
    bool listed(const db::Query *list) const;
    QString text(const db::Query *list, const char *field) const;
    void memoLine(const QString &line);
    void uploadAll(int page);

    int doctorOption = 0;
    ProvincialReportUploads *uploads = nullptr;
};

} // namespace htsys
