// Goods movements reported to the platform (3501 to 3507): one line object per call,
// no sign-in gate, one automatic sign-in and resend when the operator agrees.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db { class Query; }

// Each: 0 accepted; -1 refused ("err_msg" shown), or an answer that is not JSON; any
// other CallPlatform code unchanged.
int Tx3501GoodsUpload(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3502GoodsUpdate(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3503GoodsBuy(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3504GoodsBuyReturn(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3505GoodsSell(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3506GoodsSellReturn(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);
int Tx3507GoodsInfoDelete(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node);

} // namespace htsys
