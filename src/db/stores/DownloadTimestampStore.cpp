/*
 * Keeps, in qtk.yb_mlxz_ver, the day each catalogue download last completed, per transaction
 * number and area. The read and the stamp both name that table, so ensureTable comes first and
 * makes it when the host lacks it. lastDownload reads the newest stamp, and stamp either updates
 * the existing row or adds one. Every member uses and closes the one query the store was built
 * with, and dbKind chooses the forms that differ between hosts.
 */
#include "stores/DownloadTimestampStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

using stores::boundText;

namespace {

// The schema and table that ensureTable tests for; the other statements spell the same names out
// directly.
const QString Schema = QStringLiteral("qtk");
const QString Table = QStringLiteral("yb_mlxz_ver");

} // namespace

bool DownloadTimestampStore::tableExists(const QString &schema, const QString &table)
{
    int rc = -1;
    // Only kinds 2 and 3 are tested. Any other kind returns false without running a query, so
    // ensureTable then goes on to create the table.
    if (dbKind == 2) {
        rc = Idb::instance().Open(
            query,
            QStringLiteral("select 1 from information_schema.tables where "
                           "table_schema=:s and table_name=:t"),
            {{QStringLiteral(":s"), boundText(schema)}, {QStringLiteral(":t"), boundText(table)}});
    } else if (dbKind == 3) {
        // The schema names a database there; it is the module's own constant, never input.
        rc = Idb::instance().Open(query,
                                  QStringLiteral("select 1 from %1.dbo.sysobjects where "
                                                 "xtype='U' and name=:t")
                                      .arg(schema),
                                  {{QStringLiteral(":t"), boundText(table)}});
    } else {
        return false;
    }
    // A failed open counts as absent, and the query is closed either way.
    const bool found = rc == 0 && !query.isEmpty();
    query.close();
    return found;
}

int DownloadTimestampStore::ensureTable()
{
    if (tableExists(Schema, Table))
        return 0;
    // Both forms make the same four nullable columns. The SQL Server form brackets the names and
    // adds ON [PRIMARY].
    const QString create
        = dbKind == 3
              ? QStringLiteral("CREATE TABLE qtk.yb_mlxz_ver ([JYH] [varchar] (10) NULL ,[VERNO] "
                               "[varchar] (20) NULL ,[TCBM] [varchar] (20) NULL ,[updt_time] "
                               "[datetime] NULL ) ON [PRIMARY]")
              : QStringLiteral("create table qtk.yb_mlxz_ver (`jyh` varchar (10) null ,`verno` "
                               "varchar (20) null ,`tcbm` varchar (20) null ,`updt_time` "
                               "datetime null )");
    // The copy runs only after a successful create. TableExists here looks for the same table name
    // without the qtk schema; when none is found, the new empty table is the result.
    if (Idb::instance().Exec(query, create) != 0)
        return -1;
    // The rows of the table the default schema kept before, when it has one.
    if (!TableExists(Table, QStringLiteral("IsUserTable")))
        return 0;
    return Idb::instance().Exec(
        query, QStringLiteral("insert into qtk.yb_mlxz_ver(jyh,verno,tcbm,updt_time)"
                              " select jyh,verno,tcbm,updt_time from yb_mlxz_ver"));
}

int DownloadTimestampStore::lastDownload(const QString &jyh, const QString &tcbm, QDate &day)
{
    // The day is reset first, so no row or a failed read leaves an invalid date.
    day = QDate();
    if (Idb::instance().Open(
            query,
            QStringLiteral("select updt_time from qtk.yb_mlxz_ver where jyh=:jyh"
                           " and tcbm=:tcbm order by updt_time desc"),
            {{QStringLiteral(":jyh"), boundText(jyh)}, {QStringLiteral(":tcbm"), boundText(tcbm)}})
        != 0)
        return -1;
    // Rows are sorted newest first, so the first row holds the latest updt_time; only its date
    // part is kept.
    if (!query.isEmpty()) {
        query.first();
        day = query.field(0).asDateTime().date();
    }
    query.close();
    return 0;
}

int DownloadTimestampStore::stamp(const QString &jyh, const QString &tcbm, const QDate &day)
{
    const Bindings key
        = {{QStringLiteral(":jyh"), boundText(jyh)}, {QStringLiteral(":tcbm"), boundText(tcbm)}};
    // A first query checks whether the pair already has a row, and the answer decides between the
    // update and the insert below.
    if (Idb::instance().Open(query,
                             QStringLiteral("select 1 from qtk.yb_mlxz_ver where jyh=:jyh and "
                                            "tcbm=:tcbm"),
                             key)
        != 0)
        return -1;
    const bool found = !query.isEmpty();
    query.close();
    // The day is stored as its start, midnight in local time.
    const Bindings stamped{{QStringLiteral(":day"), day.startOfDay()}};
    if (found)
        // The transaction names the row; the area code may be blank (a national catalogue).
        return stores::execByKey(query,
                                 QStringLiteral("update qtk.yb_mlxz_ver set updt_time=:day where "
                                                "jyh=:jyh and tcbm=:tcbm"),
                                 {.identifying = key.mid(0, 1), .further = key.mid(1)}, stamped);
    // A new row gets only jyh, tcbm and the day; verno is not set.
    return Idb::instance().Exec(query,
                                QStringLiteral("insert into qtk.yb_mlxz_ver(jyh,tcbm,updt_time) "
                                               "values(:jyh,:tcbm,:day)"),
                                key + stamped);
}

} // namespace htsys::db
