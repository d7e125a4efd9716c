// How the person and service queries judge what the platform call gave them, in one
// place: the result code, the boxes shown and what is left in LastResponse.
#pragma once

#include "CallPipeline.h"
#include "ExactDecimal.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace htsys {

namespace db {
class Query;
}

enum class QueryRefusal {
    Shown, // refusals and failed exchanges are shown in an error box
    Quiet, // nothing is shown; a refusal leaves its err_msg in LastResponse for the caller
};

// sent is the outcome of callPlatform (or of its direct or signing-in variants). Returns:
// - its code when it is not 0; an exchange that failed after reaching the transport (a
//   reply came back) is shown with the wrapper's text unless Quiet;
// - -1 for a refusal (judgeOutcome): err_msg in LastErrMsg; Shown: an error box with
//   err_msg and the answer in LastResponse; Quiet: err_msg in LastResponse;
// - 0 for an accepted answer, which is left in LastResponse.
int judgeQueryReply(const PlatformOutcome &sent, QueryRefusal refusal);

// A gated query: the sign-in gate (-1, nothing sent), the transaction's area rule, the call
// and judgeQueryReply's verdict. The outcome goes to *outcome when given.
int sendGatedQuery(db::Query &Query, const QString &OpterNo, const QString &InfNo,
                   const nlohmann::ordered_json &Input, QueryRefusal refusal,
                   PlatformOutcome *outcome = nullptr);

// The members of an input whose value is not blank, in the order given, as JSON strings.
nlohmann::ordered_json
nonBlankMembers(std::initializer_list<std::pair<const char *, QString>> members);
// Adds one such member to node when its value is not blank.
void addNonBlank(nlohmann::ordered_json &node, const char *name, const QString &value);

// A member of a reply object; null when the object lacks it (or is not an object).
const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name);
// A member as text (jsonText).
QString memberText(const nlohmann::ordered_json &object, const char *name);
// A member the platform may send as "null" (or a JSON null), for a table: SQL null.
QVariant memberTextOrNull(const nlohmann::ordered_json &object, const char *name);
// An amount of a reply (a number or a numeric text) exactly as it was written; 0 when it is
// not a number.
Decimal jsonAmount(const nlohmann::ordered_json &value);

} // namespace htsys
