// How the person and service queries judge what the platform call gave them, in one
// place: the result code, the boxes shown and what is left in LastResponse.
#pragma once

#include "Envelope.h"

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace htsys {

enum class QueryRefusal {
    Shown, // refusals and failed exchanges are shown in an error box
    Quiet, // nothing is shown; a refusal leaves its err_msg in LastResponse for the caller
};

// callResult and answer are CallPlatform's. Returns:
// - callResult when it is not 0; an exchange that failed after reaching the transport
//   (answer not empty) is shown with the wrapper's text unless Quiet;
// - -1 for an answer that cannot be read (shown unless Quiet);
// - -1 for a refusal (non-zero infcode): err_msg in LastErrMsg; Shown: an error box with
//   err_msg and the answer in LastResponse; Quiet: err_msg in LastResponse;
// - 0 for an accepted answer, which is left in LastResponse.
// The parsed answer goes to *reply when given.
int judgeQueryReply(int callResult, const QString &answer, QueryRefusal refusal,
                    PlatformReply *reply = nullptr);

// The members of an input whose value is not blank, in the order given, as JSON strings.
nlohmann::ordered_json
nonBlankMembers(std::initializer_list<std::pair<const char *, QString>> members);

// A member of a reply object; null when the object lacks it (or is not an object).
const nlohmann::ordered_json &jsonMember(const nlohmann::ordered_json &object, const char *name);
// A member as text (jsonText).
QString memberText(const nlohmann::ordered_json &object, const char *name);
// A member the platform may send as "null" (or a JSON null), for a table: SQL null.
QVariant memberTextOrNull(const nlohmann::ordered_json &object, const char *name);

} // namespace htsys
