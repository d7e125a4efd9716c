// The counters behind the message ids of platform requests: per institution and second, the
// last number handed out, held in the host database so that every workstation sharing it
// draws from the same counter. The store has a connection of its own: a reservation never
// joins (or waits for) a transaction the screens have open on the main connection.
#pragma once

#include "Connection.h"

#include <QString>

namespace htsys::db {

class MessageIdStore
{
public:
    explicit MessageIdStore(const QString &connectionString);
    MessageIdStore(const MessageIdStore &) = delete;
    MessageIdStore &operator=(const MessageIdStore &) = delete;

    QString connectionString() const { return connection.connectionString(); }

    // Takes count numbers of the counter of (fixmedinsCode, second): they are last - count + 1
    // to last. False when the database could not be reached or refused (lastError).
    bool take(const QString &fixmedinsCode, const QString &second, int count, int &last);
    // Takes count numbers of the counter of each of the given seconds, in one transaction: for
    // each second, in the order given, the last of its numbers (its numbers are last - count + 1
    // to last). A second named twice (the hour a clock turned back twice has) gets a block for
    // each time it is named. False when the database could not be reached or refused.
    bool takeEach(const QString &fixmedinsCode, const QStringList &seconds, int count,
                  QList<int> &last);
    // Drops the counters of the institution's seconds before the given one ("yyyyMMddHHmmss").
    bool forgetBefore(const QString &fixmedinsCode, const QString &second);

    DbError lastError() const { return error; }

    // The statement that creates the table (run when it is missing).
    static QString tableDdl();

private:
    bool ready();
    bool run(const QString &sql, const QList<std::pair<QString, QVariant>> &values,
             QVariant *insertId = nullptr);

    Connection connection;
    bool tableChecked = false;
    DbError error;
};

} // namespace htsys::db
