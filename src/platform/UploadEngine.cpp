#include "UploadEngine.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "SqliteStore.h"
#include "stores/MarkedRows.h"

#include <QDateTime>

#include <optional>

namespace htsys {

using nlohmann::ordered_json;

namespace {

void logStop(const UploadJob &job, const QString &text)
{
    WritePlatformLog(QStringLiteral("G"), job.transaction + QLatin1Char(' ') + text,
                     QDateTime::currentDateTime());
}

// The mark of an accepted line and the closing of its record, in one transaction where the
// job names the mark's query. 0 when both were written; stores::AlreadyMarked or
// stores::NothingMarked when the mark changed no row (nothing is closed then either).
int markAccepted(const UploadJob &job, db::Query &lines, RequestRecord *record)
{
    if (!job.mark)
        return -1;
    int mark = -1;
    if (!job.markQuery) {
        if ((mark = job.mark(lines)) != 0)
            return mark;
        if (!record)
            return 0;
        db::Query close(ctx().MainConnection);
        return record->closeAccepted(close);
    }
    const int written = Idb::instance().InTransaction(*job.markQuery, [&] {
        return (mark = job.mark(lines)) == 0
               && (!record || record->closeAccepted(*job.markQuery) == 0);
    });
    return written != 0 && (mark == stores::NothingMarked || mark == stores::AlreadyMarked)
               ? mark
               : written;
}

// What the operator is told of a line the platform took whose mark was not written, and which
// settling of its record then closes it: settled as booked, a line holding its mark already (or,
// for a withdrawal, its mark withdrawn already) is as the booking leaves it, and a line that is
// gone has nothing to mark (or no mark to withdraw).
QString markFailedText(int index, int marked, bool withdraws)
{
    const QString took = QStringLiteral("平台已接收第%1条明细，").arg(index);
    if (marked == stores::AlreadyMarked)
        return took
               + (withdraws
                      ? QStringLiteral("但该明细的上传标志此时已被撤销（已由其他工作站撤销），")
                      : QStringLiteral("但该明细此时已有上传标志（已由其他工作站上传或标记），"))
               + QStringLiteral("本单据已停止上传。该条明细已记为待确认，不会再次发送；请核实后"
                                "在“待确认的请求”中确认为平台已办理，即可关闭该记录。");
    if (marked == stores::NothingMarked)
        return took + QStringLiteral("但单据中已没有该明细（已被删除），")
               + (withdraws ? QStringLiteral("没有可撤销的上传标志，")
                            : QStringLiteral("上传标志无处写入，"))
               + QStringLiteral("本单据已停止上传。该条明细已记为待确认；请在“待确认的请求”中"
                                "确认为平台已办理以关闭该记录，该明细已不在单据中，不会再次发送。");
    return took
           + QStringLiteral("但上传标志未能写入，本单据已停止上传。该条明细已记为待确认，"
                            "不会再次发送；请先排除数据库的错误，再在“待确认的请求”中确认其"
                            "已在平台办理。");
}

// What the line's record keeps of a mark that was not written.
QString markFailedReason(int marked, bool withdraws)
{
    if (marked == stores::AlreadyMarked)
        return withdraws ? QStringLiteral("平台已接收，明细的上传标志已撤销")
                         : QStringLiteral("平台已接收，明细已有上传标志");
    if (marked == stores::NothingMarked)
        return QStringLiteral("平台已接收，但单据中已没有该明细");
    return QStringLiteral("平台已接收，但上传标志未能写入");
}

} // namespace

UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply)
{
    return judgeUploadReply(result, requestMade, reply, parsePlatformReply(reply));
}

UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply,
                             const PlatformReply &answer)
{
    if (result == 0 && answer.succeeded() && answer.hasInfcode)
        return {UploadVerdict::Accepted, QString(), true};
    if (!requestMade) // nothing went out: the reason was shown, or the operator chose it
        return {UploadVerdict::NotConfirmed, reply, true};
    if (answer.refused())
        return {UploadVerdict::Refused, answer.errMsg, true};
    return {UploadVerdict::NotConfirmed,
            reply.isEmpty() ? QStringLiteral("平台没有返回任何内容") : reply, false};
}

UploadOutcome RunUpload(db::Query &lines, const UploadJob &job)
{
    UploadOutcome out;
    out.total = lines.recordCount();
    if (job.progress)
        job.progress(0, out.total);
    const UploadRowObjects rowObject(lines, 4, job.members);
    // The pause after each line's log row is served by the engine: the line's mark is
    // committed inside it, and the next request leaves only once it is over.
    const LogPauseHandover pause;
    int index = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        ++index;
        ServeEventsDuringUpload();
        ordered_json object = job.build ? job.build(lines) : rowObject.build(lines);
        const QString msgIdBefore = ctx().LastMsgId;
        std::optional<RequestRecord> record;
        if (job.item) {
            record.emplace(job.transaction, job.item(lines), RequestRecord::Follow::ByCaller);
            if (job.pending)
                record->stillToSend = [&] {
                    return job.pending(lines);
                };
        }
        std::optional<PlatformReply> answer;
        const int result = job.send(object, answer);
        if (result == PlatformItemDone)
            continue; // another workstation sent and marked it meanwhile
        if (record && record->held()) {
            // Sent before without a known outcome: the operator settles it first.
            out.status = UploadOutcome::Waiting;
            out.waiting = true;
            out.failedLine = index;
            out.text = QStringLiteral("第%1条明细：").arg(index) + ctx().LastResponse;
            logStop(job, out.text);
            if (job.onStop)
                job.onStop(out);
            else
                ShowMessageBox(out.text + QStringLiteral("\r\n本单据已停止上传。"),
                               messageCaption(), QStringLiteral("wring"), 1);
            return out;
        }
        const bool requestMade = ctx().LastMsgId != msgIdBefore;
        const UploadReply reply
            = answer ? judgeUploadReply(result, requestMade, ctx().LastResponse, *answer)
                     : judgeUploadReply(result, requestMade, ctx().LastResponse);
        if (reply.verdict != UploadVerdict::Accepted) {
            out.status = reply.verdict == UploadVerdict::Refused ? UploadOutcome::Refused
                                                                 : UploadOutcome::Failed;
            out.failedLine = index;
            out.text = reply.text;
            out.waiting = record && record->state() == RequestRecord::State::Open;
            if (!reply.shown) {
                // Not marked: the line and the ones after it stay pending; the line's record
                // keeps any run from sending it again until the operator has settled it.
                logStop(job, QStringLiteral("第%1条明细未得到平台确认，本单据停止上传：%2")
                                 .arg(index)
                                 .arg(reply.text));
            }
            if (job.onStop)
                job.onStop(out);
            else if (!reply.shown)
                ShowMessageBox(
                    QStringLiteral("第%1条明细上传未得到平台确认，本单据已停止上传，%2：\r\n\r\n%3")
                        .arg(index)
                        .arg(out.waiting ? QStringLiteral("以后的明细仍为待上传")
                                         : QStringLiteral("该条及以后的明细仍为待上传"))
                        .arg(reply.text),
                    messageCaption(), QStringLiteral("error"), 1);
            return out;
        }
        if (const int marked = markAccepted(job, lines, record ? &*record : nullptr); marked != 0) {
            // The platform has the line: its record stays open, so no run sends it again.
            out.status = UploadOutcome::MarkFailed;
            out.waiting = record.has_value();
            out.failedLine = index;
            out.text = markFailedText(index, marked, job.withdraws);
            if (record)
                record->keepUnrecorded(markFailedReason(marked, job.withdraws));
            logStop(job, out.text);
            ShowMessageBox(out.text, messageCaption(), QStringLiteral("error"), 1);
            return out;
        }
        ++out.marked;
        if (job.progress)
            job.progress(out.marked, out.total);
    }
    return out;
}

namespace {

int sessionDepth = 0;
bool servingEvents = false;
quint64 runNumber = 0;

} // namespace

UploadSession::UploadSession()
{
    if (sessionDepth > 0 && servingEvents)
        return;
    if (sessionDepth++ == 0)
        ++runNumber;
    owns = true;
}

UploadSession::~UploadSession()
{
    if (owns)
        --sessionDepth;
}

bool UploadRunning()
{
    return sessionDepth > 0;
}

quint64 CurrentUploadRun()
{
    return sessionDepth > 0 ? runNumber : 0;
}

void ServeEventsDuringUpload()
{
    const bool was = servingEvents;
    servingEvents = true;
    serveLongRun();
    servingEvents = was;
}

void ShowUploadBusy()
{
    ShowMessageBox(QStringLiteral("正在上传数据，请等待本次上传完成"), messageCaption(),
                   QStringLiteral("wring"), 1);
}

} // namespace htsys
