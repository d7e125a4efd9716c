/*
 * Builds the diagnosis list twice over the same table picked by table(): once for the local SQLite
 * store, run through OpenQueryReconnect, and once for the host, run through Idb. Both keep kinds 1
 * to 3 whose start time lies before now and whose end is null or not yet passed. Both name the
 * kind through KindName.
 */
#include "stores/DiagnosisCatalogueStore.h"

#include "Idb.h"
#include "Query.h"

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString table(DiagnosisCatalogue catalogue)
{
    return catalogue == DiagnosisCatalogue::Subset ? s("ka06_bd_new") : s("ka06_new");
}

// Maps 病种标识码 to its Chinese name under the same column name. Any other value reads 未知, though both
// where clauses let only 1, 2 and 3 through.
const char *KindName = "case 病种标识码 when '1' then '西医' when '2' then '中医' when '3' "
                       "then '证候' else '未知' end 病种标识码";

} // namespace

int openLocalDiagnoses(Query &query, DiagnosisCatalogue catalogue)
{
    // SQLite joins texts with || and has no now(); datetime('now','localtime') gives the local
    // time as text. ifnull keeps a missing 拼音码 or 五笔码 from making the whole CXM null.
    const QString sql = s("select 疾病编码,疾病名称,") + s(KindName)
                        + s(",拼音码,五笔码,病种类别,ifnull(拼音码,'')||疾病编码||疾病名称||"
                            "ifnull(五笔码,'') CXM from ")
                        + table(catalogue)
                        + s(" where 病种标识码 in('1','2','3') and "
                            "开始时间<datetime('now','localtime') and (终止时间 is null or "
                            "终止时间>=datetime('now','localtime'))");
    return OpenQueryReconnect(query, sql);
}

QString hostDiagnosisStatement(DiagnosisCatalogue catalogue, int dbKind)
{
    // The dialect comes from the given database kind, not from the session. SQL Server gets isnull
    // and getdate(), any other kind ifnull and now(); concat joins the four parts of CXM.
    const bool sqlServer = dialectOfKind(dbKind) == Dialect::SqlServer;
    const QString orEmpty = sqlServer ? s("isnull") : s("ifnull");
    const QString now = sqlServer ? s("getdate()") : s("now()");
    return s("select 疾病编码 as 疾病国家编码,疾病名称,") + s(KindName)
           + s(",拼音码,五笔码,病种类别,concat(") + orEmpty + s("(拼音码,''),疾病编码,疾病名称,")
           + orEmpty + s("(五笔码,'')) CXM from ") + table(catalogue)
           + s(" where 病种标识码 in('1','2','3') and 开始时间<") + now
           + s(" and (终止时间 is null or 终止时间>=") + now + s(")");
}

int openHostDiagnoses(Query &query, DiagnosisCatalogue catalogue, int dbKind)
{
    return Idb::instance().Open(query, hostDiagnosisStatement(catalogue, dbKind));
}

} // namespace htsys::db
