/*
 * Builds the business analysis statements and opens them through Idb. openPeriod and openFigures
 * run a batch whose first statement selects the bound values into session variables (@startdate,
 * @enddate, @mdid, @mzlx), which the next statement reads, so both statements must run in the same
 * session. areaCondition and areaValue together give the clearing-area clause and its :area value,
 * which openFigures and openClassShares add only when the clause is not empty. Binding through
 * boundText makes an empty visit kind '' rather than SQL null, so Figures' test @mzlx='' holds.
 */
#include "stores/BusinessAnalysisStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;

namespace {

// The statement texts hold Chinese column aliases and are read as UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The figures of one period; "%1" the range condition.
const char *const Figures
    = "select count(distinct certno,date_format(jsrq2,'%Y%m%d')) as 人次数,"
      "count(distinct certno) as 人头数,sum(ylfze) 医疗费总额,sum(lzylf) 列支医疗,"
      "sum(zlje) 自理金额,sum(zfje) 自费金额 ,sum(bnzhzf) 本年支付总额,sum(lnzhzf) 历年支付总额,"
      "sum(tcjj) 统筹支付,sum(cvlserv_pay) 公务员补助支付 "
      ",sum(lzylf)/count(distinct certno,date_format(jsrq2,'%Y%m%d')) as 次均列支 "
      ",count(distinct certno,date_format(jsrq2,'%Y%m%d'))/count(distinct certno) as 人次人头比 "
      ",sum(lzylf)/count(distinct certno) as 人均列支 "
      ",sum(case when ylfze <0 then 0 when ylfze<:smallBill then 1 ELSE 0 END) AS 小单数 "
      // Removed settlements are marked -1 (some rows of older hosts carry 1): neither counts.
      "from yb_mzjs_gjpt where ifnull(tfbz,0)<>1 and ifnull(czbz,0) not in (1,-1) "
      "and (jsrq2 between %1) and (uid=@mdid or @mdid=0) and (clr_type=@mzlx or @mzlx='') ";

// The drug class comes from ybcode's first letter: Z, X and T each name a class, and any other
// letter or an empty code gives 其它. The same text is both selected and grouped by.
const char *const DrugClass = "case left(ybcode,1) when 'Z' then '中成药' when 'X' then '西药'"
                              " when 'T' then '中草药' else '其它' end";

} // namespace

// For example, type "1" gives " and left(b.clr_optins,4)=:area " with prefix "b.". Type "3"
// compares only the first two characters, with <>. Any other type gives an empty text, and callers
// then bind no :area.
QString BusinessAnalysisStore::areaCondition(const QString &type, const QString &prefix)
{
    if (type == QLatin1String("1") || type == QLatin1String("2"))
        return s(" and left(%1clr_optins,4)=:area ").arg(prefix);
    if (type == QLatin1String("3"))
        return s(" and left(%1clr_optins,2) <> :area ").arg(prefix);
    return QString();
}

// For poolingArea "330102", type "1" gives "3301" and type "3" gives "33". Type "2" ignores the
// pooling area.
QString BusinessAnalysisStore::areaValue(const QString &type, const QString &poolingArea)
{
    if (type == QLatin1String("1"))
        return poolingArea.left(4);
    if (type == QLatin1String("2"))
        return s("3399");
    if (type == QLatin1String("3"))
        return poolingArea.left(2);
    return QString();
}

int BusinessAnalysisStore::openUnits(int orgid)
{
    return Idb::instance().Open(query,
                                s("select uid,uname from tr_unit where state=1 and orgid=:orgid"),
                                {{s(":orgid"), QVariant(orgid)}});
}

int BusinessAnalysisStore::openPeriod(const QString &from, const QString &to)
{
    // Both dates are cast to datetime once. d3 and d4 are the same bounds moved back twelve
    // months.
    return Idb::instance().OpenBatch(
        query,
        s("select cast(:from as datetime),cast(:to as datetime) into @startdate,@enddate; "
          "select @startdate as d1,@enddate as d2,DATE_ADD(@startdate,INTERVAL -12 MONTH) as d3,"
          " DATE_ADD(@enddate,INTERVAL -12 MONTH)as d4;"),
        {{s(":from"), boundText(from)}, {s(":to"), boundText(to)}});
}

int BusinessAnalysisStore::openFigures(const BusinessAnalysisFilter &f, bool yearBefore)
{
    // The range fills Figures' %1. The year before is computed in SQL from the same session
    // variables, so both calls share one period.
    const QString range = yearBefore ? s("DATE_ADD(@startdate,INTERVAL -12 MONTH) and "
                                         "DATE_ADD(@enddate,INTERVAL -12 MONTH)")
                                     : s("@startdate and @enddate");
    // :unit is bound as an integer: 0 makes Figures' test @mdid=0 true for every unit.
    Bindings values{{s(":from"), boundText(f.from)},
                    {s(":to"), boundText(f.to)},
                    {s(":unit"), QVariant(f.unit)},
                    {s(":visitKind"), boundText(f.visitKind)},
                    {s(":smallBill"), boundText(f.smallBill)}};
    // Figures reads a single table, so the area column takes no prefix. The clause is appended
    // after Figures' where conditions.
    const QString area = areaCondition(f.insuranceType, QString());
    if (!area.isEmpty())
        values << std::pair{s(":area"), boundText(areaValue(f.insuranceType, f.poolingArea))};
    // arg replaces only %1. Figures' date_format markers %Y, %m and %d are not arg markers and
    // reach the server unchanged.
    return Idb::instance().OpenBatch(
        query,
        s("select cast(:from as datetime),cast(:to as datetime),:unit,:visitKind"
          " into @startdate,@enddate,@mdid,@mzlx; ")
            + s(Figures).arg(range) + area,
        values);
}

int BusinessAnalysisStore::openClassShares(const BusinessAnalysisFilter &f)
{
    Bindings values{{s(":from"), boundText(f.from)}, {s(":to"), boundText(f.to)}};
    QString sql = s("select sum(je) as 总金额,sum(case zlbl when 1 then 0 else"
                    " (a.je-ifnull(a.cxjgrzf,0))*(1.0-a.zlbl) end) as 列支费, %1 as 类别 "
                    " from kc22_new a inner join yb_mzjs_gjpt b on b.yylsh=a.yylsh  where 1=1 ")
                      .arg(s(DrugClass));
    // Here unit 0 adds no clause at all, whereas Figures compares the unit in SQL.
    if (f.unit != 0) {
        sql += s("and b.uid=:unit");
        values << std::pair{s(":unit"), QVariant(f.unit)};
    }
    const QString area = areaCondition(f.insuranceType, s("b."));
    if (!area.isEmpty()) {
        sql += area;
        values << std::pair{s(":area"), boundText(areaValue(f.insuranceType, f.poolingArea))};
    }
    sql += s(" and b.jsrq2 between :from and :to  group by %1;").arg(s(DrugClass));
    return Idb::instance().Open(query, sql, values);
}

} // namespace htsys::db
