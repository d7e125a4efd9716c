/*
 * Implements the running-number draw. makeNum hands out one function-local static generator,
 * nextRunningNumber turns a counter's text into the next padded number, and make_num::NextNumber
 * reads and rewrites the counter row inside one Idb transaction. The locking select must come
 * before the replace so that the read and the write happen under the same row lock.
 */
#include "stores/RunningNumberStore.h"

#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys {

make_num &makeNum()
{
    static make_num generator;
    return generator;
}

QString nextRunningNumber(const QString &current)
{
    bool ok = false;
    // Empty or non-numeric text counts as 0, so a missing counter gives "000001"; the width of 6
    // is a minimum, so "999999" gives "1000000".
    qlonglong number = current.trimmed().toLongLong(&ok);
    if (!ok)
        number = 0;
    return QStringLiteral("%1").arg(number + 1, 6, 10, QLatin1Char('0'));
}

int make_num::NextNumber(db::Query &query)
{
    Idb &db = Idb::instance();
    const db::Bindings key{{QStringLiteral(":orgid"), orgid},
                           {QStringLiteral(":type"), stores::boundText(type)}};
    QString next;
    const int result = db.InTransaction(query, [&] {
        // The counter row stays locked until the new number is written.
        if (db.Open(query,
                    QStringLiteral("select num from qv_djh where orgid=:orgid and uid=0 and "
                                   "crdate='1900-01-01' and `type`=:type for update"),
                    key)
            != 0)
            return false;
        // With no counter row yet the draw starts from empty text, and the replace below creates
        // the row.
        next = nextRunningNumber(query.isEmpty() ? QString()
                                                 : query.field(QStringLiteral("num")).asString());
        // The same query runs the write, so the read's result is closed first.
        query.close();
        db::Bindings values = key;
        values.append({QStringLiteral(":num"), next});
        return db.Exec(query,
                       QStringLiteral("replace into `qv_djh`(orgid,`uid`,`crdate`,`type`,`num`)"
                                      "values(:orgid,0,'1900-01-01',:type,:num)"),
                       values)
               == 0;
    });
    // lastNum is cleared on failure so that a number from an earlier draw is not taken for this
    // one.
    lastNum = result == 0 ? next : QString();
    return result;
}

} // namespace htsys
