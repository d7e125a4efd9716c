/*
 * Builds the statements of the statistics screens from a filter and opens them through Idb on the
 * store's query. Each statement starts from a fixed base, adds one condition with its bound values
 * per non-empty filter field, then appends grouping, order and an optional limit. Typed text is
 * always bound, never spliced in. Searches become contains-patterns followed by LikeEscape, so
 * wildcard characters in the text match themselves.
 */
#include "stores/SalesStatisticsStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;
using stores::containsPattern;
using stores::LikeEscape;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

int SalesStatisticsStore::openStatistics(const SalesStatisticsFilter &f)
{
    // The period is bound as text and compared with between, so both end dates are included.
    Bindings values{{s(":from"), boundText(f.from)}, {s(":to"), boundText(f.to)}};
    // The goods are matched by their id as text; "c.gid=a.gid", which that match implies, lets
    // the server find each line's goods by its key instead of pairing every goods with every
    // settlement of the period (a year of a pharmacy then took hours).
    QString sql = s("select a.YBCODE,c.comname,a.YPDJ,a.sflb,a.jx,sum(a.kfsl) as kfsl,"
                    "sum(a.JE) as je,c.goodsno,c.is_otc from kc22_new a,yb_mzjs_gjpt b,"
                    "tr_matecode c where a.YYLSH=b.YYLSH and a.gid=cast(c.gid as char(20))"
                    " and c.gid=a.gid and (b.jsrq2 between :from and :to)");
    if (!f.goods.isEmpty()) {
        // The goods text matches the goods number exactly, or appears anywhere in the spelling
        // code or the common name; the one named :goodsPattern binding serves both likes.
        sql += s(" and (c.goodsno=:goods or c.spelcode like :goodsPattern%1"
                 " or c.comname like :goodsPattern%1)")
                   .arg(LikeEscape);
        values << std::pair{s(":goods"), boundText(f.goods)}
               << std::pair{s(":goodsPattern"), boundText(containsPattern(f.goods))};
    }
    if (!f.drugClass.isEmpty()) {
        sql += s(" and c.is_otc=:drugClass");
        // A class that is not a number converts to 0 and is compared as such.
        values << std::pair{s(":drugClass"), QVariant(f.drugClass.toInt())};
    }
    if (!f.grade.isEmpty()) {
        sql += s(" and a.YPDJ=:grade");
        values << std::pair{s(":grade"), boundText(f.grade)};
    }
    if (!f.chargeClass.isEmpty()) {
        sql += s(" and a.SFLB=:chargeClass");
        values << std::pair{s(":chargeClass"), boundText(f.chargeClass)};
    }
    if (!f.customer.isEmpty()) {
        // The customer matches either by a contains-pattern on the insured person's name, resolved
        // to person numbers through the subquery, or exactly by person number.
        sql += s(" and (b.GRBH in(select psn_no from yb_prn_baseinfo where psn_name like"
                 " :customerPattern%1) or b.grbh=:customer)")
                   .arg(LikeEscape);
        values << std::pair{s(":customerPattern"), boundText(containsPattern(f.customer))}
               << std::pair{s(":customer"), boundText(f.customer)};
    }
    // The having clause drops groups whose quantities cancel out, for example lines of 2 and -2.
    sql += s(" and b.orgid=:orgid and b.uid=:uid group by a.YBCODE,c.comname,a.YPDJ,a.SFLB,"
             "a.JX,c.goodsno,c.is_otc having sum(a.KFSL)<>0");
    values << std::pair{s(":orgid"), QVariant(f.orgid)} << std::pair{s(":uid"), QVariant(f.uid)};
    // Ordering by amount needs both ranking and byAmount; every other combination orders by
    // quantity.
    sql += f.ranking && f.byAmount ? s(" order by sum(a.JE) desc")
                                   : s(" order by sum(a.KFSL) desc");
    if (f.ranking) {
        sql += s(" limit 0,:limit");
        // A negative limit is clamped to 0, so -5 gives "limit 0,0" and no rows.
        values << std::pair{s(":limit"), QVariant(qMax(0, f.limit))};
    }
    return Idb::instance().Open(query, sql, values);
}

int SalesStatisticsStore::openSalesDetail(const QString &from, const QString &to,
                                          const QString &search)
{
    Bindings values{{s(":from"), boundText(from)}, {s(":to"), boundText(to)}};
    // The left join keeps settlement lines whose person is not in yb_prn_baseinfo, with that
    // table's columns null; "jslsh is not null" keeps only settled rows.
    QString sql = s("select a.*,b.*,c.*,d.goodsno from kc22_new a"
                    " inner join yb_mzjs_gjpt b on b.yylsh=a.yylsh"
                    " left join yb_prn_baseinfo c on c.certno=b.certno"
                    " inner join tr_matecode d on d.gid=a.gid"
                    " where b.jslsh is not null and (b.jsrq2 between :from and :to)");
    if (!search.isEmpty()) {
        // One search text is tried against every field: exact matches through :text and
        // contains-matches through :pattern.
        sql += s(" and (a.comname like :pattern%1 or d.goodsno=:text or d.spelcode like"
                 " :pattern%1 or a.ybcode=:text or c.certno=:text or c.psn_name like :pattern%1"
                 " or c.psn_no=:text)")
                   .arg(LikeEscape);
        values << std::pair{s(":pattern"), boundText(containsPattern(search))}
               << std::pair{s(":text"), boundText(search)};
    }
    sql += s(" order by b.jsrq2");
    return Idb::instance().Open(query, sql, values);
}

int SalesStatisticsStore::openDosageForms()
{
    return Idb::instance().Open(query, s("select * from yb_dmzd_new where DMLB='0008'"));
}

int SalesStatisticsStore::openInsuredPersons(const InsuredPersonFilter &f)
{
    Bindings values;
    // s_cardNo is always an empty column; ifnull makes a missing ylfze count as 0 in the total the
    // rows are ordered by.
    QString sql = s("select a.psn_no as s_pserial,'' as s_cardNo,a.psn_name as s_name,"
                    "a.certno as s_pid,a.emp_name as s_unitname,a.card_sn as w_cardno,"
                    "sum(c.xjzf) as xfjf,sum(ifnull(c.ylfze,0)) as ylfze"
                    " from yb_prn_baseinfo a,yb_mzjs_gjpt c where a.certno=c.certno");
    if (!f.name.isEmpty()) {
        sql += s(" and (a.psn_name like :name") + LikeEscape + QLatin1Char(')');
        values << std::pair{s(":name"), boundText(containsPattern(f.name))};
    }
    // Without ranking there is no date range and no limit, so totals cover every settlement of the
    // organisation and unit.
    if (f.ranking) {
        sql += s(" and (c.jsrq2 between :from and :to)");
        values << std::pair{s(":from"), boundText(f.from)} << std::pair{s(":to"), boundText(f.to)};
    }
    sql += s(" and c.orgid=:orgid and c.uid=:uid group by a.psn_no,a.psn_name,a.certno,"
             "a.emp_name,a.card_sn order by sum(ifnull(c.ylfze,0)) desc");
    values << std::pair{s(":orgid"), QVariant(f.orgid)} << std::pair{s(":uid"), QVariant(f.uid)};
    if (f.ranking) {
        sql += s(" limit 0,:limit");
        // As in openStatistics, a negative limit becomes 0 and returns no rows.
        values << std::pair{s(":limit"), QVariant(qMax(0, f.limit))};
    }
    return Idb::instance().Open(query, sql, values);
}

} // namespace htsys::db
