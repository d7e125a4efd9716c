#include "transactions/SignIn.h"

#include "Dialogs.h"
#include "Idb.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "os/OsServices.h"
#include "PlatformCall.h"
#include "PlatformServices.h"
#include "transactions/ProcedureSupport.h"

namespace htsys {

namespace {

const QString Caption = QStringLiteral("tarnsoft");

QString openRowSql(const QString &opterNo)
{
    return QStringLiteral("select * from yb_qdjl_new where xtsb=1 and zzbz=0 and czgh=")
           + sqlQuote(opterNo);
}

// Holds the open row of the query as the current sign-in.
void holdSignIn(const db::Query &query)
{
    ctx().SignInNo = query.field(QStringLiteral("ywzq")).asString();
    const db::Field qdrq = query.field(QStringLiteral("qdrq"));
    const QDateTime t = qdrq.asDateTime();
    ctx().SignInTime = t.isValid() ? t : ParsePlatformTime(qdrq.asString());
}

const QString MissingAddressWarning = QStringLiteral(
    "未设置本机mac地址 和 ip地址，系统不允许签到，设置方法简单请右看，最后一个选项\r\n\r\n"
    "【机构信息与配置】【医保传输配置】分别点【获取mac】和【获取ip】后 ，其它信息请勿修改，点保存后即可！\r\n\r\n"
    "系统将自动跳转到设置界面^_^");

} // namespace

int Tx9001SignIn(db::Query &Query, const QString &OpterNo, const QString &Mac, const QString &Ip)
{
    ModuleContext &c = ctx();
    if (OpenQueryShowError(Query, openRowSql(OpterNo)) == 0 && !Query.isEmpty()) {
        holdSignIn(Query);
        return 0;
    }
    c.SignInNo.clear();
    QString mac = Mac.trimmed().isEmpty()
                      ? ReadIniString(QStringLiteral("system"), QStringLiteral("mac"),
                                      QStringLiteral("httpservice.ini"))
                      : Mac;
    QString ip = Ip.trimmed().isEmpty()
                     ? ReadIniString(QStringLiteral("system"), QStringLiteral("ip"),
                                     QStringLiteral("httpservice.ini"))
                     : Ip;
    if (mac.trimmed().isEmpty() || ip.trimmed().isEmpty()) {
        ShowMessageBox(MissingAddressWarning, Caption, QStringLiteral("wring"), 1);
        return 9999;
    }

    nlohmann::ordered_json input;
    input["signin"]["opter_no"] = OpterNo.toStdString();
    input["signin"]["mac"] = mac.toStdString();
    input["signin"]["ip"] = ip.toStdString();
    applyAreaRule(QStringLiteral("9001"));
    const PlatformOutcome sent = callPlatform(QStringLiteral("9001"), OpterNo, input);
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
    c.SignInNo = signNo;
    c.SignInTime = ParsePlatformTime(signTime);
    SetLocalClock(ParsePlatformTime(reply.respondTime));

    const QString sql =
        QStringLiteral("insert into yb_qdjl_new(orgid,uid,xtsb, czgh, ywzq, zzbz, yylsh, zxlsh, yblb, qdrq)")
        + QStringLiteral("values(%1,%2,%3,%4,").arg(c.UserInfo.orgid).arg(c.UserInfo.uid).arg(1).arg(sqlQuote(OpterNo))
        + sqlQuote(signNo) + QStringLiteral(",0,") + sqlQuote(c.LastMsgId) + QLatin1Char(',')
        + sqlQuote(reply.infRefMsgId) + QStringLiteral(",1,") + sqlQuote(signTime) + QStringLiteral(") ")
        + QStringLiteral(" on duplicate key update zzbz=values(zzbz),qdrq=values(qdrq),yylsh=values(yylsh),zxlsh=values(zxlsh);");
    ExecSqlShowError(Query, sql);
    return 0;
}

int Tx9002SignOut(db::Query &Query, const QString &OpterNo)
{
    ModuleContext &c = ctx();
    if (c.SignInNo.isEmpty()) {
        if (OpenQueryShowError(Query, openRowSql(OpterNo)) != 0 || Query.isEmpty()) {
            ShowMessageBox(QStringLiteral("未签到，不需要签退！"), Caption, QStringLiteral("wring"), 1);
            return -1;
        }
        c.SignInNo = Query.field(QStringLiteral("ywzq")).asString();
    }
    c.LastResponse.clear();
    nlohmann::ordered_json input;
    input["signout"]["opter_no"] = OpterNo.toStdString();
    input["signout"]["sign_no"] = c.SignInNo.toStdString();
    applyAreaRule(QStringLiteral("9002"));
    const PlatformOutcome sent = callPlatform(QStringLiteral("9002"), OpterNo, input);
    if (sent.code != 0) {
        // Not sent, or an answer that cannot be read: the sign-in stays open.
        ShowMessageBox((sent.hasReply ? sent.reply : QString()) + c.LastResponse, Caption,
                       QStringLiteral("error"), 1);
        return sent.code;
    }
    const PlatformReply &reply = sent.answer;
    if (reply.refused()) {
        ShowMessageBox(reply.errMsg, Caption, QStringLiteral("error"), 1);
        return -1;
    }
    const QString signOutTime = ParsePlatformTime(reply.text(QStringLiteral("output.signoutoutb.sign_time")))
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ExecSqlShowError(Query, QStringLiteral("update yb_qdjl_new set zzbz=1,qtrq=") + sqlQuote(signOutTime)
                                + QStringLiteral(" where xtsb=1 and czgh=") + sqlQuote(OpterNo)
                                + QStringLiteral(" and ywzq=") + sqlQuote(c.SignInNo));
    c.SignInNo.clear();
    return 0;
}

int EnsureInsuranceConfig(const QString &WorkNo)
{
    return LoadInsuranceConfig(WorkNo);
}

int CheckSignIn(db::Query &Query, const QString &OpterNo, bool Silent)
{
    ModuleContext &c = ctx();
    if (c.InstitutionCode.trimmed().isEmpty())
        EnsureInsuranceConfig(OpterNo);
    c.SignInNo.clear();
    if (OpenQueryShowError(Query, openRowSql(OpterNo)) == 0 && !Query.isEmpty()) {
        holdSignIn(Query);
        return 0;
    }
    if (Silent)
        return -1;
    if (ReadIniInteger(QStringLiteral("new_yb"), QStringLiteral("zdqd"), QStringLiteral("new_yb.ini")) == 1) {
        const int result = Tx9001SignIn(Query, OpterNo, QString(), QString());
        if (result == 0)
            return 0;
        // The address warning has been shown already; show any other reason.
        if (result != 9999 && !c.LastResponse.isEmpty())
            ShowMessageBox(c.LastResponse, Caption, QStringLiteral("error"), 1);
        return -1;
    }
    ShowMessageBox(QStringLiteral("无签到记录，请先签到？"), Caption, QStringLiteral("wring"), 1);
    return -1;
}

void GetOpenSignInNo(const QString &WorkNo, QString &SignNo)
{
    const QString length = ctx().DbKind == 3 ? QStringLiteral("len") : QStringLiteral("char_length");
    db::Query q(ctx().MainConnection);
    if (Idb::instance().Open(q, QStringLiteral("select * from yb_qdjl_new where %1(ywzq)<>0 and xtsb=1 and zzbz=0 and czgh=")
                                        .arg(length)
                                    + sqlQuote(WorkNo))
            == 0
        && !q.isEmpty())
        SignNo = q.field(QStringLiteral("ywzq")).asString();
}

QDateTime ParsePlatformTime(const QString &Text)
{
    QString text = Text.trimmed();
    bool digits = text.size() == 17;
    for (QChar ch : text)
        digits = digits && ch.isDigit();
    if (digits)
        text = text.left(4) + QLatin1Char('-') + text.mid(4, 2) + QLatin1Char('-') + text.mid(6, 2)
               + QLatin1Char(' ') + text.mid(8, 2) + QLatin1Char(':') + text.mid(10, 2)
               + QLatin1Char(':') + text.mid(12, 2) + QLatin1Char('.') + text.mid(14, 3);
    for (const char *format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy/MM/dd HH:mm:ss", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDateTime t = QDateTime::fromString(text, QString::fromLatin1(format));
        if (t.isValid())
            return t;
    }
    return QDateTime::currentDateTime();
}

int SetLocalClock(const QDateTime &Moment)
{
    if (!Moment.isValid())
        return -1;
    if (os::services().setSystemClock(Moment))
        return 0;
    // Without the privilege the clock stays; keep the skew where the operator's support can see it.
    const qint64 skew = QDateTime::currentDateTime().msecsTo(Moment);
    WritePlatformLog(QStringLiteral("G"),
                     QStringLiteral("本机时间未能与中心同步，相差%1毫秒（中心时间 %2）")
                         .arg(skew)
                         .arg(Moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))),
                     QDateTime::currentDateTime());
    return -1;
}

} // namespace htsys
