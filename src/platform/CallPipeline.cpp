#include "CallPipeline.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "MessageIds.h"
#include "ModuleContext.h"
#include "PlatformLog.h"
#include "SqliteStore.h"
#include "TransactionTable.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>

#include <optional>

namespace htsys {

namespace {

const QString crlf = QStringLiteral("\r\n");

// The table of the transport's failure texts, first match wins.
MappedReply mapTransportText(const QString &reply, ReplyMapping mapping)
{
    auto has = [&reply](const char *text) {
        return reply.contains(QString::fromUtf8(text));
    };
    if (mapping == ReplyMapping::Download) {
        if (has("Socket Error"))
            return {PlatformFailed, QStringLiteral("Socket Error未知道的API或网络错误")};
        if (has("HTTP/1.1 404 Not Found"))
            return {PlatformNotFound, QStringLiteral("未知道的API或网络错误")};
        if (has("HTTP/1.1 401 Unauthorized"))
            return {PlatformUnauthorized, QStringLiteral("未知的Unauthorized，请确认授权配置正确")};
        return {0, reply}; // whether the file arrived decides
    }
    const QString keyError = QStringLiteral("密钥错误导致数据签名失败，请核对密钥输入是否正确");
    if (has("Socket Error"))
        return {PlatformFailed, reply};
    if (has("HTTP/1.1 404 Not Found"))
        return {PlatformUnauthorized, QStringLiteral("未知道的API或网络错误")};
    if (has("HTTP/1.1 401 Unauthorized") || has("Unauthorized"))
        return {PlatformUnauthorized, reply + keyError};
    if (mapping == ReplyMapping::Call && has("Connect timed out"))
        return {PlatformTimedOut,
                reply + crlf + QStringLiteral("连接网络超时，请联系网络运营商检查网络")};
    // An HTTP failure, an unloadable library or any other failure the table does not know.
    return {PlatformFailed, reply};
}

// The local time now, without a look-up of the time zone per request: its offset is read
// once a minute (a zone changes its offset only on a whole minute).
QDateTime localNow()
{
    thread_local qint64 minute = -1;
    thread_local int offset = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms / 60000 != minute) {
        minute = ms / 60000;
        offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
    }
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(offset));
}

// The day-log lines of one exchange: the request's lines are written before it is sent,
// the reply, the elapsed time and the end follow in one write.
class LoggedExchange
{
public:
    LoggedExchange(const QString &infNo, const QString &url, const QByteArray &request,
                   bool withAddress)
        : infNo(infNo)
    {
        timer.start();
        const QDateTime start = localNow();
        log.add(QStringLiteral("K"), infNo, start);
        if (withAddress)
            log.add(QStringLiteral("G"),
                    QStringLiteral("请求地址： ") + crlf + url + crlf
                        + QStringLiteral("_api_version： ") + ctx().InterfaceVersion,
                    start);
        // The request as it was sent: ASCII in the escaped form, GBK in the plain one.
        log.addEncoded(QStringLiteral("I"), request, start);
        log.flush();
    }
    // The reply line (unless the number's rule leaves it out), the elapsed time and the end,
    // at the moment the reply came.
    void finish(const QString &reply, bool withReply, const QDateTime &now = localNow())
    {
        if (withReply)
            log.add(QStringLiteral("O"), reply, now);
        const qint64 ms = timer.elapsed();
        log.add(QStringLiteral("H"), QStringLiteral("%1秒%2毫秒").arg(ms / 1000).arg(ms % 1000),
                now);
        log.add(QStringLiteral("E"), infNo, now);
        log.flush();
    }

private:
    QString infNo;
    QElapsedTimer timer;
    PlatformLogBatch log;
};

bool logsReply(const TransactionRule &rule)
{
    const ModuleContext &c = ctx();
    switch (rule.dayLogReply) {
    case ReplyLogRule::UnlessNoCatalogueLog:
        return c.NoCatalogueLog != 1;
    case ReplyLogRule::TestEnvironmentOnly:
        return c.SystemEnvMode == 99;
    case ReplyLogRule::Always:
        break;
    }
    return true;
}

// A download counts only when the library wrote the file during this request; file times
// have whole-second precision on some file systems.
bool downloadWritten(const QString &target, const QDateTime &since)
{
    const QString path
        = QFileInfo(target).isAbsolute() ? target : AppPaths::file(QStringLiteral("dl/") + target);
    const QFileInfo info(path);
    return info.isFile() && info.lastModified() >= since.addMSecs(-since.time().msec());
}

} // namespace

QString sentWithoutAnswerText()
{
    return QStringLiteral(
        "请求已发出，但未收到医保平台的应答，平台可能已经办理了该笔交易。"
        "请先在医保平台查询该笔交易的办理结果，确认未办理后再重新发送，以免重复办理。");
}

MappedReply mapPlatformReply(const QString &reply, ReplyMapping mapping,
                             const TransportStatus &status, db::CatalogueRows *rows)
{
    if (status.kind == TransportStatus::NoAnswer) {
        if (mapping == ReplyMapping::Download)
            return {PlatformFailed, reply};
        return {PlatformSentNoAnswer, reply + crlf + sentWithoutAnswerText()};
    }
    if (mapping == ReplyMapping::Download)
        return status.platformAnswered() ? MappedReply{0, reply} : mapTransportText(reply, mapping);
    // The platform's answer, or, from a library that cannot tell, any JSON object.
    PlatformReply answer = parsePlatformReply(reply, rows);
    if (!status.platformAnswered() && !(status.kind == TransportStatus::Unknown && answer.isJson))
        return mapTransportText(reply, mapping);
    if (answer.verdict == ReplyVerdict::Unreadable)
        return {PlatformFailed, reply};
    if (mapping == ReplyMapping::Call && answer.refused()
        && answer.errMsg.contains(QStringLiteral("调用签到信息查询")))
        return {PlatformSignInRequery,
                reply + crlf + QStringLiteral("【请重新按系统提示再次操作！】"), true};
    MappedReply m{0, reply};
    m.answer = std::move(answer);
    return m;
}

// The request's text for the local log: the escaped form is ASCII, and so UTF-8 as it stands.
static QByteArray requestLogText(const QByteArray &request)
{
    return ctx().UnicodeMode == 0 ? request : gbk::decode(request).toUtf8();
}

PlatformOutcome sendToPlatform(const PlatformRequest &r)
{
    const ModuleContext &c = ctx();
    PlatformOutcome o;
    o.hasReply = true;
    o.msgId = r.msgId.isEmpty() ? NewMsgId(r.fixmedinsCode) : r.msgId;

    const QByteArray request
        = BuildEnvelope(r.infNo, r.opterNo, r.signNo, o.msgId, r.fixmedinsCode, r.fixmedinsName,
                        c.InsuranceOperatorName, c.InterfaceVersion, c.ReceiverSysCode, c.SignType,
                        r.insuredArea, r.treatmentArea, c.UnicodeMode, r.input);
    if (request.isEmpty()) {
        o.code = PlatformFailed;
        o.reply = QStringLiteral("创建参数错误");
        return o;
    }
    const TransactionRule &rule = transactionRule(r.infNo);
    const QString url = GetTransactionUrl(r.infNo, c.PlatformUrl);
    std::optional<LoggedExchange> log;
    if (r.dayLog)
        log.emplace(r.infNo, url, request, r.addressLine);

    if (url.isEmpty()) {
        // A number without an address: nothing is sent anywhere, and the log says so.
        o.code = PlatformFailed;
        o.reply = o.message
            = QStringLiteral("未知道的API或网络错误：交易号[%1]没有对应的请求地址，请求未发送")
                  .arg(r.infNo);
        if (log)
            log->finish(o.reply, true);
        return o;
    }

    const bool download = r.kind == PlatformRequest::Kind::Download;
    const QDateTime start = download ? QDateTime::currentDateTime() : QDateTime();
    // A log pause handed to the caller is over before another request leaves.
    serveOwedLogPause();
    const TransportExchange sent
        = sendThroughTransport(download ? QStringLiteral("POST2") : QStringLiteral("POST"),
                               c.PlatformKeyJson, url, request, r.target, r.maxReplyBytes);
    if (sent.unreadBytes > 0) {
        // Answered, and too long to be read for this request: its size is logged, not its text.
        o.code = PlatformFailed;
        o.unreadBytes = sent.unreadBytes;
        o.reply = o.message
            = QStringLiteral("医保平台的应答有%1字节，超过本次请求可读的%2字节，未读取")
                  .arg(sent.unreadBytes)
                  .arg(r.maxReplyBytes);
        const QDateTime answered = localNow();
        o.transport = sent.status;
        if (log)
            log->finish(o.reply, true, answered);
        if (r.localLog && rule.localLog)
            writeSqliteLogRow(r.infNo, r.fixmedinsCode, requestLogText(request), o.reply.toUtf8(),
                              answered);
        return o;
    }
    o.reply = sent.reply;
    const QDateTime answered = localNow();
    o.transport = sent.status;
    if (log)
        log->finish(sent.reply, logsReply(rule), answered);
    if (r.localLog && rule.localLog)
        writeSqliteLogRow(r.infNo, r.fixmedinsCode, requestLogText(request), sent.reply.toUtf8(),
                          answered);

    MappedReply m = mapPlatformReply(sent.reply, r.mapping, sent.status, r.rows);
    o.code = m.code;
    o.message = m.text;
    o.signInRequery = m.signInRequery;
    o.answer = std::move(m.answer);
    // Without the transport's word, a failure to connect is the only sure sign that nothing left.
    o.requestLeft
        = sent.status.kind != TransportStatus::NotSent
          && !(sent.status.kind == TransportStatus::Unknown && o.code == PlatformTimedOut);
    // A refusal saves nothing: a file of that name is an earlier download's, however recent.
    if (download && o.code == 0
        && (parsePlatformReply(sent.reply).refused() || !downloadWritten(r.target, start))) {
        o.code = PlatformFailed; // the platform's refusal, or nothing arrived
        o.message = sent.reply;
    }
    return o;
}

} // namespace htsys
