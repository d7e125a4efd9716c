/*
 * Builds the two reconciliation statements in their MySQL or SQL Server form and opens them
 * through Idb on the caller's query, leaving the rows there. The statement builders are static, so
 * each dialect's text can be produced without a session; the open calls pick the current dialect.
 */
#include "stores/ProvincialSettlementStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

QString ProvincialSettlementStore::operatorsStatement(Dialect dialect)
{
    // A number of blanks only is no number, as the length without trailing blanks says there.
    return dialect == Dialect::SqlServer
               ? s("select work_no,memo,pname from tr_person where state=1 and len(memo)>0")
               : s("select work_no,memo,pname from tr_person where state=1"
                   " and length(trim(memo))>0");
}

QString ProvincialSettlementStore::sumsStatement(Dialect dialect, bool perDay, bool oneOperator)
{
    const bool sqlServer = dialect == Dialect::SqlServer;
    QString sql;
    // The SQL Server form names the sums with alias=expression; both forms give the columns jsrq,
    // userno, ylfze, zfje, zlje and tcjjzf.
    if (perDay)
        sql = sqlServer ? s("select left(ywzqh,8) as jsrq,userno,ylfze=sum(ylfze),zfje=sum(zfje),"
                            "sum(zlje) as zlje,tcjjzf=sum(tcjjzf) from syb_dz_new")
                        : s("select left(ywzqh,8) as jsrq,userno,sum(ylfze) as ylfze,"
                            "sum(zfje) as zfje,sum(zlje) as zlje,sum(tcjjzf) as tcjjzf"
                            " from syb_dz_new");
    else
        sql = s("select userno,sum(ylfze) as ylfze,sum(zfje) as zfje,sum(zlje) as zlje,"
                "sum(tcjjzf) as tcjjzf from syb_dz_new");
    // The day is the first eight characters of ywzqh, compared as text, so from and to must be
    // yyyyMMdd for text order to follow day order.
    sql += s(" where left(ywzqh,8) between :from and :to");
    if (oneOperator)
        sql += s(" and userno=:userno");
    sql += perDay ? s(" group by userno,left(ywzqh,8)") : s(" group by userno");
    return sql;
}

int ProvincialSettlementStore::openOperators()
{
    return Idb::instance().Open(query, operatorsStatement(currentDialect()));
}

int ProvincialSettlementStore::openSums(const QString &from, const QString &to,
                                        const QString &operatorNo, bool perDay)
{
    Bindings values{{s(":from"), boundText(from)}, {s(":to"), boundText(to)}};
    // The operator is bound only when one is given, which matches the oneOperator flag passed to
    // sumsStatement.
    if (!operatorNo.isEmpty())
        values << std::pair{s(":userno"), boundText(operatorNo)};
    return Idb::instance().Open(
        query, sumsStatement(currentDialect(), perDay, !operatorNo.isEmpty()), values);
}

} // namespace htsys::db
