#include "stores/BranchSummaryStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;

QString BranchSummaryStore::summaryStatement(Dialect dialect)
{
    if (dialect == Dialect::SqlServer)
        // The branch code is cut at a "-" that is always there (num + '-'), so a number
        // without one cannot fail the statement before the condition leaves it out.
        return QStringLiteral(
            "select a.uname,b.* from tr_unit a,(select fddm=substring(num,1,"
            "charindex('-',num+'-')-1),count(*) djs,sum(YLFZE) as ylfze,sum(YBJJZF) as ybjjzf,"
            "sum(XJZF) as xjzf from yb_mzjs_new where len(isnull(zxlsh,''))>0"
            " and charindex('-',num)>0 and JSRQ2 between :from and :to"
            " group by substring(num,1,charindex('-',num+'-')-1)) b where a.unit_no=b.fddm");
    return QStringLiteral(
        "select a.uname,b.* from tr_unit a,(select substring_index(num,'-',1) as fddm,"
        "count(*) djs,sum(YLFZE) as ylfze,sum(YBJJZF) as ybjjzf,sum(XJZF) as xjzf"
        " from yb_mzjs_new where length(trim(ifnull(zxlsh,'')))>0 and locate('-',num)>0"
        " and JSRQ2 between :from and :to group by substring_index(num,'-',1)) b"
        " where a.unit_no=b.fddm");
}

int BranchSummaryStore::openSummary(const QString &from, const QString &to)
{
    return Idb::instance().Open(
        query, summaryStatement(currentDialect()),
        {{QStringLiteral(":from"), boundText(from)}, {QStringLiteral(":to"), boundText(to)}});
}

} // namespace htsys::db
