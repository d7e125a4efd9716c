#include "stores/ChronicListStores.h"

#include "DbSession.h"
#include "Idb.h"
#include "TextRoutines.h"
#include "stores/BoundText.h"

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

const char *const ChangeColumns[]
    = {"hilist_code", "fl", "ybmc", "ybjx", "bz",   "zbid", "zbmc", "spm",  "jx",
       "gg",          "dw", "zhb",  "bzcz", "sccs", "zfbz", "bg",   "bgyy", "yplx"};
const int ChangeWidth = 18;
const int ChangeBatch = 500;

} // namespace

// ---- chronic and special diseases ----

int openChronicDiseaseList(db::Query &query, const QString &category)
{
    return Idb::instance().Open(query, s("select * from icd10_mtb where LB=:lb"),
                                {{s(":lb"), boundText(category)}});
}

int importChronicDiseases(db::Query &query, const QList<QStringList> &rows)
{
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
    return Idb::instance().Exec(query, s("delete from icd10_mtb where lb=:lb"),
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
    default:
        return QString();
    }
}

QString chronicDrugTableDdl(db::Dialect dialect)
{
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
    const bool present = !query.isEmpty();
    query.close();
    return present ? 0 : db.Exec(query, chronicDrugTableDdl(dialect));
}

int importChronicDrugs(db::Query &query, const QList<QStringList> &rows)
{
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
    QString sql = s("select a.*,b.*,c.*,f.manu_name,e.amount xsamount,g.hilist_pric_uplmt_amt zfbz "
                    "from (select uid,gid,sum(amount) amount from tr_matedepobatch where uid=:uid "
                    "group by gid,uid) a inner join tr_matecode b on b.gid=a.gid inner join "
                    "qtk.yb_mxbypml c on c.`目录编码`=b.ybcode ");
    db::Bindings values{{s(":uid"), uid}};
    if (!scheme.isEmpty()) {
        sql += s(" and c.`险种`=:scheme ");
        values.append({s(":scheme"), boundText(scheme)});
    }
    sql += s(" left join (select a.gid,sum(a.amount) amount from td_sale_voice a,td_sale_head b "
             "where a.id=b.id and b.oper_date between '2022-01-01' and '2022-12-31' group by "
             "a.gid) e on e.gid=b.gid left join qv_manufacturers f on f.mid=b.prod_uid left join "
             "yb_ybml g on g.hilist_code=b.ybcode where (ifnull(a.amount,0)>0 or "
             "ifnull(e.amount,0)>0)");
    return Idb::instance().Open(query, sql, values);
}

// ---- the recent catalogue changes ----

QStringList catalogueChangeColumns()
{
    QStringList columns;
    for (const char *c : ChangeColumns)
        columns << QString::fromLatin1(c);
    return columns;
}

QList<QVector<QVariant>> catalogueChangeRows(const QStringList &lines)
{
    QList<QVector<QVariant>> rows;
    for (int i = 1; i < lines.size(); ++i) {
        QStringList fields = SplitString(lines.at(i), s("\t"));
        if (fields.value(0).trimmed().isEmpty())
            continue;
        while (fields.size() < ChangeWidth)
            fields << QString();
        QVector<QVariant> row;
        for (int c = 0; c < ChangeWidth; ++c) {
            const QString &f = fields.at(c);
            if (c == 4 || f == QLatin1String("null"))
                row << QVariant();
            else
                row << QVariant(f);
        }
        rows << row;
    }
    return rows;
}

int replaceCatalogueChanges(db::Query &query, const QList<QVector<QVariant>> &rows)
{
    Idb &db = Idb::instance();
    if (!TableExists(s("chageprice"), s("IsUserTable"))) {
        const QString ddl
            = sqlServer()
                  ? s("create table chageprice([hilist_code][varchar](50) not null primary key,"
                      "[fl][varchar](10),[ybmc][varchar](300),[ybjx][varchar](50),[bz][varchar]"
                      "(100),[zbid][varchar](50),[zbmc][varchar](300),[spm][varchar](200),[jx]"
                      "[varchar](200),[gg][varchar](200),[dw][varchar](30),[zhb][varchar](10),"
                      "[bzcz][varchar](100),[sccs][varchar](200),[zfbz][varchar](12),[bg]"
                      "[varchar](50),[bgyy][varchar](100),[yplx][varchar](100))")
                  : s("create table chageprice(hilist_code varchar(50) not null,fl varchar(10),"
                      "ybmc varchar(300),ybjx varchar(50),bz varchar(100),zbid varchar(50),zbmc "
                      "varchar(300),spm varchar(200),jx varchar(200),gg varchar(200),dw "
                      "varchar(30),zhb varchar(10),bzcz varchar(100),sccs varchar(200),zfbz "
                      "varchar(12),bg varchar(50),bgyy varchar(100),yplx varchar(100),primary "
                      "key(hilist_code)) ENGINE=innodb");
        if (db.Exec(query, ddl) != 0)
            return -1;
    }
    const QString head = s("insert into chageprice(")
                         + catalogueChangeColumns().join(QLatin1Char(',')) + s(")values");
    // The old list goes only when the new one is stored.
    return db.InTransaction(query, [&] {
        if (db.Exec(query, s("delete from chageprice")) != 0)
            return false;
        for (int first = 0; first < rows.size(); first += ChangeBatch) {
            QStringList groups;
            db::Bindings values;
            for (int r = first; r < qMin(first + ChangeBatch, int(rows.size())); ++r) {
                QStringList marks;
                for (int c = 0; c < ChangeWidth; ++c) {
                    const QString name = s(":v%1_%2").arg(r - first).arg(c);
                    marks << name;
                    values.append({name, rows.at(r).value(c)});
                }
                groups << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            }
            if (db.Exec(query,
                        head + groups.join(QLatin1Char(','))
                            + s(" on duplicate key update bz=values(bz)"),
                        values)
                != 0)
                return false;
        }
        return true;
    });
}

int openCatalogueChanges(db::Query &query)
{
    return Idb::instance().Open(
        query, s("select a.*,b.ybcode,b.comname,b.spec,b.quoteprice from "
                 "chageprice a left join tr_matecode b on b.ybcode=a.hilist_code "));
}

int stopCatalogueItem(db::Query &query, const QString &code)
{
    return Idb::instance().Exec(query,
                                sqlServer()
                                    ? s("update yb_ybml set vali_flag='0',editdate=getdate(),"
                                        "hilist_pric_uplmt_amt=0 where hilist_code=:code")
                                    : s("update yb_ybml set vali_flag='0',editdate=now(),"
                                        "`hilist_pric_uplmt_amt`=0 where hilist_code=:code"),
                                {{s(":code"), boundText(code)}});
}

} // namespace htsys::stores
