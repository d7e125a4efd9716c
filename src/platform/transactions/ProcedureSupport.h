// What the transaction procedures share, read from the transaction table: the request input
// under the transaction's node and the areas set before sending.
#pragma once

#include "CallPipeline.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// {node: content} for a transaction with an input node; the content itself for one without.
nlohmann::ordered_json inputUnderNode(const QString &infNo, const nlohmann::ordered_json &content);
nlohmann::ordered_json inputUnderNode(const QString &infNo, nlohmann::ordered_json &&content);

// Sets the insured person's area and AreaMode as the transaction's area rule wants them
// before its request is sent (the sign-in clears the insured area, 1812 asks for the
// cross-region area, ...). The envelope's own receiver rule needs nothing here.
void applyAreaRule(const QString &infNo);

// Whether a gated procedure shows the platform's refusal itself.
enum class RefusalBox { Shown, Quiet };

// The send of a procedure whose row has the sign-in gate: the gate (-1, nothing sent), the
// area rule, Content under the transaction's node, and the one rule on what came back.
// 0 accepted, the answer in LastResponse; -1 refused, the answer in LastResponse and its
// err_msg in LastErrMsg (and in an error box when Shown); any other call code unchanged,
// with the call's text in LastResponse. LastResponse and LastErrMsg are cleared first, so
// a gate that refuses leaves nothing of an earlier exchange. The outcome goes to *outcome.
int sendGatedTransaction(db::Query &Query, const QString &OpterNo, const QString &InfNo,
                         const nlohmann::ordered_json &Content, RefusalBox box,
                         PlatformOutcome *outcome = nullptr);
// The one rule on an outcome: its code when the call failed; -1 for a refusal (err_msg in
// LastErrMsg, and in an error box when Shown); 0 when accepted.
int judgeOutcome(const PlatformOutcome &sent, RefusalBox box);
// The same after the gate has been passed (a procedure that reads its input in between):
// the area rule, the send and the judgement, with LastErrMsg set as above.
int sendJudged(const QString &OpterNo, const QString &InfNo, const nlohmann::ordered_json &Content,
               RefusalBox box, PlatformOutcome *outcome = nullptr);

// The bytes of a file as the platform's file members carry them: one signed 8-bit integer
// per byte, in order (128 to 255 become -128 to -1).
nlohmann::ordered_json signedByteArray(const QByteArray &bytes);

} // namespace htsys
