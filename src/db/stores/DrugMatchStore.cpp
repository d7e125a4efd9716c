/*
 * Builds the statements of the drug matching screen: it lists goods against YB_MATECODE, gives
 * catalogue and self-pay ratio statements, code lists and positions, and saves or deletes a match.
 * Members that run statements use the store's query and return Idb's status. catalogueStatement
 * and selfPayRatioStatement only return text for the caller to open. dbKind, mapped through
 * dialectOfKind, picks the procedure-call form and the casts.
 */
#include "stores/DrugMatchStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

int DrugMatchStore::openOwnGoods(const OwnGoodsFilter &f)
{
    QString sql = s("select a.*,b.ybcode,b.sflb,b.ypdj,b.zwmc,b.ewmc,b.ypjx,b.zfbl,b.sypc,"
                    "b.syff,b.mcyl,b.unitRate,b.minJL,b.MinUnit from view_matecode a"
                    " left join YB_MATECODE b on b.gid=a.gid where a.is_yp=0");
    // Unmatched goods are those with no YB_MATECODE row. only000 and onePercent narrow matched
    // goods only, and have no effect otherwise.
    if (!f.matched) {
        sql += s(" and a.gid not in(select gid from YB_MATECODE)");
    } else {
        // only000 keeps matches whose insurance code ends in 000.
        sql += f.only000
                   ? s(" and a.gid in(select gid from YB_MATECODE where right(ybcode,3)='000')")
                   : s(" and a.gid in(select gid from YB_MATECODE)");
        // onePercent keeps codes that the self-pay ratio table lists with a ratio of 0.01.
        if (f.onePercent)
            sql += s(" and b.ybcode in(select distinct 项目代码 from 药品自理比例KA54"
                     " where 自理比例=0.01)");
    }
    // The stock filter applies to both the matched and the unmatched lists.
    if (f.inStock)
        sql += s(" and a.amount>0");
    return Idb::instance().Open(query, sql);
}

QString DrugMatchStore::catalogueStatement(int level) const
{
    // Levels 0 to 2 give fixed statements; any other level gives an empty string.
    switch (level) {
    case 0:
        return s("select * from 药品目录KA02 where 药品编码 not like '%b%' and rtrim(剂型) not "
                 "in('注射剂','注射液') and (right(药品编码,3)<>'000' or left(药品编码,1)='y')");
    case 1:
        return s("select * from 药品目录KA02 where right(药品编码,3)<>'000' or "
                 "left(药品编码,1)='y'");
    case 2:
        return s("select * from 药品目录KA02 where 药品编码 not like '%b%' and "
                 "right(药品编码,3)<>'000' or left(药品编码,1)='y'");
    default:
        return {};
    }
}

QString DrugMatchStore::selfPayRatioStatement(const QString &code) const
{
    // Orders by ratio type as a number, cast as signed by default, converted to int on SQL Server,
    // and cast as integer on SQLite. The code goes in as text quoted for the dialect, not as a
    // binding.
    const Dialect dialect = dialectOfKind(dbKind);
    QString order = s("cast(比例类型 as signed)");
    if (dialect == Dialect::SqlServer)
        order = s("convert(int,比例类型)");
    else if (dialect == Dialect::Sqlite)
        order = s("cast(比例类型 as integer)");
    return s("select * from 药品自理比例KA54 where 项目代码=") + quote(code, dialect)
           + s(" order by ") + order;
}

int DrugMatchStore::openCodes(const QString &type)
{
    QString sql = s("select dmlb,dmsb,dmmc from yb_dmzd where dmlb=:type and dmsb<>'#'");
    // For AKA063 only the codes 11, 12 and 13 are listed; rows whose dmsb is '#' are left out for
    // every type.
    if (type == QLatin1String("AKA063"))
        sql += s(" and dmsb in('11','12','13')");
    return Idb::instance().Open(query, sql + s(" order by dmsb"),
                                {{s(":type"), stores::boundText(type)}});
}

int DrugMatchStore::openPositions(int state)
{
    return Idb::instance().Open(
        query, s("select id,cname from tc_position where state=:state order by id"),
        {{s(":state"), state}});
}

int DrugMatchStore::saveMatch(const DrugMatch &m)
{
    // The first and seventh arguments are literals; the others are bound by name.
    const QString args = s("0,:gid,:ybcode,:zwmc,:sflb,:ypdj,'1',:cname,:sypc,:syff,:mcyl,"
                           ":unitRate,:minJL,:MinUnit");
    const QString sql = dialectOfKind(dbKind) == Dialect::SqlServer
                            ? s("exec save_yb_matecode2 ") + args
                            : s("call save_yb_matecode2(") + args + s(")");
    // A blank or all-space ypdj is sent as "1".
    const QString ypdj = m.ypdj.trimmed().isEmpty() ? s("1") : m.ypdj;
    return Idb::instance().Open(query, sql,
                                {{s(":gid"), stores::boundText(m.gid)},
                                 {s(":ybcode"), stores::boundText(m.ybcode)},
                                 {s(":zwmc"), stores::boundText(m.zwmc)},
                                 {s(":sflb"), stores::boundText(m.sflb)},
                                 {s(":ypdj"), stores::boundText(ypdj)},
                                 {s(":cname"), stores::boundText(m.cname)},
                                 {s(":sypc"), stores::boundText(m.sypc)},
                                 {s(":syff"), stores::boundText(m.syff)},
                                 {s(":mcyl"), stores::boundText(m.mcyl)},
                                 {s(":unitRate"), stores::boundText(m.unitRate)},
                                 {s(":minJL"), stores::boundText(m.minJL)},
                                 {s(":MinUnit"), stores::boundText(m.MinUnit)}});
}

int DrugMatchStore::codeColumnLength()
{
    // Only MySQL is asked. Other kinds, a failed read or no row all give 0.
    if (dialectOfKind(dbKind) != Dialect::MySql)
        return 0;
    if (Idb::instance().Open(query,
                             s("select character_maximum_length n from information_schema.columns "
                               "where table_schema=database() and lower(table_name)='yb_matecode' "
                               "and lower(column_name)='ybcode'"))
            != 0
        || query.isEmpty())
        return 0;
    query.first();
    // The length is read through the alias n given in the statement.
    return query.field(s("n")).asInteger();
}

int DrugMatchStore::deleteMatch(const QString &gid)
{
    // Removes every YB_MATECODE row of the goods, with gid bound as text.
    return stores::execByKey(query, s("delete from YB_MATECODE where gid=:gid"),
                             {{s(":gid"), stores::boundText(gid)}});
}

} // namespace htsys::db
