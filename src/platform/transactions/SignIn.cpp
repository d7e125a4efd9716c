/*
 * Signs the operator in and out with the platform and gates transactions on an open sign-in,
 * keeping the held sign number and time in the module context. Tx9001SignIn and CheckSignIn both
 * look first for the operator's open row in the sign-in store, and only call 9001 when there is
 * none. A successful 9001 sets the workstation clock from the reply's respond time, writes the row
 * and then holds the number. Tx9002SignOut sends the held number, or the open row's, and closes
 * the row. One parser reads platform time texts, both for sign times and for clock setting, which
 * refuses steps of more than a day.
 */
#include "transactions/SignIn.h"

#include "Dialogs.h"
#include "Idb.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "PlatformServices.h"
#include "Settings.h"
#include "os/OsServices.h"
#include "stores/SignInStore.h"
#include "transactions/ProcedureSupport.h"

namespace htsys {

namespace {

// Holds the operator's open sign-in as the current one.
void holdSignIn(const db::OpenSignIn &open)
{
    // Prefers the stored moment; when it is invalid the stored text is parsed, and a text that
    // cannot be read gives the current time.
    ctx().SignInNo = open.signNo;
    ctx().SignInTime
        = open.signInTime.isValid() ? open.signInTime : ParsePlatformTime(open.signInTimeText);
}

const QString MissingAddressWarning = QStringLiteral(
    "未设置本机mac地址 和 ip地址，系统不允许签到，设置方法简单请右看，最后一个选项\r\n\r\n"
    "【机构信息与配置】【医保传输配置】分别点【获取mac】和【获取ip】后 "
    "，其它信息请勿修改，点保存后即可！\r\n\r\n"
    "系统将自动跳转到设置界面^_^");

} // namespace

int Tx9001SignIn(db::Query &Query, const QString &OpterNo, const QString &Mac, const QString &Ip)
{
    ModuleContext &c = ctx();
    db::OpenSignIn open;
    // An open row is reused without any request, so a repeated sign-in returns 0 and leaves
    // LastResponse untouched.
    if (db::SignInStore(Query).findOpen(OpterNo, open) == 0 && open.exists()) {
        holdSignIn(open);
        return 0;
    }
    // Cleared before the request so that a failure below leaves no number held.
    c.SignInNo.clear();
    // A blank argument is replaced by httpservice.ini [system] mac, and ip likewise below; a
    // non-blank argument is sent as given.
    QString mac = Mac.trimmed().isEmpty()
                      ? ReadIniString(QStringLiteral("system"), QStringLiteral("mac"),
                                      QStringLiteral("httpservice.ini"))
                      : Mac;
    QString ip = Ip.trimmed().isEmpty()
                     ? ReadIniString(QStringLiteral("system"), QStringLiteral("ip"),
                                     QStringLiteral("httpservice.ini"))
                     : Ip;
    // The warning is shown here, and 9999 tells callers not to show a second message.
    if (mac.trimmed().isEmpty() || ip.trimmed().isEmpty()) {
        ShowMessageBox(MissingAddressWarning, messageCaption(), QStringLiteral("wring"), 1);
        return 9999;
    }

    nlohmann::ordered_json input;
    input["signin"]["opter_no"] = OpterNo.toStdString();
    input["signin"]["mac"] = mac.toStdString();
    input["signin"]["ip"] = ip.toStdString();
    applyAreaRule(QStringLiteral("9001"));
    const PlatformOutcome sent = callPlatform(QStringLiteral("9001"), OpterNo, input);
    // A non-zero wrapper code goes back unchanged, with nothing written and nothing shown here.
    if (sent.code != 0)
        return sent.code;
    const PlatformReply &reply = sent.answer;
    const QString &answer = sent.reply;
    if (reply.refused()) {
        c.LastResponse = reply.errMsg;
        return -1;
    }
    const QString signNo = reply.text(QStringLiteral("output.signinoutb.sign_no"));
    const QString signTime = reply.text(QStringLiteral("output.signinoutb.sign_time"));
    if (signNo.trimmed().isEmpty()) {
        // Without a number nothing could be sent under this sign-in: do not pretend.
        c.LastResponse = QStringLiteral("签到应答中没有签到号：") + answer;
        return -1;
    }
    // The clock is set (when allowed) before the row is written, so it stays set even when the
    // write below fails.
    SyncClockWithPlatform(reply.respondTime);
    if (db::SignInStore(Query).add({c.UserInfo.orgid, c.UserInfo.uid, OpterNo, signNo, c.LastMsgId,
                                    reply.infRefMsgId, signTime})
        != 0) {
        // The platform holds an open sign-in that no gate here can find: the operator needs
        // its number (to sign it out, or to have it recorded), not a success.
        c.LastResponse = QStringLiteral("医保平台已签到（签到号：%1，签到时间：%2），但本地签到记录"
                                        "未能保存，本次签到不能使用。请处理数据库错误后重新签到，"
                                        "或联系管理员按签到号补记。")
                             .arg(signNo, signTime);
        WritePlatformLog(QStringLiteral("G"), c.LastResponse, QDateTime::currentDateTime());
        return -1;
    }
    // The held time is parsed from the reply's sign time; a time that cannot be read holds the
    // current moment instead.
    c.SignInNo = signNo;
    c.SignInTime = ParsePlatformTime(signTime);
    return 0;
}

int Tx9002SignOut(db::Query &Query, const QString &OpterNo)
{
    ModuleContext &c = ctx();
    if (c.SignInNo.isEmpty()) {
        db::OpenSignIn open;
        // With no number held, the operator's open row supplies it; without such a row nothing is
        // sent.
        if (db::SignInStore(Query).findOpen(OpterNo, open) != 0 || !open.exists()) {
            ShowMessageBox(QStringLiteral("未签到，不需要签退！"), messageCaption(),
                           QStringLiteral("wring"), 1);
            return -1;
        }
        c.SignInNo = open.signNo;
    }
    // Cleared so that the failure box below shows only what this call put into LastResponse.
    c.LastResponse.clear();
    nlohmann::ordered_json input;
    input["signout"]["opter_no"] = OpterNo.toStdString();
    input["signout"]["sign_no"] = c.SignInNo.toStdString();
    applyAreaRule(QStringLiteral("9002"));
    const PlatformOutcome sent = callPlatform(QStringLiteral("9002"), OpterNo, input);
    if (sent.code != 0) {
        // Not sent, or an answer that cannot be read: the sign-in stays open.
        ShowMessageBox((sent.hasReply ? sent.reply : QString()) + c.LastResponse, messageCaption(),
                       QStringLiteral("error"), 1);
        return sent.code;
    }
    const PlatformReply &reply = sent.answer;
    if (reply.refused()) {
        ShowMessageBox(reply.errMsg, messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }
    // The platform's sign-out time is stored as yyyy-MM-dd HH:mm:ss; one that cannot be read gives
    // now.
    const QString signOutTime
        = ParsePlatformTime(reply.text(QStringLiteral("output.signoutoutb.sign_time")))
              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    db::SignInStore(Query).close(OpterNo, c.SignInNo, signOutTime);
    // Cleared after the close whatever it returned, so the next gate reads the table again.
    c.SignInNo.clear();
    return 0;
}

PlatformOutcome callPlatformSigningInOnce(db::Query &Query, const QString &InfNo,
                                          const QString &OpterNo,
                                          const nlohmann::ordered_json &Input)
{
    PlatformOutcome sent = callPlatform(InfNo, OpterNo, Input);
    // Any code other than PlatformSignInChosen, success included, passes straight back with no
    // sign-in.
    if (sent.code != PlatformSignInChosen)
        return sent;
    // The operator agreed to sign in before anything was sent: one sign-in, one resend.
    const int signIn = Tx9001SignIn(Query, OpterNo, QStringLiteral("00-00-00-00-00"),
                                    QStringLiteral("127.0.0.1"));
    if (signIn != 0) {
        // The address warning has been shown already; any other reason is shown here.
        if (signIn != 9999)
            ShowMessageBox(ctx().LastResponse, messageCaption(), QStringLiteral("error"), 1);
        PlatformOutcome stopped;
        stopped.code = signIn;
        return stopped;
    }
    return callPlatform(InfNo, OpterNo, Input);
}

int EnsureInsuranceConfig(const QString &WorkNo)
{
    return LoadInsuranceConfig(WorkNo);
}

int CheckSignIn(db::Query &Query, const QString &OpterNo, bool Silent)
{
    ModuleContext &c = ctx();
    // Loads the configuration first when no institution code is held; the gate goes on whatever
    // that load returns.
    if (c.InstitutionCode.trimmed().isEmpty())
        EnsureInsuranceConfig(OpterNo);
    // Cleared first so a number held from an earlier gate never outlives a row closed since then.
    c.SignInNo.clear();
    db::OpenSignIn open;
    if (db::SignInStore(Query).findOpen(OpterNo, open) == 0 && open.exists()) {
        holdSignIn(open);
        return 0;
    }
    // Silent means no warning and no automatic sign-in, only -1.
    if (Silent)
        return -1;
    if (ReadIniInteger(QStringLiteral("new_yb"), QStringLiteral("zdqd"),
                       QStringLiteral("new_yb.ini"))
        == 1) {
        // Blank addresses, so the sign-in takes them from httpservice.ini.
        const int result = Tx9001SignIn(Query, OpterNo, QString(), QString());
        if (result == 0)
            return 0;
        // The address warning has been shown already; show any other reason.
        if (result != 9999 && !c.LastResponse.isEmpty())
            ShowMessageBox(c.LastResponse, messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }
    ShowMessageBox(QStringLiteral("无签到记录，请先签到？"), messageCaption(),
                   QStringLiteral("wring"), 1);
    return -1;
}

void GetOpenSignInNo(const QString &WorkNo, QString &SignNo)
{
    // Uses its own query on the main connection, so callers need no query of their own.
    db::Query q(ctx().MainConnection);
    db::OpenSignIn open;
    if (db::SignInStore(q).findOpen(WorkNo, open) == 0 && open.exists())
        SignNo = open.signNo;
}

namespace {

// The moment a platform time text gives; invalid when it cannot be read.
QDateTime readPlatformTime(const QString &Text)
{
    QString text = Text.trimmed();
    // Only a text of exactly 17 digits is rewritten: positions 1-4, 5-6, 7-8, 9-10, 11-12, 13-14
    // and 15-17 get separators between them, so the first format below reads them as year, month,
    // day, hour, minute, second and milliseconds.
    bool digits = text.size() == 17;
    for (QChar ch : text)
        digits = digits && ch.isDigit();
    if (digits)
        text = text.left(4) + QLatin1Char('-') + text.mid(4, 2) + QLatin1Char('-') + text.mid(6, 2)
               + QLatin1Char(' ') + text.mid(8, 2) + QLatin1Char(':') + text.mid(10, 2)
               + QLatin1Char(':') + text.mid(12, 2) + QLatin1Char('.') + text.mid(14, 3);
    // Formats are tried in this order and the first valid reading wins; the date-only forms give
    // midnight of that day.
    for (const char *format :
         {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
          "yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    // Invalid, so that ParsePlatformTime can fall back to now and SyncClockWithPlatform can
    // refuse.
    return QDateTime();
}

void logClock(const QString &text)
{
    // Clock notes go to the day log under kind G, stamped with the local time.
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
}

// A platform time further than this from the local clock is taken for a broken reply.
constexpr qint64 MaxClockStepMs = 24LL * 3600 * 1000;

} // namespace

QDateTime ParsePlatformTime(const QString &Text)
{
    const QDateTime t = readPlatformTime(Text);
    return t.isValid() ? t : QDateTime::currentDateTime();
}

int SyncClockWithPlatform(const QString &RespondTime)
{
    // Reads the raw text rather than through ParsePlatformTime, whose fallback to now would set
    // the clock to itself.
    const QDateTime moment = readPlatformTime(RespondTime);
    if (!moment.isValid()) {
        logClock(QStringLiteral("中心时间无法识别（%1），本机时间未同步").arg(RespondTime));
        return -1;
    }
    return SetLocalClock(moment);
}

int SetLocalClock(const QDateTime &Moment)
{
    if (!Moment.isValid()) {
        logClock(QStringLiteral("中心时间无法识别，本机时间未同步"));
        return -1;
    }
    // "new_yb.ini" [new_yb] synctime 0 leaves the clock alone (demonstrations, test rooms).
    const QString sync = ReadIniString(QStringLiteral("new_yb"), QStringLiteral("synctime"),
                                       QStringLiteral("new_yb.ini"))
                             .trimmed();
    // Only the exact text 0, after trimming, turns syncing off; a blank or any other value syncs.
    // This refusal is not logged.
    if (sync == QLatin1String("0"))
        return -1;
    const QString moment = Moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Positive when the platform is ahead. Example: a platform 90,000,000 ms ahead exceeds the
    // 86,400,000 ms limit, so the gap is logged and the clock is not set.
    const qint64 skew = QDateTime::currentDateTime().msecsTo(Moment);
    if (qAbs(skew) > MaxClockStepMs) {
        logClock(QStringLiteral("中心时间 %1 与本机时间相差超过一天（%2毫秒），本机时间未同步")
                     .arg(moment)
                     .arg(skew));
        return -1;
    }
    // The operating system's answer decides the result: true gives 0.
    if (os::services().setSystemClock(Moment))
        return 0;
    // Without the privilege the clock stays; keep the skew where the operator's support can see it.
    logClock(
        QStringLiteral("本机时间未能与中心同步，相差%1毫秒（中心时间 %2）").arg(skew).arg(moment));
    return -1;
}

} // namespace htsys
