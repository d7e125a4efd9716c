/*
 * Uploads goods-to-catalogue matches (3301A) and withdraws them (3302), then writes each goods'
 * upload mark in the table that matchMarkTable picks. A single upload or withdrawal opens its own
 * RequestRecord, unless a batch run already has one current. Once the platform accepts,
 * markMatches writes every mark and closes the accepted record in one transaction. If a mark
 * fails, the record is kept open as unrecorded for the operator. A booked writer, registered under
 * "match" at static initialisation, writes the same marks when a record is settled as booked: 0
 * for 3302 records and 1 for any other.
 */
#include "transactions/CatalogueMatches.h"

#include "Envelope.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Query.h"
#include "RequestRecords.h"
#include "RowObjects.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

#include <optional>

namespace htsys {

using nlohmann::ordered_json;

// MatecodeExt is chosen only when the context flag is 0 and the table exists; any other flag
// value, or a missing table, falls back to Scml.
db::MatchMarkTable matchMarkTable()
{
    // Marks written to a missing extension table would fail every time.
    if (ctx().HasMatecodeExt == 0 && UserTableExists(QStringLiteral("tr_matecode_ext")))
        return db::MatchMarkTable::MatecodeExt;
    return db::MatchMarkTable::Scml;
}

namespace {

QStringList goodsOf(const ordered_json &data)
{
    QStringList ids;
    if (data.is_array())
        for (const ordered_json &item : data)
            if (item.is_object() && item.contains("fixmedins_hilist_id"))
                ids << jsonText(item["fixmedins_hilist_id"]);
    return ids;
}

// Writes the marks of matches the platform took (1 uploaded, 0 withdrawn), and closes the
// record of their request in the same transaction.
int markMatches(db::Query &Query, const QStringList &goods, int value, RequestRecord *record)
{
    // The table is chosen once, before the transaction, so every mark of the call goes to the same
    // table.
    const db::MatchMarkTable table = matchMarkTable();
    db::CatalogueMatchStore store(Query);
    // The lambda reports false at the first mark that does not return 0. With a null record only
    // the marks decide; otherwise the record must also close with 0.
    return Idb::instance().InTransaction(Query, [&] {
        for (const QString &gid : goods)
            if (store.mark(table, gid, value) != 0)
                return false;
        return !record || record->closeAccepted(Query) == 0;
    });
}

// Settled as booked: the marks an acceptance writes.
[[maybe_unused]] const bool matchWriter
    = (registerBookedWriter(QStringLiteral("match"),
                            [](db::Query &query, const db::RequestRecordRow &record,
                               const ordered_json &data, const PlatformReply &) {
                                const db::MatchMarkTable table = matchMarkTable();
                                db::CatalogueMatchStore store(query);
                                // 3302 records are withdrawals, so their goods get 0; every other
                                // infno gets 1.
                                const int value = record.infno == QLatin1String("3302") ? 0 : 1;
                                // Only the "ids" array of the saved data is marked; data without
                                // it writes nothing and still returns 0.
                                if (data.is_object() && data.contains("ids"))
                                    for (const ordered_json &id : data["ids"])
                                        if (store.mark(table, jsonText(id), value) != 0)
                                            return -1;
                                return 0;
                            }),
       true);

} // namespace

const BatchRecord &matchBatchRecord()
{
    static const BatchRecord record{
        QStringLiteral("3301A"),
        [](const db::Query &row) {
            return row.field(QStringLiteral("fixmedins_hilist_id")).asString();
        },
        QStringLiteral("match"), QStringLiteral("匹配上传"), true};
    return record;
}

int Tx3301ACatalogCompUp(db::Query &Query, const QString &OpterNo, const ordered_json &Data)
{
    const QString infNo = QStringLiteral("3301A");
    const QStringList goods = goodsOf(Data);
    // A batch run has recorded the batch already; a single upload is recorded here.
    std::optional<RequestRecord> own;
    // own lives until the function returns, so the record it opens spans both the send and the
    // marking.
    if (!RequestRecord::current(infNo))
        own.emplace(infNo, batchItem(QStringLiteral("match"), QStringLiteral("匹配上传"), goods),
                    RequestRecord::Follow::ByCaller);
    // Any nonzero result from the gated send is returned as it is, and no mark is written.
    const int result = sendGatedTransaction(Query, OpterNo, infNo, Data, RefusalBox::Quiet);
    if (result != 0)
        return result;
    // accepted may return null; markMatches then only writes the marks.
    RequestRecord *record = RequestRecord::accepted(infNo);
    if (markMatches(Query, goods, 1, record) != 0) {
        // The platform has the batch: its record stays open until the operator settles it.
        if (record)
            record->keepUnrecorded(QStringLiteral("平台已接收，但匹配标志未能写入"));
        // The message names every goods of the upload, comma-joined: goods A1 and B2 give "A1,B2".
        ctx().LastResponse
            = QStringLiteral("医保平台已接收匹配信息（%1），但本地匹配标志未能写入。")
                  .arg(goods.join(QLatin1Char(',')))
              + waitingForConfirmationText(true);
        return -1;
    }
    return 0;
}

int Tx3302DeleteCatalogCompAudited(db::Query &Query, const QString &OpterNo, const QString &Gid,
                                   const QString &ListType)
{
    ModuleContext &c = ctx();
    // Both are cleared first, so an early return leaves no text from an earlier call.
    c.LastResponse.clear();
    c.LastErrMsg.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    // With "0000" no row is read: the request carries only the institution code, "0000" and
    // ListType.
    const bool all = Gid == QLatin1String("0000");
    ordered_json data = ordered_json::object();
    QString gid;
    if (all) {
        data["fixmedins_code"] = c.InstitutionCode.toStdString();
        data["fixmedins_hilist_id"] = "0000";
        data["list_type"] = ListType.toStdString();
    } else {
        db::CatalogueMatchStore store(Query);
        // A nonzero result from openMatch returns -1 before anything is sent.
        if (store.openMatch(Gid) != 0)
            return -1;
        if (Query.isEmpty()) {
            c.LastResponse = QStringLiteral("商品[%1]没有可撤消的匹配信息").arg(Gid);
            return -1;
        }
        data = rowTextObject(Query, MemberNames::LowerCase);
        data["fixmedins_code"] = c.InstitutionCode.toStdString();
        gid = Query.field(QStringLiteral("fixmedins_hilist_id")).asString();
    }
    // goods stays empty for "0000", so that record is built from the input data instead.
    const QStringList goods = all ? QStringList() : QStringList{gid};
    RequestRecord record(
        QStringLiteral("3302"),
        all ? itemOfInput(QStringLiteral("3302"), data)
            : batchItem(QStringLiteral("match"), QStringLiteral("撤消匹配"), goods),
        all ? RequestRecord::Follow::Nothing : RequestRecord::Follow::ByCaller);
    const int result = sendJudged(OpterNo, QStringLiteral("3302"), data, RefusalBox::Quiet);
    // A failed or refused send ends here, and so does every "0000" result, so "0000" never touches
    // a mark.
    if (result != 0 || all)
        return result;
    RequestRecord *accepted = RequestRecord::accepted(QStringLiteral("3302"));
    // Value 0 marks the goods withdrawn.
    if (markMatches(Query, goods, 0, accepted) != 0) {
        // The platform has withdrawn the match: its record stays open until the operator
        // settles it, and the withdrawal is no success here.
        if (accepted)
            accepted->keepUnrecorded(QStringLiteral("平台已撤消，但匹配标志未能写入"));
        c.LastResponse
            = QStringLiteral("医保平台已撤消匹配信息（%1），但本地匹配标志未能写入。").arg(gid)
              + waitingForConfirmationText(true);
        return -1;
    }
    return 0;
}

} // namespace htsys
