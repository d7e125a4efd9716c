#include "PlatformCall.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "Gbk.h"
#include "Idb.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "SqliteStore.h"
#include "Envelope.h"
#include "TransactionPaths.h"
#include "Transport.h"
#include "stores/SignInStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <vector>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const QString crlf = QStringLiteral("\r\n");
const QString caption = QStringLiteral("tarnsoft");
const QString createFailedText = QStringLiteral("创建参数错误");

// The treatment area of an everyday request by AreaMode.
QString treatmentArea()
{
    const ModuleContext &c = ctx();
    switch (c.AreaMode) {
    case 2: return c.ProvinceAreaCode;
    case 3: return c.CrossRegionAreaCode;
    default: return c.PoolingAreaCode;
    }
}

void refreshInsuredArea()
{
    ModuleContext &c = ctx();
    c.InsuredAreaCode = c.InsuredPerson.insuplc_admdvs.isEmpty() ? c.PoolingAreaCode
                                                                 : c.InsuredPerson.insuplc_admdvs;
}

QByteArray buildRequest(const QString &infNo, const QString &opterNo, const QString &signNo,
                        const QString &code, const QString &name, const QString &area,
                        const ordered_json &input)
{
    const ModuleContext &c = ctx();
    return BuildEnvelope(infNo, opterNo, signNo, c.LastMsgId, code, name, c.InsuranceOperatorName,
                         c.InterfaceVersion, c.ReceiverSysCode, c.SignType, c.InsuredAreaCode, area,
                         c.UnicodeMode, input);
}

QString requestText(const QByteArray &request)
{
    return ctx().UnicodeMode == 0 ? QString::fromLatin1(request) : gbk::decode(request);
}

bool configurationLoaded(const QString &opterNo)
{
    ModuleContext &c = ctx();
    if (c.InstitutionCode.trimmed().isEmpty())
        LoadInsuranceConfig(opterNo);
    if (!c.InstitutionCode.trimmed().isEmpty())
        return true;
    ShowApiMessageBox(QStringLiteral("获取机构编码出错！"), caption, MB_ICONWARNING);
    return false;
}

QString addressText(const QString &url)
{
    return QStringLiteral("请求地址： ") + crlf + url + crlf + QStringLiteral("_api_version： ")
           + ctx().InterfaceVersion;
}

QString noAddressText(const QString &infNo)
{
    return QStringLiteral("交易号[%1]没有对应的请求地址，请求未发送").arg(infNo);
}

// The day-log lines of one exchange: the request's lines are on disk before it is sent,
// the reply, the elapsed time and the end follow in one write.
class LoggedExchange
{
public:
    LoggedExchange(const QString &infNo, const QString &url, const QString &requestText,
                   bool withAddress)
        : infNo(infNo)
        , start(QDateTime::currentDateTime())
    {
        timer.start();
        log.add(QStringLiteral("K"), infNo, start);
        if (withAddress)
            log.add(QStringLiteral("G"), addressText(url), start);
        log.add(QStringLiteral("I"), requestText, start);
        log.flush();
    }
    // Writes the reply line (unless left out), the elapsed time and the end line.
    void finish(const QString &reply, bool withReply = true)
    {
        if (withReply)
            log.add(QStringLiteral("O"), reply, QDateTime::currentDateTime());
        const qint64 ms = timer.elapsed();
        log.add(QStringLiteral("H"), QStringLiteral("%1秒%2毫秒").arg(ms / 1000).arg(ms % 1000),
                QDateTime::currentDateTime());
        log.add(QStringLiteral("E"), infNo, QDateTime::currentDateTime());
        log.flush();
    }
    // A number without an address: nothing is sent anywhere, and the log says so.
    int refuseWithoutAddress(QString &Answer)
    {
        Answer = noAddressText(infNo);
        ctx().LastResponse = Answer;
        finish(Answer);
        return PlatformFailed;
    }
    QDateTime startTime() const { return start; }

private:
    QString infNo;
    QDateTime start;
    QElapsedTimer timer;
    PlatformLogBatch log;
};

// The reply of catalogue queries may be left out of the day log (they are large), and the
// integrated queries' replies are only kept in the test environment; 5206 always.
bool logsReply(const QString &infNo)
{
    const ModuleContext &c = ctx();
    if (infNo.startsWith(QLatin1String("13")))
        return c.NoCatalogueLog != 1;
    if (infNo.startsWith(QLatin1String("52")) && infNo != QLatin1String("5206"))
        return c.SystemEnvMode == 99;
    return true;
}

QString downloadPath(const QString &target)
{
    const QFileInfo info(target);
    if (info.isAbsolute())
        return target;
    return AppPaths::file(QStringLiteral("dl/") + target);
}

// A download counts only when the library wrote the file during this request.
bool downloadWritten(const QString &target, const QDateTime &since)
{
    const QFileInfo info(downloadPath(target));
    return info.exists() && info.isFile() && info.lastModified() >= since;
}

int finishDownload(const QString &reply, const QString &target, const QDateTime &since,
                   bool setLastResponse)
{
    const MappedReply m = mapPlatformReply(reply, ReplyMapping::Download, lastTransportStatus());
    if (m.code != 0) {
        ctx().LastResponse = m.text;
        return m.code;
    }
    // A refusal saves nothing: a file of that name is an earlier download's, however recent.
    const PlatformReply answer = parsePlatformReply(reply);
    if (!downloadWritten(target, since) || (answer.isJson && answer.infcode != 0)) {
        ctx().LastResponse = reply;
        return PlatformFailed;
    }
    if (setLastResponse)
        ctx().LastResponse = m.text;
    return 0;
}

} // namespace

MappedReply mapPlatformReply(const QString &reply, ReplyMapping mapping, int httpStatus)
{
    auto has = [&reply](const char *text) { return reply.contains(QString::fromUtf8(text)); };
    const QString keyError = QStringLiteral("密钥错误导致数据签名失败，请核对密钥输入是否正确");
    if (mapping == ReplyMapping::Download) {
        if (has("Socket Error"))
            return {PlatformFailed, QStringLiteral("Socket Error未知道的API或网络错误")};
        if (has("HTTP/1.1 404 Not Found"))
            return {PlatformNotFound, QStringLiteral("未知道的API或网络错误")};
        if (has("HTTP/1.1 401 Unauthorized"))
            return {PlatformUnauthorized, QStringLiteral("未知的Unauthorized，请确认授权配置正确")};
        return {0, reply};
    }
    if (has("Socket Error"))
        return {PlatformFailed, reply};
    if (has("HTTP/1.1 404 Not Found"))
        return {PlatformUnauthorized, QStringLiteral("未知道的API或网络错误")};
    if (has("HTTP/1.1 401 Unauthorized") || has("Unauthorized"))
        return {PlatformUnauthorized, reply + keyError};
    if (mapping == ReplyMapping::Call) {
        if (has("Connect timed out"))
            return {PlatformTimedOut,
                    reply + crlf + QStringLiteral("连接网络超时，请联系网络运营商检查网络")};
        if (has("调用签到信息查询"))
            return {PlatformSignInRequery,
                    reply + crlf + QStringLiteral("【请重新按系统提示再次操作！】"), true};
    }
    // Whatever matched no row is an answer only when it is JSON and the transport saw a
    // successful exchange: an HTML error page, an empty or cut reply, or an HTTP or network
    // failure the table does not know must not pass for success.
    if (httpStatus >= 0 && (httpStatus < 200 || httpStatus >= 300))
        return {PlatformFailed, reply};
    if (!parsePlatformReply(reply).isJson)
        return {PlatformFailed, reply};
    return {0, reply};
}

namespace {

// The request and address of an exchange for another institution, whose code, name and
// sign-in the caller gives; false (with the reason in Answer) when nothing can be sent.
bool prepareForInstitution(const QString &InfNo, const QString &OpterNo,
                           const QString &FixmedinsCode, const QString &FixmedinsName,
                           const QString &SignNo, const ordered_json &Input,
                           QByteArray &request, QString &url, QString &Answer)
{
    ModuleContext &c = ctx();
    request = buildRequest(InfNo, OpterNo, SignNo, FixmedinsCode, FixmedinsName,
                           c.PoolingAreaCode, Input);
    if (request.isEmpty()) {
        Answer = createFailedText;
        return false;
    }
    url = GetTransactionUrl(InfNo, c.PlatformUrl);
    if (url.isEmpty()) {
        Answer = noAddressText(InfNo);
        c.LastResponse = Answer;
        return false;
    }
    return true;
}

// A download counts from the start of its second: file times have whole-second precision
// on some file systems.
QDateTime wholeSecond(const QDateTime &moment)
{
    return moment.addMSecs(-moment.time().msec());
}

} // namespace

int CallPlatform(const QString &InfNo, const QString &OpterNo, const ordered_json &Input,
                 QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    if (!configurationLoaded(OpterNo))
        return PlatformFailed;
    if (c.SignInNo.trimmed().isEmpty()) {
        const int gate = CheckSignInRecord(InfNo, OpterNo);
        if (gate == PlatformSignInChosen)
            return PlatformSignInChosen;
        if (gate != 0)
            return PlatformFailed;
    }
    c.LastMsgId = NewMsgId(c.InstitutionCode);
    c.OperatorInfo.msgid = c.LastMsgId;
    refreshInsuredArea();
    const QByteArray request = buildRequest(InfNo, OpterNo, c.SignInNo, c.InstitutionCode,
                                            c.UnitName, treatmentArea(), Input);
    if (request.isEmpty()) {
        Answer = createFailedText;
        return PlatformFailed;
    }
    const QString url = GetTransactionUrl(InfNo, c.PlatformUrl);
    const QString text = requestText(request);

    LoggedExchange exchange(InfNo, url, text, c.SystemEnvMode == 99);
    if (url.isEmpty())
        return exchange.refuseWithoutAddress(Answer);

    Answer.clear();
    const int transport = CallYbjk(QStringLiteral("POST"), c.PlatformKeyJson, url, request, Answer);
    const int status = transport == TransportOk ? lastTransportStatus() : -1;
    c.LastResponse = Answer;
    exchange.finish(Answer, logsReply(InfNo));
    if (!InfNo.startsWith(QLatin1String("13")))
        WriteSqliteLog(InfNo, c.InstitutionCode, text, Answer);

    if (transport != TransportOk)
        return PlatformFailed;
    const MappedReply m = mapPlatformReply(Answer, ReplyMapping::Call, status);
    c.LastResponse = m.text;
    if (m.signInRequery) {
        c.SignInNo.clear();
        ShowApiMessageBox(c.LastResponse, caption, MB_ICONERROR);
    }
    return m.code;
}

int CallPlatformDirect(const QString &InfNo, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const ordered_json &Input, QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    c.LastMsgId = NewMsgId(FixmedinsCode);
    c.OperatorInfo.msgid = c.LastMsgId;
    refreshInsuredArea();
    QByteArray request;
    QString url;
    if (!prepareForInstitution(InfNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo, Input,
                               request, url, Answer))
        return PlatformFailed;
    Answer.clear();
    const int transport = CallYbjk(QStringLiteral("POST"), c.PlatformKeyJson, url, request, Answer);
    c.LastResponse = Answer;
    if (transport != TransportOk)
        return PlatformFailed;
    const MappedReply m = mapPlatformReply(Answer, ReplyMapping::Direct, lastTransportStatus());
    c.LastResponse = m.text;
    return m.code;
}

int CallPlatformPost2(const QString &InfNo, const QString &OpterNo, const ordered_json &Input,
                      QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    if (!configurationLoaded(OpterNo))
        return PlatformFailed;
    c.LastMsgId = NewMsgId(c.InstitutionCode);
    if (c.SignInNo.trimmed().isEmpty() && CheckSignInRecord(InfNo, OpterNo) != 0)
        return PlatformFailed;
    const QString area = c.AreaMode == 2 ? c.ProvinceAreaCode : c.PoolingAreaCode;
    const QByteArray request
        = buildRequest(InfNo, OpterNo, c.SignInNo, c.InstitutionCode, c.UnitName, area, Input);
    if (request.isEmpty()) {
        Answer = createFailedText;
        return PlatformFailed;
    }
    const QString url = GetTransactionUrl(InfNo, c.PlatformUrl);
    LoggedExchange exchange(InfNo, url, requestText(request), c.SystemEnvMode == 1);
    const QString target = Answer;
    if (url.isEmpty())
        return exchange.refuseWithoutAddress(Answer);
    const QDateTime since = wholeSecond(exchange.startTime());
    const int transport
        = CallYbjk(QStringLiteral("POST2"), c.PlatformKeyJson, url, request, Answer);
    c.AreaMode = 1;
    exchange.finish(Answer);
    if (transport != TransportOk) {
        c.LastResponse = Answer;
        return PlatformFailed;
    }
    return finishDownload(Answer, target, since, false);
}

int CallPlatformPost2Direct(const QString &InfNo, const QString &OpterNo,
                            const QString &FixmedinsCode, const QString &FixmedinsName,
                            const QString &SignNo, const ordered_json &Input, QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    c.LastMsgId = NewMsgId(FixmedinsCode);
    const QString target = Answer;
    QByteArray request;
    QString url;
    if (!prepareForInstitution(InfNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo, Input,
                               request, url, Answer))
        return PlatformFailed;
    const QDateTime since = wholeSecond(QDateTime::currentDateTime());
    const int transport
        = CallYbjk(QStringLiteral("POST2"), c.PlatformKeyJson, url, request, Answer);
    if (transport != TransportOk) {
        c.LastResponse = Answer;
        return PlatformFailed;
    }
    return finishDownload(Answer, target, since, false);
}

QString NewMsgId(const QString &FixmedinsCode)
{
    // The numbers of one second are handed out in random order without repeats; a clock
    // that steps back keeps counting in the last second used.
    static qint64 second = -1;
    static std::vector<int> unused;
    qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now < second)
        now = second;
    if (now == second && unused.empty()) {
        // Wait for the clock to pass the used-up second (a sleep may wake a little
        // early); only a clock that stepped far back moves on without waiting.
        for (qint64 ms = QDateTime::currentMSecsSinceEpoch();
             ms / 1000 <= second && second - ms / 1000 <= 1;
             ms = QDateTime::currentMSecsSinceEpoch())
            QThread::msleep(quint64(std::max<qint64>(1, (second + 1) * 1000 - ms)));
        now = std::max(QDateTime::currentSecsSinceEpoch(), second + 1);
    }
    if (now != second) {
        second = now;
        unused.resize(901);
        for (int i = 0; i < 901; ++i)
            unused[size_t(i)] = 100 + i;
        std::shuffle(unused.begin(), unused.end(), *QRandomGenerator::global());
    }
    const int number = unused.back();
    unused.pop_back();
    return FixmedinsCode
           + QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyyMMddHHmmss"))
           + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString platformLogPath(const QDate &day)
{
    return QDir(AppPaths::file(QStringLiteral("LOG")))
        .filePath(QStringLiteral("new_") + day.toString(QStringLiteral("yyMMdd"))
                  + QStringLiteral(".log"));
}

bool CreateEmptyFile(const QString &FileName)
{
    if (QFileInfo::exists(FileName) && !QFile::remove(FileName))
        return false;
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    return true;
}

namespace {

// The line of one kind, empty for a kind that writes nothing.
QString platformLogLine(const QString &kind, const QString &text, const QDateTime &moment)
{
    if (kind.isEmpty())
        return QString();
    const QString time = moment.toString(QStringLiteral("HH:mm:ss"));
    const QString bar39(39, QLatin1Char('=')), bar44(44, QLatin1Char('='));
    switch (kind.at(0).toUpper().unicode()) {
    case u'K': return bar39 + text + QStringLiteral("交易开始") + bar44;
    case u'G': return time + QStringLiteral("==> ") + text;
    case u'I': return time + QStringLiteral("==> 入参：") + crlf + text;
    case u'O': return time + QStringLiteral("==> 出参：") + text;
    case u'H': return time + QStringLiteral("==> 耗时：") + text;
    case u'E': return bar39 + text + QStringLiteral("交易结束") + bar44;
    default: return QString();
    }
}

} // namespace

void PlatformLogBatch::add(const QString &Kind, const QString &Text, const QDateTime &Moment)
{
    const QString line = platformLogLine(Kind, Text, Moment);
    if (!line.isEmpty())
        text += line + crlf;
}

void PlatformLogBatch::flush()
{
    const QString folder = AppPaths::file(QStringLiteral("LOG"));
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    const QString path = platformLogPath(QDate::currentDate());
    if (!QFileInfo::exists(path))
        CreateEmptyFile(path);
    if (!text.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(gbk::encode(text));
    }
    text.clear();
}

void WritePlatformLog(const QString &Kind, const QString &Text, const QDateTime &Moment)
{
    PlatformLogBatch batch;
    batch.add(Kind, Text, Moment);
    batch.flush();
}

int CheckSignInRecord(const QString &InfNo, const QString &OpterNo)
{
    if (InfNo == QLatin1String("9001"))
        return 0;
    ModuleContext &c = ctx();
    db::OpenSignIn open;
    // A table that cannot be read (the error has been shown) is no reason to sign in again.
    if (db::SignInStore(sharedWorkQuery()).findOpen(OpterNo, open) != 0)
        return PlatformFailed;
    if (open.exists()) {
        c.SignInNo = open.signNo;
        c.SignInTime = open.signInTime;
        return 0;
    }
    const int answer = ShowApiMessageBox(QStringLiteral("无签到记录，是否签到？"), caption,
                                         MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES ? PlatformSignInChosen : -9001;
}

} // namespace htsys
