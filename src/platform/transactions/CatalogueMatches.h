// The organisation's goods-to-catalogue matches told to the platform: a batch of matches
// uploaded (3301A) and a match withdrawn (3302), each keeping the goods' upload mark. Both
// pass the sign-in gate first and never show a box: the caller shows or logs LastResponse.
#pragma once

#include "RowObjects.h"
#include "stores/CatalogueMatchStore.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// The table that keeps the upload marks: tr_matecode_ext when the module context says so
// (HasMatecodeExt 0) and the table exists, yb_scml otherwise.
db::MatchMarkTable matchMarkTable();

// Data: the array of match objects; each accepted item is marked uploaded by its
// "fixmedins_hilist_id". 0 accepted; -1 gate failure or refusal; any other CallPlatform code
// unchanged. LastResponse holds the answer (or the call's text).
int Tx3301ACatalogCompUp(db::Query &Query, const QString &OpterNo,
                         const nlohmann::ordered_json &Data);

// How a run over a list of goods records its 3301A batches (sendRowBatches): each batch under
// its goods, the list's "fixmedins_hilist_id"; settled as booked, its goods are marked.
const BatchRecord &matchBatchRecord();

// Withdraws the match of one goods (Gid) or, with Gid "0000", every match of ListType.
// A goods without an active row is -1 with nothing sent. An accepted single withdrawal marks
// the goods withdrawn; "0000" changes no mark. Results as Tx3301ACatalogCompUp.
int Tx3302DeleteCatalogCompAudited(db::Query &Query, const QString &OpterNo, const QString &Gid,
                                   const QString &ListType);

} // namespace htsys
