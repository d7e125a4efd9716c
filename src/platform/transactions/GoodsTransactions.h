// Goods movements reported to the platform (3501 to 3507): one line object per call,
// no sign-in gate, one automatic sign-in and resend when the operator agrees.
#pragma once

#include "Envelope.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace htsys {

namespace db {
class Query;
}

// Each: 0 accepted; -1 refused ("err_msg" shown), or an answer that is not JSON; any
// other CallPlatform code unchanged.
int Tx3501GoodsUpload(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3502GoodsUpdate(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3503GoodsBuy(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3504GoodsBuyReturn(db::Query &Query, const QString &OpterNo,
                         const nlohmann::ordered_json &Node);
int Tx3505GoodsSell(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3506GoodsSellReturn(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Node);
int Tx3507GoodsInfoDelete(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Node);

// The same for a line of an upload ("3501" to "3507"): the line goes into the request as it is
// (moved, not copied), and the platform's answer, when the call read one (result 0 or -1 for a
// refusal), is handed over in answer, so that nobody reads the reply text again.
int SendGoodsLine(const QString &InfNo, db::Query &Query, const QString &OpterNo,
                  nlohmann::ordered_json &&Line, std::optional<PlatformReply> &answer);

} // namespace htsys
