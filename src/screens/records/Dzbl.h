// "电子病历": uploads the outpatient medical records of the unit's settled visits (4701,
// one visit per request, or every listed visit) and a visit's outpatient treatment record
// (4301), and keeps the record of what was uploaded (yb_dzbl_sc). Double-clicking a visit
// opens its record in the medical record editor. Shown in the console's collection tab.
#pragma once

#include "BaseForms.h"
#include "Query.h"

class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
}

class Tfrm_dzbl : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_dzbl(QWidget *parent = nullptr);

    QWidget *Panel2 = nullptr;
    QDateEdit *DateTimePicker3 = nullptr, *DateTimePicker4 = nullptr;
    QPushButton *BitBtn29 = nullptr, *BitBtn30 = nullptr, *BitBtn31 = nullptr, *BitBtn1 = nullptr;
    QLabel *Label1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    db::Query *ADOQuery1 = nullptr; // the visits listed
    db::Query *qTemp = nullptr;     // the procedures' and the upload record's

    // Uploads the medical record of the list's current visit with 4701 and, when the
    // platform accepted it, records the upload. The memo tells the outcome.
    int UploadCurrentVisit();

public slots:
    void FormCreate() override;
    void BitBtn29Click();
    void BitBtn30Click();
    void BitBtn31Click();
    void BitBtn1Click();
    void DBGridEh1DblClick();

private:
    bool listed() const;
    void setRunning(bool running);
};

} // namespace htsys
