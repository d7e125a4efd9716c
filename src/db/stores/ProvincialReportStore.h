// What the provincial report screen lists and uploads: the host's views of the medical record
// front page (电子病历), the vital signs (生命体征信息), the examination reports (检查单) and the
// laboratory reports (检验单主单, 检验单明细), the upload log of front pages and vital signs
// (out_scrz, created when missing) and the flags of what went (out_jcbgd, out_jybgd,
// out_jymx). Statements run through Idb on the caller's query with bound values; every call
// returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace htsys::db {

class Query;

// The three lists of the screen.
enum class ReportList { RecordPages, Examinations, Laboratory };

// What the upload log records: the front page (0) or the vital signs (1) of a visit.
enum class UploadLogKind { FrontPage = 0, VitalSigns = 1 };

// One report (visit and report number) or one line of it.
struct ReportKey
{
    QString visit, number, line;
};

class ProvincialReportStore
{
public:
    explicit ProvincialReportStore(Query &query)
        : query(query)
    {}

    // The operator's row of tr_person by person id: whether found, licensed (is_licensed not
    // 0) and the doctor's service code (school).
    int readOperator(int pid, bool &found, bool &licensed, QString &school);
    // The card number of the patient whose member number (tr_member.members) is given; empty
    // when none.
    int patientCardNo(const QString &members, QString &cardNo);
    // The codes of a kind of yb_dmzd_new (dmsb, dmmc), in the dictionary's order.
    int openCodes(const QString &kind);

    // A list of the days (from the first day's start to the last day's end), only the doctor's
    // rows when doctor is not null. The record pages carry scrq, the day their front page
    // went ("yyyyMMdd"), empty when it did not.
    int openList(ReportList list, const QDate &from, const QDate &to,
                 const QString *doctor = nullptr);

    // The upload log.
    int ensureUploadLog();
    int hasUploadLog(const QString &visit, UploadLogKind kind, bool &logged);
    int addUploadLog(const QString &visit, const QString &recordNo, UploadLogKind kind);

    // The rows the messages are made of.
    int openFrontPage(const QString &visit);
    int openVitalSigns(const QString &visit);
    int openExamination(const QString &visit, const QString &number);
    int openLaboratory(const QString &visit, const QString &number);
    int openLaboratoryLines(const QString &visit, const QString &number);
    int openLaboratoryLinesOfDays(const QDate &from, const QDate &to);

    // The flags of what the gateway accepted.
    int markExaminationSent(const QString &visit, const QString &number);
    int markLaboratorySent(const QList<ReportKey> &reports);
    // Lines sent one by one: their own flag.
    int markLaboratoryLineSent(const ReportKey &line);
    // Lines sent in a batch: their own flags, and scflag2 of each report none of whose lines
    // is left unsent.
    int markLaboratoryLinesSent(const QList<ReportKey> &lines);

    // The laboratory data dialog: the report's saved lines (with the catalogue's reference
    // range and unit), or, without any, the lines proposed from the laboratory catalogue items
    // of the visit's goods. Columns jiuzhenid, mxxh, jylsh, jybm, jymc, jyjg, ycts, cksx, ckxx,
    // dw, scflag.
    int openLaboratoryDialogLines(const QString &visit, const QString &number);
    // The report date the dialog set: a new out_jybgd row, or the date of one not yet sent.
    int saveLaboratoryReportDate(const QString &visit, const QString &number,
                                 const QDateTime &reported);

    // The statements as the database kind writes them (for the SQL Server forms' tests).
    static QString listSql(ReportList list, bool doctor);
    static QString uploadLogDdl();

private:
    int exec(const QString &sql, const QList<std::pair<QString, QVariant>> &values);
    int open(const QString &sql, const QList<std::pair<QString, QVariant>> &values);

    Query &query;
};

} // namespace htsys::db
