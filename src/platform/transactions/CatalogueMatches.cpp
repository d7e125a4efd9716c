#include "transactions/CatalogueMatches.h"

#include "Envelope.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Query.h"
#include "RowObjects.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

namespace htsys {

using nlohmann::ordered_json;

db::MatchMarkTable matchMarkTable()
{
    // Marks written to a missing extension table would fail every time.
    if (ctx().HasMatecodeExt == 0 && UserTableExists(QStringLiteral("tr_matecode_ext")))
        return db::MatchMarkTable::MatecodeExt;
    return db::MatchMarkTable::Scml;
}

int Tx3301ACatalogCompUp(db::Query &Query, const QString &OpterNo, const ordered_json &Data)
{
    PlatformOutcome sent;
    const int result = sendGatedTransaction(Query, OpterNo, QStringLiteral("3301A"), Data,
                                            RefusalBox::Quiet, &sent);
    if (result != 0)
        return result;
    if (Data.is_array()) {
        const db::MatchMarkTable table = matchMarkTable();
        db::CatalogueMatchStore store(Query);
        // A mark that fails leaves the platform ahead of the local state; the upload stands.
        for (const ordered_json &item : Data)
            if (item.is_object() && item.contains("fixmedins_hilist_id"))
                store.mark(table, jsonText(item["fixmedins_hilist_id"]), 1);
    }
    return 0;
}

int Tx3302DeleteCatalogCompAudited(db::Query &Query, const QString &OpterNo, const QString &Gid,
                                   const QString &ListType)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    c.LastErrMsg.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    const bool all = Gid == QLatin1String("0000");
    ordered_json data = ordered_json::object();
    QString gid;
    if (all) {
        data["fixmedins_code"] = c.InstitutionCode.toStdString();
        data["fixmedins_hilist_id"] = "0000";
        data["list_type"] = ListType.toStdString();
    } else {
        db::CatalogueMatchStore store(Query);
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
    const int result = sendJudged(OpterNo, QStringLiteral("3302"), data, RefusalBox::Quiet);
    if (result != 0 || all)
        return result;
    db::CatalogueMatchStore(Query).mark(matchMarkTable(), gid, 0);
    return 0;
}

} // namespace htsys
