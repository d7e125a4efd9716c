#include "stores/MessageIdStore.h"

#include "Query.h"

namespace htsys::db {

MessageIdStore::MessageIdStore(const QString &connectionString)
    : connection(connectionString)
{}

QString MessageIdStore::tableDdl()
{
    return QStringLiteral("create table if not exists yb_msgid_counter ("
                          "fixmedins_code varchar(30) not null, "
                          "msg_second char(14) not null, "
                          "used int not null, "
                          "primary key (fixmedins_code, msg_second))");
}

bool MessageIdStore::run(const QString &sql, const QList<std::pair<QString, QVariant>> &values,
                         QVariant *insertId)
{
    // A lost session is opened again and the statement tried once more: repeating a
    // reservation leaves a gap in the numbers, never a number handed out twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Query q(&connection);
        q.setSql(sql);
        for (const auto &[name, value] : values)
            q.bindValue(name, value);
        if (q.exec()) {
            if (insertId)
                *insertId = q.lastInsertId();
            error = DbError{};
            return true;
        }
        error = q.lastError();
        // The failed statement closed the dropped session; the next one connects anew.
        if (!error.isConnectionLost())
            return false;
    }
    return false;
}

bool MessageIdStore::ready()
{
    if (!tableChecked)
        tableChecked = run(tableDdl(), {});
    return tableChecked;
}

bool MessageIdStore::take(const QString &fixmedinsCode, const QString &second, int count, int &last)
{
    if (!ready())
        return false;
    // One statement that both reserves and reports: LAST_INSERT_ID(expr) hands the new value
    // back to this session whether the row was inserted or updated.
    QVariant value;
    if (!run(QStringLiteral("insert into yb_msgid_counter(fixmedins_code,msg_second,used) "
                            "values(:code,:second,last_insert_id(:first)) "
                            "on duplicate key update used=last_insert_id(used+:more)"),
             {{QStringLiteral(":code"), fixmedinsCode},
              {QStringLiteral(":second"), second},
              {QStringLiteral(":first"), count},
              {QStringLiteral(":more"), count}},
             &value))
        return false;
    bool ok = false;
    last = value.toInt(&ok);
    if (!ok || last < count) {
        error = DbError{QStringLiteral("报文ID计数器返回了无效的值"), QString()};
        return false;
    }
    return true;
}

bool MessageIdStore::forgetBefore(const QString &fixmedinsCode, const QString &second)
{
    return ready()
           && run(QStringLiteral("delete from yb_msgid_counter where fixmedins_code=:code "
                                 "and msg_second<:second"),
                  {{QStringLiteral(":code"), fixmedinsCode}, {QStringLiteral(":second"), second}});
}

} // namespace htsys::db
