/*
 * Drives the face device for signing staff and insured persons in and out, and keeps each result
 * in the database. FaceSession sends a compact JSON request through InvokeReadCardInfo and passes
 * the answer and any error text to its optional log callback. It then reads idcard and faceseq
 * from the answer and hands them to db::FaceStore. For staff, signIn can retry once after the
 * optional registerPerson callback supplies an identity and name; signOut first checks the store
 * and may ask the optional confirm callback. FaceErrorText turns device codes into messages, and
 * the face_log helpers append timestamped lines to one file per day.
 */
#include "FaceDevice.h"

#include "AppPaths.h"
#include "AuxLibraries.h"
#include "Dialogs.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "stores/FaceStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const QString DeviceCode = QStringLiteral("7779");
const QString ReadPersonCode = QStringLiteral("1117");

// What the module takes from a device answer: object is false when the answer is not one JSON
// object, and then both texts stay empty.
struct FaceAnswer
{
    bool object = false;
    QString identity, faceSeq;
};

// Parses without exceptions, so malformed text gives a discarded value instead of throwing.
// Members are read this way: strings as they are, other values through dump (a number 42 becomes
// "42"), and null or absent members as empty text.
FaceAnswer parseAnswer(const QString &answer)
{
    FaceAnswer a;
    const ordered_json j = ordered_json::parse(answer.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return a;
    a.object = true;
    const auto text = [&j](const char *name) {
        const auto it = j.find(name);
        if (it == j.end() || it->is_null())
            return QString();
        return it->is_string() ? QString::fromStdString(it->get<std::string>())
                               : QString::fromStdString(it->dump());
    };
    a.identity = text("idcard");
    a.faceSeq = text("faceseq");
    return a;
}

} // namespace

// The table is built once, on the first call, as a function-local static, and add lets several
// codes share one message. A known code comes back prefixed with its number, so -2 gives "-2 "
// followed by its message; an unknown code gives an empty string.
QString FaceErrorText(int Code)
{
    static const QHash<int, QString> messages = [] {
        QHash<int, QString> m;
        const auto add = [&m](std::initializer_list<int> codes, const char *text) {
            for (int code : codes)
                m.insert(code, QString::fromUtf8(text));
        };
        add({63, -63, -99}, "卡管服务器未知错误（1115.1116,1117,1118,1119）");
        add({-1}, "卡片类型不对");
        add({-2}, "卡尚未插入");
        add({-3}, "卡尚未取出");
        add({-4}, "卡片无应答");
        add({-5}, "接口设备故障");
        add({-6}, "不支持该命令");
        add({-7}, "命令长度错误");
        add({-8}, "命令参数错误");
        add({-9}, "访问权限不满足");
        add({-10}, "信息校验和出错");
        add({-21}, "检查是否为同一张卡");
        add({-22}, "非正式的杭州市市民卡");
        add({-23}, "不输入密码,直接退出交易");
        add({-31}, "密码认证失败，只允许一次出错机会");
        add({-32}, "密码认证失败，只允许两次出错机会");
        add({-33}, "密码认证失败，只允许三次出错机会");
        add({-34}, "密码认证失败，只允许四次出错机会");
        add({-35}, "密码认证失败，只允许五次出错机会");
        add({-37}, "获取二维码失败");
        add({-38}, "-38网络交互失败（1115.1116.1117）");
        add({-39}, "-39人员信息不存在");
        add({-42}, "pin已经锁定");
        add({-50}, "-50二维码失效");
        add({-60}, "-60");
        add({-61}, "-61");
        add({-62}, "-62无绑卡记录");
        add({-64, -153}, "扫脸摄像头未授权");
        add({-70}, "扫脸设备信息获取异常");
        add({-71}, "刷脸失败");
        add({-72}, "刷脸初始化异常");
        add({-74}, "人脸检测超时");
        add({-101, -200100}, "动态库加载错误");
        add({-102}, "交易代码错误");
        add({-113}, "卡令牌过期");
        add({-168}, "摄像头不存在");
        add({-169}, "该摄像头不允许绑定");
        add({-187}, "用户检索失败，请进行人脸建档");
        add({-215}, "无效卡令牌");
        add({-217}, "二次校验失败");
        add({-225}, "根据手机号未查到市民卡记录");
        add({-226}, "图片系统未查到对应的记录");
        add({-227}, "获取图片相似度失败");
        add({-228}, "人脸匹配失败");
        add({-238}, "服务器异常");
        add({-241}, "人脸摄像头认证失败，请重新启动软件并初始化摄像头");
        add({-247}, "重复签到，请先签退");
        add({-248}, "未签到，请先签到");
        add({-999}, "内部命令错误");
        add({-2001}, "psam操作错误");
        add({-200001}, "打开端口错误");
        add({-200002}, "关闭端口错误");
        add({-200013}, "cpu 卡复位错误");
        add({-200014}, "cpu 卡通讯错误嘉兴市民卡卡应用接口文档_社保");
        add({-200023}, "cpu 卡片尚未插入");
        add({-200024}, "cpu 卡片尚未取出");
        add({-200025}, "cpu 卡片无应答");
        add({-200026}, "cpu 卡不支持该命令");
        add({-200027}, "cpu 卡命令长度错误");
        add({-200028}, "cpu 卡命令参数错误");
        add({-200029}, "cpu 卡访问权限不满足");
        add({-200030}, "cpu 卡信息校验和出错");
        add({-200060}, "密码键盘输入错误");
        add({-200061}, "密码键盘输入超时");
        add({-200062}, "密码键盘输入取消");
        add({-200069}, "个人密码认证失败，只允许一次出错机会");
        add({-200070}, "个人密码认证失败，只允许两次出错机会");
        add({-200071}, "个人密码认证失败，只允许三次出错机会");
        add({-200072}, "个人密码认证失败，只允许四次出错机会");
        add({-200073}, "个人密码认证失败，只允许五次出错机会");
        add({-200074}, "个人密码已经锁定");
        add({-200075}, "输入密码长度错误");
        add({-200076}, "社保 psam 卡复位错误");
        add({-200077}, "内部认证错误");
        add({-200078}, "外部认证错误");
        return m;
    }();
    const auto it = messages.constFind(Code);
    return it == messages.constEnd() ? QString()
                                     : QString::number(Code) + QLatin1Char(' ') + it.value();
}

// Every member is a JSON string, kind included (1 becomes "1"), and loginflag is "1" for sign-out
// and "0" for sign-in. ordered_json keeps the members in insertion order; dump writes them
// compactly, keeps non-ASCII characters as they are, and replaces invalid UTF-8 instead of
// throwing.
QString faceRequest(int kind, bool signOut, const QString &hospitalId, const QString &name,
                    const QString &identity, const QString &faceSeq)
{
    ordered_json request = ordered_json::object();
    request["personkind"] = QString::number(kind).toStdString();
    request["loginflag"] = signOut ? "1" : "0";
    request["hospid"] = hospitalId.toStdString();
    request["name"] = name.toStdString();
    request["idcard"] = identity.toStdString();
    request["faceseq"] = faceSeq.toStdString();
    return QString::fromStdString(
        request.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

// One file per day: the current date in yyyyMMdd form follows face_log in the log folder.
QString faceLogPath()
{
    return AppPaths::file(QStringLiteral("log")) + QStringLiteral("/face_log")
           + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString faceLogLine(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + QLatin1Char('\t') + text;
}

// mkpath creates the folder when it is missing, because opening for append fails in a folder that
// does not exist. Returns false only when the file cannot be opened; each line gets a newline and
// is written as UTF-8.
bool appendFaceLog(const QString &line)
{
    const QString path = faceLogPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    file.write((line + QLatin1Char('\n')).toUtf8());
    return true;
}

// The user's own face_hospital_id takes precedence; otherwise the note column of the unit's
// tr_unit row is used. An empty string comes back when the query fails or finds no row, and the
// caller's query is closed after a successful read.
QString faceHospitalId(db::Query &query)
{
    const ModuleContext &c = ctx();
    if (!c.UserInfo.face_hospital_id.isEmpty())
        return c.UserInfo.face_hospital_id;
    if (Idb::instance().Open(query, QStringLiteral("select note from tr_unit where uid=:uid"),
                             {{QStringLiteral(":uid"), c.UnitId}})
            != 0
        || query.isEmpty())
        return QString();
    query.first();
    const QString id = query.field(QStringLiteral("note")).asString();
    query.close();
    return id;
}

// log is optional; without it the line is dropped.
void FaceSession::logLine(const QString &text)
{
    if (log)
        log(text);
}

// answer is first set to the request and passed with DeviceCode; after the call, callers read that
// same string as the device's answer, whatever code comes back.
int FaceSession::callDevice(const QString &request, QString &answer)
{
    answer = request;
    return InvokeReadCardInfo(answer, DeviceCode);
}

// Returns -1 when the answer is not a JSON object or, for a numbered sign-in, when the staff
// number cannot be read; otherwise it returns the store's result. number stays 0 when the sign-in
// is not numbered.
int FaceSession::writeSignIn(int kind, const QString &answer, bool numbered)
{
    const FaceAnswer a = parseAnswer(answer);
    if (!a.object)
        return -1;
    db::FaceStore store(work);
    int number = 0;
    if (numbered && store.staffNumber(ctx().UnitId, number) != 0)
        return -1;
    return store.signIn(kind, a.identity, hospitalId, a.faceSeq, number, ctx().UnitId);
}

// Staff sign-ins carry a staff number; the retry after registration does not.
int FaceSession::signIn(int kind)
{
    const QString title = kind == FaceStaff ? QStringLiteral("###医护人员签到###")
                                            : QStringLiteral("###参保人员签到###");
    QString answer;
    const int result = callDevice(faceRequest(kind, false, hospitalId), answer);
    if (result == 0) {
        logLine(title);
        logLine(faceLogLine(answer));
        return writeSignIn(kind, answer, kind == FaceStaff);
    }
    // Any failure other than FaceNotRegistered ends here with -1; only that code leads on to
    // registration.
    logLine(faceLogLine(FaceErrorText(result)));
    if (result != FaceNotRegistered)
        return -1;
    // The first answer must still be an object, because its faceseq is sent again together with
    // the registered identity.
    const FaceAnswer first = parseAnswer(answer);
    // Only staff are registered here.
    if (!first.object || kind != FaceStaff || !registerPerson)
        return -1;
    QString identity, name;
    // registerPerson fills identity and name; a false return cancels the sign-in.
    if (!registerPerson(identity, name))
        return -1;
    const int again = callDevice(
        faceRequest(FaceStaff, false, hospitalId, name, identity, first.faceSeq), answer);
    if (again == 0) {
        logLine(QStringLiteral("###医护人员签到###"));
        logLine(faceLogLine(answer));
        return writeSignIn(FaceStaff, answer, false);
    }
    logLine(QStringLiteral("###医护人员签到错误###"));
    logLine(faceLogLine(answer));
    logLine(faceLogLine(FaceErrorText(again)));
    return -1;
}

// Before the device call, the person record read from the card is checked against the store; when
// no identity can be read, that check is skipped and the sign-out goes ahead.
int FaceSession::signOut(int kind)
{
    QString person;
    QString identity;
    if (InvokeReadCardInfo(person, ReadPersonCode) == 0) {
        logLine(faceLogLine(person));
        // The record is split on '|' and padded to eight fields, so index 3 exists even in a short
        // record; the identity is that fourth field, trimmed.
        QStringList fields = person.split(QLatin1Char('|'));
        while (fields.size() < 8)
            fields << QString();
        identity = fields.at(3).trimmed();
    }
    if (!identity.isEmpty()) {
        int status = 0;
        QString text;
        // The store gets 0 for staff and 2 for anyone else; a failing check stops the sign-out.
        if (db::FaceStore(work).checkBeforeSignOut(ctx().UnitId, identity,
                                                   kind == FaceStaff ? 0 : 2, status, text)
            != 0)
            return -1;
        // Status -3 always needs a confirmation, and -2 needs one only for staff; without a
        // confirm callback, or when it is refused, the sign-out stops with -1.
        if ((status == -3 || (status == -2 && kind == FaceStaff))
            && !(confirm && confirm(text + QStringLiteral("是否继续签退？"))))
            return -1;
    }
    QString answer;
    const int result = callDevice(faceRequest(kind, true, hospitalId), answer);
    if (result != 0) {
        logLine(kind == FaceStaff ? QStringLiteral("###医护人员签退错误###")
                                  : QStringLiteral("###参保人员签退错误###"));
        logLine(faceLogLine(answer));
        logLine(faceLogLine(FaceErrorText(result)));
        return -1;
    }
    logLine(kind == FaceStaff ? QStringLiteral("###医护人员签退###")
                              : QStringLiteral("###参保人员签退###"));
    logLine(faceLogLine(answer));
    // The store is written only after a successful device call whose answer is a JSON object.
    const FaceAnswer a = parseAnswer(answer);
    if (!a.object)
        return -1;
    return db::FaceStore(work).signOut(kind, a.identity, a.faceSeq, ctx().UnitId);
}

} // namespace htsys
