#include "transactions/QueryReply.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PlatformCall.h"

namespace htsys {

int judgeQueryReply(int callResult, const QString &answer, QueryRefusal refusal,
                    PlatformReply *reply)
{
    ModuleContext &c = ctx();
    const QString caption = QStringLiteral("tarnsoft");
    if (callResult != 0) {
        // The sign-in requery has been shown by the wrapper; a request that was never sent
        // (no configuration, no sign-in) has said why already.
        if (refusal == QueryRefusal::Shown && callResult != PlatformSignInRequery
            && !answer.isEmpty())
            ShowMessageBox(c.LastResponse.isEmpty() ? answer : c.LastResponse, caption,
                           QStringLiteral("error"), 1);
        return callResult;
    }
    // The one rule every call shares: only an accepted answer is success.
    PlatformReply parsed = parsePlatformReply(answer);
    const ReplyVerdict verdict = parsed.verdict;
    const QString errMsg = parsed.errMsg;
    if (reply)
        *reply = std::move(parsed);
    if (verdict == ReplyVerdict::Unreadable) {
        c.LastResponse = answer;
        if (refusal == QueryRefusal::Shown)
            ShowMessageBox(answer, caption, QStringLiteral("error"), 1);
        return PlatformFailed;
    }
    if (verdict == ReplyVerdict::Refused) {
        c.LastErrMsg = errMsg;
        if (refusal == QueryRefusal::Quiet) {
            c.LastResponse = errMsg;
        } else {
            c.LastResponse = answer;
            ShowMessageBox(errMsg, caption, QStringLiteral("error"), 1);
        }
        return -1;
    }
    c.LastResponse = answer;
    return 0;
}

nlohmann::ordered_json
nonBlankMembers(std::initializer_list<std::pair<const char *, QString>> members)
{
    nlohmann::ordered_json node = nlohmann::ordered_json::object();
    for (const auto &[name, value] : members)
        if (!value.trimmed().isEmpty())
            node[name] = value.toStdString();
    return node;
}

const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name)
{
    static const nlohmann::ordered_json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(name);
    return it == object.end() ? none : *it;
}

QString memberText(const nlohmann::ordered_json &object, const char *name)
{
    return jsonText(jsonMember(object, name));
}

QVariant memberTextOrNull(const nlohmann::ordered_json &object, const char *name)
{
    const nlohmann::ordered_json &value = jsonMember(object, name);
    const QString text = jsonText(value);
    return value.is_null() || text == QLatin1String("null") ? QVariant() : QVariant(text);
}

} // namespace htsys
