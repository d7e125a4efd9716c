// Keeps the test server's global variables named as they are when made, and puts them back when
// destroyed. A test that changes a server's globals runs alone (tests/CMakeLists.txt).
#pragma once

#include "TestDatabase.h"

#include <gtest/gtest.h>

namespace htsys::test {

class ServerGlobals
{
public:
    ServerGlobals(const TestDatabase &database, const QStringList &names)
        : database(database)
    {
        for (const QString &name : names) {
            const QString value = database.scalar(QStringLiteral("select @@global.") + name);
            bool number = false;
            value.toLongLong(&number);
            // A number is given bare: a numeric variable refuses a quoted value.
            restore << QStringLiteral("set global %1=%2;")
                           .arg(name, number ? value : QStringLiteral("'%1'").arg(value));
        }
    }
    ~ServerGlobals() { EXPECT_TRUE(database.run(restore.join(QString()))); }
    ServerGlobals(const ServerGlobals &) = delete;
    ServerGlobals &operator=(const ServerGlobals &) = delete;

private:
    const TestDatabase &database;
    QStringList restore; // a value that could not be read fails the restore, and the test
};

} // namespace htsys::test
