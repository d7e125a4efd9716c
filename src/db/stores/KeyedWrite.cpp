/*
 * Guards keyed UPDATE and DELETE statements. Each identifying binding is tested with keyMissing.
 * The first missing one stops the statement with a message naming its column and the SQL. Only a
 * fully keyed statement reaches Idb::Exec, with all its bindings.
 */
#include "stores/KeyedWrite.h"

#include "Dialogs.h"
#include "Idb.h"

namespace htsys::stores {

bool keyMissing(const QVariant &key)
{
    return !key.isValid() || key.isNull() || key.toString().trimmed().isEmpty();
}

bool keysPresent(const db::Bindings &keys, const QString &sql)
{
    for (const auto &[name, value] : keys) {
        if (!keyMissing(value))
            continue;
        QString column = name;
        // Bound names carry a leading colon, and the message shows the bare column, so ":visit"
        // reads "visit".
        if (column.startsWith(QLatin1Char(':')))
            column.remove(0, 1);
        ShowApiMessageBox(
            QStringLiteral("关键字%1为空，未修改任何数据：\r\n\r\n%2").arg(column, sql),
            QStringLiteral("错误"), MB_ICONERROR);
        return false;
    }
    return true;
}

int execByKey(db::Query &query, const QString &sql, const RowKey &key, const db::Bindings &values)
{
    if (!keysPresent(key.identifying, sql))
        return -1;
    return Idb::instance().Exec(query, sql, values + key.identifying + key.further);
}

int execByKey(db::Query &query, const QString &sql, const db::Bindings &keys,
              const db::Bindings &values)
{
    return execByKey(query, sql, RowKey{.identifying = keys, .further = {}}, values);
}

} // namespace htsys::stores
