// "医保日志": the local request log (every exchange with the platform, request and reply)
// for a range of days, one request beside its reply, exported to a text file or cleared.
// A caption-less button runs one statement a maintainer types, behind the access code.
// The console embeds it in its log tab.
#pragma once

#include "BaseForms.h"

#include <QStringList>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

// The export text of the log rows of a query (jyh, rq, instr, outstr), from its first row to
// its last: per record a start line, "入参：", the request, "出参：", the reply and an end line.
QStringList requestLogExportLines(const db::Query &rows);
// Whether a text holds more than one SQL statement (a ";" outside quotes and comments that
// has more than blanks and ";" after it).
bool holdsSeveralStatements(const QString &sql);

class Tfrm_ybrz : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_ybrz(QWidget *parent = nullptr);
    ~Tfrm_ybrz() override;

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QLabel *Label2 = nullptr, *Label3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    db::Query *UniQuery1 = nullptr;

public slots:
    void FormCreate() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void DBGridEh1CellClick();
};

} // namespace htsys
