/*
 * Free functions over icd10_mtb, qtk.yb_mxbypml, chageprice and yb_ybml, each run through Idb on
 * the caller's query. Both imports bind every row into one multi-row insert, using boundRows. Both
 * add "on duplicate key update", so a key that exists takes the new values. The drug table is
 * created by ensureChronicDrugTable, which works only for the dialects that have a check
 * statement. s() reads literals as UTF-8, so the non-ASCII column names reach the database intact.
 */
#include "stores/ChronicListStores.h"

#include "DbSession.h"
#include "Idb.h"
#include "TextRoutines.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

// "(:a0,:b0),(:a1,:b1)..." for the rows and their values bound as texts.
QString boundRows(const QList<QStringList> &rows, int width, db::Bindings &values)
{
    // Example: two rows of width 2 give "(:v0_0,:v0_1),(:v1_0,:v1_1)", and four values are
    // appended in that order. A short row's missing cells bind empty strings from
    // QStringList::value, and cells beyond the width are ignored.
    QStringList groups;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList marks;
        for (int c = 0; c < width; ++c) {
            const QString name = s(":v%1_%2").arg(r).arg(c);
            marks << name;
            values.append({name, boundText(rows.at(r).value(c))});
        }
        groups << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return groups.join(QLatin1Char(','));
}

} // namespace

// ---- chronic and special diseases ----

int openChronicDiseaseList(db::Query &query, const QString &category)
{
    return Idb::instance().Open(query, s("select * from icd10_mtb where LB=:lb"),
                                {{s(":lb"), boundText(category)}});
}

int importChronicDiseases(db::Query &query, const QList<QStringList> &rows)
{
    // No rows means no statement. Zero groups would leave nothing after "values".
    if (rows.isEmpty())
        return 0;
    db::Bindings values;
    const QString groups = boundRows(rows, 6, values);
    return Idb::instance().Exec(query,
                                s("insert into icd10_mtb(lb,icd10,icd10_name,mbbm,mbmc,mbmc_bd) "
                                  "values")
                                    + groups
                                    + s(" on duplicate key update mbbm=values(mbbm),"
                                        "mbmc=values(mbmc),mbmc_bd=values(mbmc_bd)"),
                                values);
}

int deleteChronicDiseases(db::Query &query, const QString &category)
{
    // Removes every row of the category, through execByKey.
    return execByKey(query, s("delete from icd10_mtb where lb=:lb"),
                     {{s(":lb"), boundText(category)}});
}

// ---- the chronic-disease drug catalogue ----

QString chronicDrugTableCheck(db::Dialect dialect)
{
    switch (dialect) {
    case db::Dialect::MySql:
        return s("select 1 from information_schema.tables where table_schema='qtk' and "
                 "table_name ='yb_mxbypml'");
    case db::Dialect::SqlServer:
        return s("select 1 from qtk.dbo.sysobjects where name='yb_mxbypml'");
    // Other dialects get an empty check. ensureChronicDrugTable then returns 0 without creating
    // anything.
    default:
        return QString();
    }
}

QString chronicDrugTableDdl(db::Dialect dialect)
{
    // SQL Server needs dbo and bracketed names; the other form uses backticks. Both key on the
    // first two columns.
    if (dialect == db::Dialect::SqlServer)
        return s("create table qtk.dbo.yb_mxbypml([目录编码] varchar(50) not null,[险种] "
                 "varchar(60) not null,[医保目录名称] varchar(200),[目录类别] varchar(50),primary "
                 "key([目录编码],[险种]))");
    return s(
        "create table qtk.yb_mxbypml(`目录编码` varchar(50) not null,`险种` varchar(60) not "
        "null,`医保目录名称` varchar(200),`目录类别` varchar(50),primary key(`目录编码`,`险种`))");
}

int ensureChronicDrugTable(db::Query &query)
{
    const db::Dialect dialect = currentDialect();
    const QString check = chronicDrugTableCheck(dialect);
    if (check.isEmpty())
        return 0;
    Idb &db = Idb::instance();
    if (db.Open(query, check) != 0)
        return -1;
    // The table counts as present when the check returns any row. The query is closed before the
    // DDL reuses it.
    const bool present = !query.isEmpty();
    query.close();
    return present ? 0 : db.Exec(query, chronicDrugTableDdl(dialect));
}

int importChronicDrugs(db::Query &query, const QList<QStringList> &rows)
{
    // An empty batch returns 0 without a statement, as in importChronicDiseases.
    if (rows.isEmpty())
        return 0;
    db::Bindings values;
    const QString groups = boundRows(rows, 4, values);
    return Idb::instance().Exec(query,
                                s("insert into qtk.yb_mxbypml(`目录编码`,`险种`,`医保目录名称`,"
                                  "`目录类别`)values")
                                    + groups
                                    + s(" on duplicate key update "
                                        "`医保目录名称`=values(`医保目录名称`)"),
                                values);
}

int openChronicDrugReport(db::Query &query, int uid, const QString &scheme)
{
    // Subquery a sums the unit's stock per gid. Goods are joined to the drug list on ybcode.
    QString sql = s("select a.*,b.*,c.*,f.manu_name,e.amount xsamount,g.hilist_pric_uplmt_amt zfbz "
                    "from (select uid,gid,sum(amount) amount from tr_matedepobatch where uid=:uid "
                    "group by gid,uid) a inner join tr_matecode b on b.gid=a.gid inner join "
                    "qtk.yb_mxbypml c on c.`目录编码`=b.ybcode ");
    db::Bindings values{{s(":uid"), uid}};
    // The scheme condition goes into the inner join's on clause. It must be appended before the
    // left joins that follow.
    if (!scheme.isEmpty()) {
        sql += s(" and c.`险种`=:scheme ");
        values.append({s(":scheme"), boundText(scheme)});
    }
    // The left joins keep goods that have no sales, no maker or no catalogue row. The where clause
    // keeps goods with positive stock or positive sales, counting null as 0.
    sql += s(" left join (select a.gid,sum(a.amount) amount from td_sale_voice a,td_sale_head b "
             "where a.id=b.id and b.oper_date between '2022-01-01' and '2022-12-31' group by "
             "a.gid) e on e.gid=b.gid left join qv_manufacturers f on f.mid=b.prod_uid left join "
             "yb_ybml g on g.hilist_code=b.ybcode where (ifnull(a.amount,0)>0 or "
             "ifnull(e.amount,0)>0)");
    return Idb::instance().Open(query, sql, values);
}

// ---- the recent catalogue changes ----

int openCatalogueChanges(db::Query &query)
{
    // Every change row is kept; the goods columns are null where no goods have the hilist_code.
    return Idb::instance().Open(
        query, s("select a.*,b.ybcode,b.comname,b.spec,b.quoteprice from "
                 "chageprice a left join tr_matecode b on b.ybcode=a.hilist_code "));
}

int stopCatalogueItem(db::Query &query, const QString &code)
{
    // The item is marked invalid, stamped with the current time and given a limit of 0. The
    // dialects differ only in the time function.
    return execByKey(query,
                     sqlServer() ? s("update yb_ybml set vali_flag='0',editdate=getdate(),"
                                     "hilist_pric_uplmt_amt=0 where hilist_code=:code")
                                 : s("update yb_ybml set vali_flag='0',editdate=now(),"
                                     "`hilist_pric_uplmt_amt`=0 where hilist_code=:code"),
                     {{s(":code"), boundText(code)}});
}

} // namespace htsys::stores
