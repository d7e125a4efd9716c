/*
 * Runs the host-sale lookups on the query given at construction, so each call replaces what that
 * query held before. openBatchLines leaves its rows on the query, while the other two report
 * through out parameters. Those parameters are reset first, so a failed or empty read leaves found
 * false and num empty.
 */
#include "stores/SaleVoiceStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

using stores::boundText;

int SaleVoiceStore::findSale(const QString &jylsh, bool &found, QString &num)
{
    found = false;
    num.clear();
    if (Idb::instance().Open(query, QStringLiteral("select * from td_sale_head where JYLSH=:jylsh"),
                             {{QStringLiteral(":jylsh"), boundText(jylsh)}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    // When several heads carry the serial number, only the first row's num is taken.
    query.first();
    found = true;
    num = query.field(QStringLiteral("num")).asString();
    return 0;
}

int SaleVoiceStore::hasLinesOfSaleNumber(const QString &num, bool &found)
{
    found = false;
    if (Idb::instance().Open(query,
                             QStringLiteral("select * from td_sale_voice where num=:num limit 1"),
                             {{QStringLiteral(":num"), boundText(num)}})
        != 0)
        return -1;
    // Only the existence of a line matters here, which is why the statement stops at one row.
    found = !query.isEmpty();
    return 0;
}

int SaleVoiceStore::openBatchLines(const QString &jylsh)
{
    return Idb::instance().Open(
        query,
        QStringLiteral("select a.itemid,a.amount,b.goodsno,b.comname,b.unit,a.batch_no"
                       " from td_sale_voice a inner join tr_matecode b on b.gid=a.gid"
                       " inner join td_sale_head c on c.id=a.id where c.jylsh=:jylsh"),
        {{QStringLiteral(":jylsh"), boundText(jylsh)}});
}

} // namespace htsys::db
