// The provincial report uploads through the gateway: the medical record front page (3240) and
// the vital signs (3260) of a visit, the examination report (3210), the laboratory report head
// (3220) and its lines (3230), one at a time or the laboratory reports in batches. Each message
// is made of the first columns of a host view's row; each request is recorded in flight before
// it leaves, and what went is marked (out_scrz, out_jcbgd, out_jybgd, out_jymx) in one
// transaction with the closing of its record, only after the gateway accepted it.
#pragma once

#include "Query.h"
#include "stores/ProvincialReportStore.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace htsys {

// The records of one gateway message at most.
constexpr int GatewayBatchRecords = 25;

// The fields 3240 requires (position among the 126 columns, counted from 1, and the text
// shown when the value is blank) and the 13 fields 3260 requires.
const QMap<int, QString> &frontPageRequiredFields();
const QMap<int, QString> &vitalSignsRequiredFields();

// One record of a data text: the first `count` columns of the query's current row (every
// column when count < 0), each followed by "|"; a date-time value as 14 digits
// "yyyyMMddHHmmss", null as nothing, any other value as its text.
struct PipeRecord
{
    enum Problem { None, TooFewColumns, Separator, MissingRequired };
    QString text;
    Problem problem = None;
    QString detail; // the column holding a separator, or the required field's text
};
PipeRecord pipeRecord(const db::Query &row, int count,
                      const QMap<int, QString> &required = QMap<int, QString>());
// A record of a batch: its fields, then "$".
QString batchRecordText(const PipeRecord &record);

// How a laboratory upload went.
struct LabUploadOutcome
{
    bool headSent = false; // the gateway accepted the head (3220)
    int linesSent = 0, lines = 0;
};

// How a laboratory batch went: records sent of each kind, and whether it ran to its end.
struct LabBatchOutcome
{
    int headsSent = 0, heads = 0, linesSent = 0, lines = 0;
    bool stopped = false;
};

class ProvincialReportUploads
{
public:
    using MemoLine = std::function<void(const QString &)>;
    // work: the query the statements run on; memo: where each line of the log goes.
    ProvincialReportUploads(db::Query &work, MemoLine memo);

    // Batch mode (全部上传): the front page does not see to the upload log table first.
    bool batchMode = false;

    // Whether the upload log holds the visit's front page or vital signs; false without the log
    // table, and when it could not be read (shown).
    bool hasUploadLog(const QString &visit, db::UploadLogKind kind);

    // The front page (3240) unless logged, then the vital signs (3260) unless logged. A
    // required field left blank ends it with a warning line; neither goes then.
    void sendMedicalRecordPage(const QString &visit);
    // 3210. 0 when the gateway accepted it; otherwise not 0 (nothing sent, or not accepted).
    // A report marked uploaded is skipped in batch mode and otherwise sent again only when the
    // operator agrees; skipped tells that it was not sent for that reason.
    int sendExamReport(const QString &visit, const QString &number, bool *skipped = nullptr);
    // 3220, then each line (3230) once the head was accepted; the lines stop at the first
    // that is not. A head marked uploaded is not sent again: its lines not marked go alone;
    // with every line marked too, the whole report goes again only when the operator agrees.
    LabUploadOutcome sendLabReport(const QString &visit, const QString &number);
    // The laboratory batch: the heads of the list's rows (not sent yet; rows in the order
    // given) 25 to a message, then the lines of the days not sent yet, 25 to a message. A
    // visit without its front page uploaded ends it before anything is sent; a message the
    // gateway does not accept stops it, saying how many went.
    LabBatchOutcome sendLabReportBatch(const db::Query &heads, const QVector<int> &rows,
                                       const QDate &from, const QDate &to);

private:
    struct Message;
    bool sendMessage(Message &message);
    void sendVitalSigns(const QString &visit);
    struct LabLine;
    // The report's lines as they stand, each with its upload mark; false when they could not be
    // read (shown).
    bool readLabLines(const QString &visit, const QString &number, QList<LabLine> &lines);
    // The lines not marked uploaded (all of them on a resend), after the report's head was taken.
    LabUploadOutcome sendLabLines(const QString &number, const QList<LabLine> &lines, bool resend,
                                  LabUploadOutcome outcome);

    db::Query &work;
    db::ProvincialReportStore store;
    MemoLine memo;
};

} // namespace htsys
