// A module bound to a test database with the catalogue schema "qtk" (fixture
// catalogue_schema.sql; ctest runs the tests that load it one at a time), an organisation
// served by the simulator with its catalogue service, and helpers for version files.
#pragma once

#include "PlatformFixture.h"
#include "SimArchive.h"
#include "SimCatalogues.h"

#include "Query.h"

#include <QDir>
#include <QStringList>

namespace htsys::test {

class CatalogueTest : public PlatformTest
{
protected:
    CatalogueTest() { fixtures << QStringLiteral("catalogue_schema.sql"); }

    void SetUp() override
    {
        PlatformTest::SetUp();
        ctx().CatalogueSchema = QStringLiteral("qtk.");
    }

    // A line of `count` fields: "<prefix><i>" unless given.
    static QString line(int count, const QMap<int, QString> &values,
                        const QString &prefix = QStringLiteral("v"))
    {
        QStringList fields;
        for (int i = 0; i < count; ++i)
            fields << values.value(i, prefix + QString::number(i));
        return fields.join(QLatin1Char('\t'));
    }
    // Writes dl/<name> with the lines, each ended by LF.
    void writeFile(const QString &name, const QStringList &lines) const
    {
        QByteArray bytes;
        for (const QString &l : lines)
            bytes += l.toUtf8() + '\n';
        home->write(QStringLiteral("dl/") + name, bytes);
    }
    // Insert statements the module's main session has run so far.
    int insertStatements() const
    {
        db::Query q(ctx().MainConnection);
        q.setSql(QStringLiteral("show session status like 'Com_insert'"));
        return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
    }
    // The first value of a statement, read through the module's own session (exact texts,
    // a null value for SQL NULL).
    static QVariant fetch(const QString &sql)
    {
        db::Query q(ctx().MainConnection);
        q.setSql(sql);
        return q.open() && !q.isEmpty() ? q.value(0) : QVariant();
    }
    // A column value of a row; "NULL" for SQL null as the client prints it.
    QString cell(const QString &table, const QString &column, const QString &where) const
    {
        return database->scalar(
            QStringLiteral("select `%1` from %2 where %3").arg(column, table, where));
    }
    int count(const QString &table, const QString &where = QStringLiteral("1=1")) const
    {
        return database
            ->scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, where))
            .toInt();
    }
};

} // namespace htsys::test
