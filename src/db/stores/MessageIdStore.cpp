#include "stores/MessageIdStore.h"

#include "Query.h"

#include <QHash>

#include <algorithm>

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

bool MessageIdStore::takeEach(const QString &fixmedinsCode, const QStringList &seconds, int count,
                              QList<int> &last)
{
    last.clear();
    if (seconds.isEmpty())
        return true;
    if (count < 1 || !ready())
        return false;
    // One row per second, each raised by count; read back inside the same transaction, whose
    // rows stay locked until the commit, so the values read are the ones this raise left.
    QString rows;
    Bindings values{{QStringLiteral(":more"), count}};
    for (int i = 0; i < seconds.size(); ++i) {
        const QString n = QString::number(i);
        rows += QStringLiteral("%1(:c%2,:s%2,:n%2)").arg(i ? QStringLiteral(",") : QString(), n);
        values << std::pair{QStringLiteral(":c") + n, QVariant(fixmedinsCode)}
               << std::pair{QStringLiteral(":s") + n, QVariant(seconds.at(i))}
               << std::pair{QStringLiteral(":n") + n, QVariant(count)};
    }
    Query q(&connection);
    const auto step = [&](const QString &sql, const Bindings &bound = {}, bool rowsWanted = false) {
        q.setStatement(sql, bound);
        if (rowsWanted ? q.open() : q.exec())
            return true;
        error = q.lastError();
        return false;
    };
    QHash<QString, int> used;
    const bool taken
        = step(QStringLiteral("start transaction"))
          && step(QStringLiteral("insert into yb_msgid_counter(fixmedins_code,msg_second,used) "
                                 "values %1 on duplicate key update used=used+:more")
                      .arg(rows),
                  values)
          && step(QStringLiteral("select msg_second,used from yb_msgid_counter where "
                                 "fixmedins_code=:code and msg_second between :first and :last"),
                  {{QStringLiteral(":code"), fixmedinsCode},
                   {QStringLiteral(":first"), *std::min_element(seconds.begin(), seconds.end())},
                   {QStringLiteral(":last"), *std::max_element(seconds.begin(), seconds.end())}},
                  true);
    if (taken)
        for (q.first(); !q.eof(); q.next())
            used.insert(q.value(0).toString(), q.value(1).toInt());
    if (!taken || !step(QStringLiteral("commit"))) {
        const DbError cause = error;
        q.setSql(QStringLiteral("rollback"));
        q.exec();
        error = cause;
        return false;
    }
    // A second named m times has m blocks, the first named the lowest.
    QHash<QString, int> later;
    for (int i = seconds.size() - 1; i >= 0; --i) {
        const auto found = used.constFind(seconds.at(i));
        const int before = later.value(seconds.at(i));
        if (found == used.cend() || *found - before < count) {
            error = DbError{QStringLiteral("报文ID计数器返回了无效的值"), QString()};
            last.clear();
            return false;
        }
        last.prepend(*found - before);
        later[seconds.at(i)] = before + count;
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
