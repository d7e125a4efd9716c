#include "UploadEngine.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "PlatformCall.h"

#include <QDateTime>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const QString Caption = QStringLiteral("tarnsoft");

} // namespace

UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply)
{
    const PlatformReply answer = parsePlatformReply(reply);
    if (result == 0 && answer.succeeded())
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
    const UploadRowObjects rowObject(lines, 4);
    int index = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        ++index;
        ServeEventsDuringUpload();
        const ordered_json object = job.build ? job.build(lines) : rowObject.build(lines);
        const QString msgIdBefore = ctx().LastMsgId;
        const int result = job.send(object);
        const UploadReply reply
            = judgeUploadReply(result, ctx().LastMsgId != msgIdBefore, ctx().LastResponse);
        if (reply.verdict != UploadVerdict::Accepted) {
            out.status = reply.verdict == UploadVerdict::Refused ? UploadOutcome::Refused
                                                                 : UploadOutcome::Failed;
            out.failedLine = index;
            out.text = reply.text;
            if (!reply.shown) {
                // Not marked: the line and the ones after it stay pending; nothing is resent
                // by itself, since the platform may have taken a line it did not confirm.
                WritePlatformLog(QStringLiteral("G"),
                                 QStringLiteral("%1 第%2条明细未得到平台确认，本单据停止上传：%3")
                                     .arg(job.transaction)
                                     .arg(index)
                                     .arg(reply.text),
                                 QDateTime::currentDateTime());
            }
            if (job.onStop)
                job.onStop(out);
            else if (!reply.shown)
                ShowMessageBox(QStringLiteral("第%1条明细上传未得到平台确认，本单据已停止上传，"
                                              "该条及以后的明细仍为待上传：\r\n\r\n%2")
                                   .arg(index)
                                   .arg(reply.text),
                               Caption, QStringLiteral("error"), 1);
            return out;
        }
        if (!job.mark || job.mark(lines) != 0) {
            // The platform has the line; a later run would send it a second time.
            out.status = UploadOutcome::MarkFailed;
            out.failedLine = index;
            out.text
                = QStringLiteral("平台已接收第%1条明细，但上传标志未能写入，本单据已停止上传。"
                                 "请先排除数据库的错误，再上传其余明细，以免该条明细被重复上传。")
                      .arg(index);
            WritePlatformLog(QStringLiteral("G"), job.transaction + QLatin1Char(' ') + out.text,
                             QDateTime::currentDateTime());
            ShowMessageBox(out.text, Caption, QStringLiteral("error"), 1);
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

} // namespace

UploadSession::UploadSession()
{
    if (sessionDepth > 0 && servingEvents)
        return;
    ++sessionDepth;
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

void ServeEventsDuringUpload()
{
    const bool was = servingEvents;
    servingEvents = true;
    serveLongRun();
    servingEvents = was;
}

void ShowUploadBusy()
{
    ShowMessageBox(QStringLiteral("正在上传数据，请等待本次上传完成"), Caption,
                   QStringLiteral("wring"), 1);
}

} // namespace htsys
