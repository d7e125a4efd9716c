// "临床检查检验报告单": sends the examination report (4501) and the laboratory report (4502)
// of one outpatient visit at a time, built from the visit's sale, settlement,
// prescriptions, doctor and department. Lists the visits of a period with such lines;
// each upload's outcome goes to the tab's memo. Shown in the console's collection tab.
#pragma once

#include "BaseForms.h"
#include "Query.h"

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

namespace ui {
class DataGrid;
}

class Tfrm_jyjcbgd : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_jyjcbgd(QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    // "检查单"
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    // "检验单"
    QDateEdit *DateTimePicker3 = nullptr, *DateTimePicker4 = nullptr;
    QPushButton *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;

    db::Query *ADOQuery1 = nullptr; // visits with examinations
    db::Query *ADOQuery2 = nullptr; // visits with laboratory tests
    db::Query *qTemp = nullptr;     // the inputs are read on it; handed to the procedures

    // Build, send and write the outcome of one visit's report into the tab's memo. 0 when
    // the platform accepted it; -1 when a statement failed or the visit has no sale (then
    // nothing is sent), else the procedure's result.
    int UploadExamReport(const QString &visitId);
    int UploadLabReport(const QString &visitId);

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();

private:
    struct Tab
    {
        QDateEdit *from, *to;
        QPushButton *refresh, *upload;
        ui::DataGrid *grid;
        QPlainTextEdit *memo;
    };
    Tab buildTab(QWidget *page, int first);
    QString currentVisit(db::Query *list) const;
};

} // namespace htsys
