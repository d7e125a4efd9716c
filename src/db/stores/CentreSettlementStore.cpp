/*
 * Runs the settlement statements through Idb on one Query held by reference. At each call it picks
 * SQL Server or other syntax from currentDialect(). loadCentreRecords has the longest path. It
 * checks the work number, drops and recreates an empty scratch table of the 48 centre columns, and
 * inserts the rows in one transaction. It then opens the table into a second query and drops it.
 * deleteLocal and copyCentreRecord each put their statements in a single InTransaction call. That
 * call's lambda returns false at the first statement that does not give 0.
 */
#include "stores/CentreSettlementStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QRegularExpression>

#include <cmath>

namespace htsys::db {

namespace {

bool sqlServer()
{
    return currentDialect() == Dialect::SqlServer;
}

QString scratchName(const QString &workNo)
{
    // Quoted for the current dialect. The name is built from the work number, which
    // scratchNameAllowed has to accept first.
    return quoteIdentifier(QStringLiteral("tmp_") + workNo, currentDialect());
}

// Example: a count of 3 gives ":v0,:v1,:v2", and a count of 0 gives an empty string. The names
// must match the ones bound in loadCentreRecords.
QString placeholders(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral(":v%1").arg(i);
    return names.join(QLatin1Char(','));
}

} // namespace

const QStringList &centreRecordColumns()
{
    // This order is shared by the scratch table's create, the insert's column list and its :vN
    // placeholders. Value i of a row therefore lands in column i.
    static const QStringList columns
        = {"HOSCODE", "GRBH",     "JZLSH",    "NUM",      "JYLX",   "YYLSH",  "ZXLSH",
           "YLFZE",   "BNZHZF",   "LNZHZF",   "LNZHZFZF", "YBJJZF", "XJZF",   "XJZFZF",
           "ZLJE",    "ZFJE",     "CXJZF",    "BNZHYE",   "LNZHYE", "ZYCS",   "GRXJZFLJ",
           "ZHZFLJ",  "TCLJ",     "MZQFBZLJ", "JSRQ2",    "YWZQH",  "JSLSH",  "ZBJJZF",
           "KNJJZF",  "SCJJZCZL", "SCJJZCZF", "LMJJZF",   "BJJJZF", "TCJJ",   "QFBZZF",
           "msg",     "xjzfzl",   "xjzfzf2",  "lnzfzl",   "lnzfzf", "zfje2",  "bjjjzfzf",
           "bfzzfy",  "bfzzlzf",  "BNZFLJ",   "LGRJJ",    "YYCDFY", "OTHERJJ"};
    return columns;
}

QString CentreSettlementStore::localListSql()
{
    // The two forms differ only in len/isnull against length/ifnull. Rows whose zxlsh is null or
    // empty are left out in both.
    return sqlServer() ? QStringLiteral("select * from YB_MZJS_NEW where len(isnull(zxlsh,''))>0 "
                                        "and YWZQH=:cycle")
                       : QStringLiteral("select * from YB_MZJS_NEW where "
                                        "length(ifnull(zxlsh,''))>0 and YWZQH=:cycle");
}

int CentreSettlementStore::openLocalList(const QString &cycleNo)
{
    return Idb::instance().Open(query, localListSql(), {{":cycle", stores::boundText(cycleNo)}});
}

bool CentreSettlementStore::scratchNameAllowed(const QString &workNo)
{
    // Compiled once. The anchored "+" also rejects an empty work number, and the name is spliced
    // into the DDL text, not bound.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]+$"));
    return allowed.match(workNo).hasMatch();
}

QStringList CentreSettlementStore::scratchTableSql(const QString &workNo)
{
    const QString table = scratchName(workNo);
    const QString columns = centreRecordColumns().join(QLatin1Char(','));
    // On SQL Server the existence check compares sysobjects with the unquoted name as a string
    // literal. "select into ... where 1=2" then makes a table with YB_MZJS_NEW's column types and
    // no rows.
    if (sqlServer())
        return {QStringLiteral("if exists(select * from sysobjects where name=%1 and xtype='U') "
                               "drop table %2")
                    .arg(quote(QStringLiteral("tmp_") + workNo, Dialect::SqlServer), table),
                QStringLiteral("select %1 into %2 from YB_MZJS_NEW where 1=2").arg(columns, table)};
    // Other dialects drop if present and create the table as an empty select, which gives the same
    // result.
    return {QStringLiteral("drop table if exists %1").arg(table),
            QStringLiteral("create table %1 as select %2 from YB_MZJS_NEW where 1=2")
                .arg(table, columns)};
}

int CentreSettlementStore::loadCentreRecords(const QString &workNo,
                                             const QVector<QVector<QVariant>> &rows, Query &into)
{
    // A refused name returns -1 before any statement runs.
    if (!scratchNameAllowed(workNo))
        return -1;
    Idb &db = Idb::instance();
    // The first drop or create that fails returns -1 at once, so the final drop is not reached.
    for (const QString &sql : scratchTableSql(workNo))
        if (db.Exec(query, sql) != 0)
            return -1;
    const QString table = scratchName(workNo);
    const QStringList &columns = centreRecordColumns();
    const QString insert
        = QStringLiteral("insert into %1(%2) values(%3)")
              .arg(table, columns.join(QLatin1Char(',')), placeholders(int(columns.size())));
    // Each row binds exactly 48 values. row.value(i) yields an invalid QVariant past a short row's
    // end, and cells beyond the 48th are ignored.
    int result = db.InTransaction(query, [&] {
        for (const QVector<QVariant> &row : rows) {
            Bindings values;
            for (int i = 0; i < columns.size(); ++i)
                values.append({QStringLiteral(":v%1").arg(i), stores::boundNullable(row.value(i))});
            if (db.Exec(query, insert, values) != 0)
                return false;
        }
        return true;
    });
    // The table is read into `into` only when every insert gave 0.
    if (result == 0)
        result = db.Open(into, QStringLiteral("select * from %1").arg(table));
    // The drop runs whatever happened before. If it fails, the result becomes -1 even if `into` is
    // already open.
    if (db.Exec(query, QStringLiteral("drop table %1").arg(table)) != 0)
        result = -1;
    return result;
}

int CentreSettlementStore::deleteLocal(const QString &yylsh)
{
    Idb &db = Idb::instance();
    const Bindings key = {{":yylsh", stores::boundText(yylsh)}};
    // yb_mzjs_NEW is deleted first. The && stops the KC22_NEW delete when the first delete does
    // not give 0.
    return db.InTransaction(query, [&] {
        return stores::execByKey(query,
                                 QStringLiteral("delete from yb_mzjs_NEW where YYLSH=:yylsh"), key)
                   == 0
               && stores::execByKey(query,
                                    QStringLiteral("delete from KC22_NEW where YYLSH=:yylsh"), key)
                      == 0;
    });
}

int CentreSettlementStore::findBySettlement(const QString &jslsh, const QVariant &ylfze,
                                            bool &found, QString &zxlsh)
{
    // The outputs are reset before the query, so a -1 return leaves found false and zxlsh empty.
    found = false;
    zxlsh.clear();
    if (Idb::instance().Open(
            query,
            QStringLiteral("select zxlsh from yb_mzjs_new where jslsh=:jslsh "
                           "and ylfze=:ylfze"),
            {{":jslsh", stores::boundText(jslsh)}, {":ylfze", stores::boundNullable(ylfze)}})
        != 0)
        return -1;
    found = !query.isEmpty();
    if (found) {
        // If several rows match, only the first row's zxlsh is read.
        query.first();
        zxlsh = query.field(0).asString();
    }
    // Closed in both cases; the caller gets only found and zxlsh.
    query.close();
    return 0;
}

int CentreSettlementStore::copyCentreRecord(const CentreRecordCopy &copy)
{
    Idb &db = Idb::instance();
    const Dialect dialect = currentDialect();
    const Bindings key = {{":jslsh", stores::boundText(copy.jslsh)}};
    QStringList assignments;
    Bindings values;
    // Each pair becomes "<quoted column>=:cN". Example: [("XJZF",12.5),("ZFJE",0)] gives
    // XJZF=:c0,ZFJE=:c1, and the values are bound in the same order.
    for (int i = 0; i < copy.values.size(); ++i) {
        const QString name = QStringLiteral(":c%1").arg(i);
        assignments << quoteIdentifier(copy.values.at(i).first, dialect) + QLatin1Char('=') + name;
        values.append({name, stores::boundNullable(copy.values.at(i).second)});
    }
    // Every copy also sets jzsj from jsrq2 and fixes yllb at '11'.
    assignments << QStringLiteral("jzsj=:jzsj,yllb='11'");
    values.append({QStringLiteral(":jzsj"), stores::boundNullable(copy.jsrq2)});
    // The settlement (or the visit) names the rows; the total narrows them to the one copied.
    const Bindings total{{QStringLiteral(":ylfze"), stores::boundNullable(copy.ylfze)}};
    return db.InTransaction(query, [&] {
        // The insert runs only when copy.insert is set. It writes ylfze so that the update's
        // jslsh-and-ylfze condition matches the new row.
        if (copy.insert
            && db.Exec(query,
                       // With its total: the update below finds the row by it.
                       QStringLiteral("insert into yb_mzjs_new(jzlsh,jslsh,yylsh,ylfze) "
                                      "values(:jzlsh,:jslsh,:yylsh,:ylfze)"),
                       {{":jzlsh", stores::boundText(copy.jzlsh)},
                        {":jslsh", stores::boundText(copy.jslsh)},
                        {":yylsh", stores::boundText(copy.yylsh)},
                        {":ylfze", stores::boundNullable(copy.ylfze)}})
                   != 0)
            return false;
        // The key, the total and the assignment values reach execByKey separately, through
        // designated initializers.
        if (stores::execByKey(
                query,
                QStringLiteral("update yb_mzjs_new set %1 where jslsh=:jslsh and ylfze=:ylfze")
                    .arg(assignments.join(QLatin1Char(','))),
                {.identifying = key, .further = total}, values)
            != 0)
            return false;
        // A non-reversal copy ends here with true. A reversal copy also flags the visit's jylx=1
        // rows of the same total.
        return !copy.reversal
               || stores::execByKey(query,
                                    QStringLiteral("update yb_mzjs_new set tfbz=1,yllb='11' where "
                                                   "jylx=1 and jzlsh=:jzlsh and ylfze=:ylfze"),
                                    {.identifying = {{":jzlsh", stores::boundText(copy.jzlsh)}},
                                     .further = total})
                      == 0;
    });
}

int CentreSettlementStore::readSysPara(QMap<int, SysParaEntry> &entries)
{
    entries.clear();
    // Read in uid order. QMap::insert replaces, so a repeated uid keeps its last row.
    if (Idb::instance().Open(query, QStringLiteral("select * from yb_syspara_new order by uid"))
        != 0)
        return -1;
    for (query.first(); !query.eof(); query.next()) {
        SysParaEntry e;
        e.uid = query.field(QStringLiteral("uid")).asInteger();
        e.scode = query.field(QStringLiteral("scode")).asString();
        e.uname = query.field(QStringLiteral("uname")).asString();
        // DBVERSION is read as a float and rounded to the nearest integer; for example, 41.9999
        // becomes 42.
        e.dbVersion = qint64(std::llround(query.field(QStringLiteral("DBVERSION")).asFloat()));
        entries.insert(e.uid, e);
    }
    // Closed after the loop, so the caller has only the map.
    query.close();
    return 0;
}

} // namespace htsys::db
