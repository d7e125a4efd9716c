/*
 * Turns the outcome of a platform call into the code callers return, deciding whether an error box
 * is shown and what text is left in LastResponse. It also runs the sign-in gate, area rule and
 * call as one gated query. The JSON helpers build request objects from only the non-blank members
 * and read reply members without failing on absent members or non-object values.
 */
#include "transactions/QueryReply.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

namespace htsys {

int judgeQueryReply(const PlatformOutcome &sent, QueryRefusal refusal)
{
    ModuleContext &c = ctx();
    // A wrapper code is returned unchanged. A box appears only under Shown, only when the code is
    // not the sign-in requery, and only when a non-empty reply came back; it prefers the text
    // already in LastResponse.
    if (sent.code != 0) {
        // The sign-in requery has been shown by the wrapper; a request that was never sent
        // (no configuration, no sign-in) has said why already.
        if (refusal == QueryRefusal::Shown && sent.code != PlatformSignInRequery && sent.hasReply
            && !sent.reply.isEmpty())
            ShowMessageBox(c.LastResponse.isEmpty() ? sent.reply : c.LastResponse, messageCaption(),
                           QStringLiteral("error"), 1);
        return sent.code;
    }
    const int result = judgeOutcome(sent, refusal == QueryRefusal::Shown ? RefusalBox::Shown
                                                                         : RefusalBox::Quiet);
    // A Quiet refusal leaves only err_msg for the caller. In every other case LastResponse holds
    // the raw reply.
    c.LastResponse
        = result != 0 && refusal == QueryRefusal::Quiet ? sent.answer.errMsg : sent.reply;
    return result;
}

int sendGatedQuery(db::Query &Query, const QString &OpterNo, const QString &InfNo,
                   const nlohmann::ordered_json &Input, QueryRefusal refusal,
                   PlatformOutcome *outcome)
{
    // A failed gate returns -1 before the area rule or the call, and *outcome is left as it was.
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    applyAreaRule(InfNo);
    PlatformOutcome sent = callPlatform(InfNo, OpterNo, Input);
    const int result = judgeQueryReply(sent, refusal);
    // Moved only after judging, because judgeQueryReply reads sent.
    if (outcome)
        *outcome = std::move(sent);
    return result;
}

nlohmann::ordered_json
nonBlankMembers(std::initializer_list<std::pair<const char *, QString>> members)
{
    nlohmann::ordered_json node = nlohmann::ordered_json::object();
    for (const auto &[name, value] : members)
        addNonBlank(node, name, value);
    return node;
}

void addNonBlank(nlohmann::ordered_json &node, const char *name, const QString &value)
{
    // Whitespace-only values are skipped, e.g. "  " adds nothing; a kept value is sent untrimmed.
    if (!value.trimmed().isEmpty())
        node[name] = value.toStdString();
}

const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name)
{
    // A static null so that a missing member can still be returned by reference.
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
    // Both a JSON null and the literal text "null" become an invalid QVariant, which a table
    // stores as SQL null.
    return value.is_null() || text == QLatin1String("null") ? QVariant() : QVariant(text);
}

Decimal jsonAmount(const nlohmann::ordered_json &value)
{
    Decimal amount;
    // The parse result is ignored: text that is not a number leaves amount default-constructed.
    Decimal::parse(jsonText(value), &amount);
    return amount;
}

} // namespace htsys
