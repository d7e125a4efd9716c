/*
 * Reads and writes the drug-to-disease links for the link screen: free functions over the caller's
 * query that list valid diseases and goods, and add, replace or delete links in yb_jb and
 * yb_jb_ext. Date functions and quoting differ between the local SQLite store, SQL Server and the
 * other host, so each statement picks its form from the localStore flag or currentDialect().
 * Writes that pair statements go through InTransaction. removeEndedLinks instead runs its three
 * deletes independently and reports whether all of them succeeded.
 */
#include "stores/DrugDiseaseStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Read at each call, so every statement follows the current session's dialect.
bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

} // namespace

int openLinkDiseases(db::Query &query, bool localStore)
{
    // The SQLite form uses date('now') and datetime('now'). A row with no end time counts as still
    // running, since ifnull puts now in its place.
    if (localStore)
        return Idb::instance().Open(
            query, s("select * from ka06_new where `有效标志`='1' and `开始时间`<date('now') and "
                     "ifnull(`终止时间`,datetime('now'))>date('now')"));
    // The host forms require a start before now and an end after today's date, with a missing end
    // standing for now.
    return Idb::instance().Open(
        query, sqlServer()
                   ? s("select * from ka06_new where [有效标志]='1' and [开始时间]<getdate() "
                       "and isnull([终止时间],getdate())>cast(getdate() as date)")
                   : s("select * from ka06_new where `有效标志`='1' and `开始时间`<now() "
                       "and ifnull(`终止时间`,now())>curdate()"));
}

bool localStoreHasDiseases(db::Query &probe)
{
    // True only when the open succeeds and finds a row; a failed open reads as no diseases.
    return OpenQueryReconnect(probe, s("select 1 from ka06_new where `有效标志`='1' limit 1")) == 0
           && !probe.isEmpty();
}

int openLinkedGoods(db::Query &query, const LinkedGoodsFilter &filter)
{
    const bool server = sqlServer();
    // Starts from stock batches, so goods with no batch row for the organisation never appear. The
    // amount column becomes 999 or 0 as a stock mark.
    QString sql = s("select distinct a.gid,a.goodsno,a.comname,a.spec,a.spelcode,a.barcode,a.unit,"
                    "a.ybcode,a.quoteprice,a.sypc,a.mcyl,a.syff,a.minjl,a.zbz,case when "
                    "kc.amount>0 then 999 else 0 end as amount,b.*,c.manu_name from "
                    "tr_matedepobatch kc left join tr_matecode a on a.gid=kc.gid ");
    // The link join matches the first 13 characters of both insurance codes, plus the
    // organisation; the two forms differ only in how orgid is quoted.
    sql += server
               ? s("left join yb_jb b on left(b.ybcode,13)=left(a.ybcode,13) and b.orgid=:orgid ")
               : s("left join yb_jb b on left(b.ybcode,13)=left(a.ybcode,13) and "
                   "b.`orgid`=:orgid ");
    sql += s("left join qv_manufacturers c on c.mid=a.prod_uid "
             "inner join tr_matedepo d on d.gid=a.gid and d.orgid=kc.orgid "
             "where 1=1 and d.orgid=:orgid and kc.orgid=:orgid");
    // linkChoice 1 keeps goods that have a link row, 2 keeps those without one, and any other
    // value adds no condition.
    if (filter.linkChoice == 1)
        sql += s(" and b.ybcode is not null");
    else if (filter.linkChoice == 2)
        sql += s(" and b.ybcode is null ");
    // stockChoice 2 keeps empty stock; every other value keeps stock above zero.
    sql += filter.stockChoice == 2 ? s(" and kc.amount=0") : s(" and kc.amount>0");
    sql += s(" and a.ybcode <> '' ");
    // :orgid appears three times in the text and is bound once by name.
    db::Bindings values{{s(":orgid"), filter.orgid}};
    // A negative gid reads every goods.
    if (filter.gid >= 0) {
        sql += s(" and a.gid=:gid");
        values.append({s(":gid"), filter.gid});
    }
    return Idb::instance().Open(query, sql, values);
}

int linkDisease(db::Query &query, const QString &prefix, const QString &code, const QString &name,
                int orgid, bool replace)
{
    const db::Bindings values{{s(":prefix"), boundText(prefix)},
                              {s(":code"), boundText(code)},
                              {s(":name"), boundText(name)},
                              {s(":orgid"), orgid}};
    QString sql;
    if (sqlServer()) {
        // SQL Server uses merge keyed on ybcode and orgid. With replace, a matched row takes the
        // new code and name; otherwise only its editdate changes. A missing row is inserted in
        // both cases.
        sql = replace ? s("merge yb_jb as t using (select :prefix ybcode,:orgid orgid) as v on "
                          "t.ybcode=v.ybcode and t.orgid=v.orgid when matched then update set "
                          "editdate=getdate(),aka120=:code,aka121=:name when not matched then "
                          "insert(ybcode,aka120,aka121,editdate,orgid)values(:prefix,:code,:name,"
                          "getdate(),:orgid);")
                      : s("merge yb_jb as t using (select :prefix ybcode,:orgid orgid) as v on "
                          "t.ybcode=v.ybcode and t.orgid=v.orgid when matched then update set "
                          "editdate=getdate() when not matched then insert(ybcode,aka120,aka121,"
                          "editdate,orgid)values(:prefix,:code,:name,getdate(),:orgid);");
    } else {
        // The other host relies on MySQL's on duplicate key, which acts only through a unique key
        // of yb_jb. With replace, the row takes the new values; otherwise it takes now() as its
        // editdate.
        sql = s("insert into yb_jb(`ybcode`,`aka120`,`aka121`,`editdate`,`orgid`)values(:prefix,"
                ":code,:name,now(),:orgid) on duplicate key update ")
              + (replace
                     ? s("editdate=values(editdate),aka120=values(aka120),aka121=values(aka121)")
                     : s("editdate=now()"));
    }
    Idb &db = Idb::instance();
    return db.InTransaction(query, [&] { return db.Exec(query, sql, values) == 0; });
}

int unlinkDisease(db::Query &query, const QString &prefix, int orgid)
{
    // Matches the first 13 characters of ybcode, so every row of that prefix for the organisation
    // is removed. The prefix is the identifying binding and orgid the further one.
    return execByKey(query, s("delete from yb_jb where left(ybcode,13)=:prefix and orgid=:orgid"),
                     {{s(":prefix"), boundText(prefix)}}, {{s(":orgid"), orgid}});
}

int openFurtherDiseases(db::Query &query, const QString &prefix)
{
    // yb_jb_ext is matched on the whole ybcode and is not filtered by organisation.
    return Idb::instance().Open(query, s("select * from yb_jb_ext where ybcode=:prefix"),
                                {{s(":prefix"), boundText(prefix)}});
}

int removeFurtherDisease(db::Query &query, const QString &prefix, const QString &code)
{
    // The code prefix names the rows; the disease code, which the host may hold blank,
    // narrows them to one.
    return execByKey(query, s("delete from yb_jb_ext where ybcode=:prefix and aka120=:code"),
                     {.identifying = {{s(":prefix"), boundText(prefix)}},
                      .further = {{s(":code"), boundText(code)}}});
}

int removeAllLinks(db::Query &query)
{
    Idb &db = Idb::instance();
    // Both tables are emptied for every organisation. The && stops at the first failure and hands
    // false to InTransaction.
    return db.InTransaction(query, [&] {
        return db.Exec(query, s("delete from yb_jb")) == 0
               && db.Exec(query, s("delete from yb_jb_ext")) == 0;
    });
}

int removeEndedLinks(db::Query &query)
{
    // A disease has ended once its end time has come.
    const QString ended
        = sqlServer() ? s("delete from yb_jb where aka120 in(select [疾病编码] from ka06_new where "
                          "[终止时间]<=getdate() or [有效标志]='0')")
                      : s("delete from yb_jb where aka120 in(select `疾病编码` from ka06_new where "
                          "`终止时间`<=now() or `有效标志`='0')");
    const QString gone
        = sqlServer() ? s("delete from yb_jb where aka120 not in(select [疾病编码] from ka06_new)")
                      : s("delete from yb_jb where aka120 not in(select `疾病编码` from ka06_new)");
    const QString goneFurther
        = sqlServer()
              ? s("delete from yb_jb_ext where aka120 not in(select [疾病编码] from ka06_new)")
              : s("delete from yb_jb_ext where aka120 not in(select `疾病编码` from ka06_new)");
    Idb &db = Idb::instance();
    int result = 0;
    // A failure sets the result to -1, but the loop goes on, so the deletes of gone codes still
    // run after a failed first delete.
    for (const QString &sql : {ended, gone, goneFurther})
        if (db.Exec(query, sql) != 0)
            result = -1;
    return result;
}

} // namespace htsys::stores
