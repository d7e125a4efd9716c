// When each paged catalogue download last finished: table qtk.yb_mlxz_ver, one row per
// transaction number (JYH) and area (TCBM: the pooling area, for 1317 the institution),
// made on first use. The next download asks the platform for what changed since that day.
#pragma once

#include <QDate>
#include <QString>

namespace htsys::db {

class Query;

class DownloadTimestampStore
{
public:
    // dbKind: the host database's kind (2 MySQL, 3 SQL Server), which decides the forms of
    // the table test and of the statement that makes the table.
    DownloadTimestampStore(Query &query, int dbKind)
        : query(query)
        , dbKind(dbKind)
    {}

    // Whether schema.table exists (MySQL: information_schema; SQL Server: sysobjects);
    // false for other kinds, and when the test fails (shown).
    bool tableExists(const QString &schema, const QString &table);
    // Makes qtk.yb_mlxz_ver when it is missing and copies the rows of an older table of the
    // same name in the default schema when there is one. 0 or -1.
    int ensureTable();
    // The day the last complete download of the transaction for the area ended; an invalid
    // date when there is none. 0 or -1.
    int lastDownload(const QString &jyh, const QString &tcbm, QDate &day);
    // Records a complete download on that day (adds the row or moves it forward). 0 or -1.
    int stamp(const QString &jyh, const QString &tcbm, const QDate &day);

private:
    Query &query;
    int dbKind;
};

} // namespace htsys::db
