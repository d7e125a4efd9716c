/*
 * Reads and writes that tie the goods of tr_matecode to catalogue codes and keep an upload mark
 * (ppsc) for each goods in one of two mark tables. Each call runs through the Idb singleton on the
 * shared query, returns its status and leaves opened rows in the query for the caller to read.
 * openMatch and openMatchList give the same list type, taken from the goods' category.
 */
#include "stores/CatalogueMatchStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

namespace {

// Turns a UTF-8 literal into a QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Only Scml maps to yb_scml; every other value gives tr_matecode_ext.
QString tableName(MatchMarkTable table)
{
    return table == MatchMarkTable::Scml ? s("yb_scml") : s("tr_matecode_ext");
}

// The catalogue class of the goods' category, "102" when the category has none.
const char *const ListType
    = "case when coalesce(e.list_type,'')='' then '102' else e.list_type end";

} // namespace

// Returns -1 when the lookup fails, otherwise the status of the insert or update; the table name
// is formatted into the text, while gid and ppsc are bound.
int CatalogueMatchStore::mark(MatchMarkTable table, const QString &gid, int ppsc)
{
    const QString name = tableName(table);
    Idb &db = Idb::instance();
    const Bindings id{{s(":gid"), stores::boundText(gid)}};
    if (db.Open(query, s("select gid from %1 where gid=:gid").arg(name), id) != 0)
        return -1;
    // A goods without a mark row gets one; an existing row is updated, never doubled.
    if (query.isEmpty())
        return db.Exec(query, s("insert into %1 (gid,ppsc) values(:gid,:ppsc)").arg(name),
                       {{s(":gid"), stores::boundText(gid)}, {s(":ppsc"), ppsc}});
    return stores::execByKey(query, s("update %1 set ppsc=:ppsc where gid=:gid").arg(name), id,
                             {{s(":ppsc"), ppsc}});
}

// Only an active goods (state 1) is read; a category without a list type gives 102.
int CatalogueMatchStore::openMatch(const QString &gid)
{
    return Idb::instance().Open(
        query,
        s("select a.gid fixmedins_hilist_id,%1 list_type,a.ybcode med_list_codg"
          " from tr_matecode a left join tc_matecodestru e on e.code=a.usertype"
          " where a.state=1 and a.gid=:gid")
            .arg(s(ListType)),
        {{s(":gid"), stores::boundText(gid)}});
}

int CatalogueMatchStore::openMatchList(MatchMarkTable table, const MatchListFilter &f, int dbKind)
{
    const Dialect dialect = dialectOfKind(dbKind);
    // Today's date as "yyyy-MM-dd" text in each dialect; it becomes the begndate of every listed
    // goods, while enddate is fixed.
    const QString today = dialect == Dialect::Sqlite ? s("strftime('%Y-%m-%d','now','localtime')")
                          : dialect == Dialect::SqlServer ? s("convert(varchar(10),getdate(),120)")
                                                          : s("date_format(now(),'%Y-%m-%d')");
    // Lists only active goods of the organisation that carry a catalogue code, ordered by gid;
    // LikeEscape follows each like, so the bound patterns are matched with that escape clause.
    QString sql = s("select a.gid fixmedins_hilist_id,a.comname fixmedins_hilist_name,"
                    "%1 list_type,a.ybcode med_list_codg,%2 begndate,'2049-12-31' enddate,"
                    "a.authno aprvno,d.cname dosform,a.unit prcunt,a.spec,a.spec pacspec,"
                    "a.prod_area scdz,c.manu_name prdr_name from tr_matecode a"
                    " left join %3 b on b.gid=a.gid"
                    " left join qv_manufacturers c on c.mid=a.prod_uid"
                    " left join tc_position d on d.id=a.model and d.state=3"
                    " left join tc_matecodestru e on e.code=a.usertype"
                    " where a.state=1 and coalesce(a.ybcode,'')<>''"
                    " and a.usertype like :category%4"
                    " and (a.goodsno like :code%4 or a.barcode like :code2%4)")
                      .arg(s(ListType), today, tableName(table), stores::LikeEscape);
    Bindings values{{s(":category"), stores::prefixPattern(f.category)},
                    {s(":code"), stores::containsPattern(f.codeOrBar)},
                    {s(":code2"), stores::containsPattern(f.codeOrBar)}};
    // An empty ppsc puts no filter on the upload state.
    if (!f.ppsc.isEmpty()) {
        // Goods never marked count as not uploaded.
        sql += s(" and coalesce(b.ppsc,0)=:ppsc");
        values << std::pair{s(":ppsc"), f.ppsc.toInt()};
    }
    sql += s(" and a.orgid=:orgid order by a.gid");
    values << std::pair{s(":orgid"), f.orgid};
    return Idb::instance().Open(query, sql, values);
}

int CatalogueMatchStore::openCategories(int orgid)
{
    return Idb::instance().Open(
        query,
        s("select code,note from tc_matecodestru where orgid=:orgid or orgid=0 order by code"),
        {{s(":orgid"), orgid}});
}

} // namespace htsys::db
