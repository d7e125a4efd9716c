/*
 * Copies catalogue rows between the host database and the local SQLite store. Each public function
 * opens its own source query, builds one single-row statement from the source's field names, and
 * hands both to copyRows. copyRows turns each value into a bound value, collects rows into batches
 * and calls the function's sender for each batch. The three copies differ in source and target,
 * batch size, and whether a failed batch stops the walk. Only the import back into the host runs
 * inside a transaction, which it commits only when every batch was written. CacheCopy carries the
 * counts and the message back to the caller.
 */
#include "CatalogueCache.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "Query.h"
#include "SqliteStore.h"
#include "stores/CatalogueCacheStore.h"

#include <QDateTime>

#include <functional>

namespace htsys {

namespace {

// A value of the source as bound: NULL stays NULL, a date as "yyyy-MM-dd HH:mm:ss", anything
// else its text.
void addValue(db::BulkRows &rows, const QVariant &value)
{
    // Both an invalid variant and a typed null become a bound NULL, so an empty source cell is not
    // written as an empty string.
    if (!value.isValid() || value.isNull()) {
        rows.addNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        rows.addText(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        break;
    // A bare date gets a midnight time, so both date types reach the target in the same
    // "yyyy-MM-dd HH:mm:ss" shape.
    case QMetaType::QDate:
        rows.addText(value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                     + QStringLiteral(" 00:00:00"));
        break;
    // Booleans are written as the digits 1 and 0, not as the words "true" and "false" that
    // toString would give.
    case QMetaType::Bool:
        rows.addUtf8(value.toBool() ? "1" : "0");
        break;
    // Byte arrays are passed as raw UTF-8 bytes, without a conversion through QString.
    case QMetaType::QByteArray:
        rows.addUtf8(value.toByteArray());
        break;
    default:
        rows.addText(value.toString());
        break;
    }
}

// Walks the source's rows in batches of size (the first one row more); send writes a batch
// and says whether it was written, false from send ends the walk when stopAtFailure.
void copyRows(const db::Query &source, int size, CacheCopy &out, const Progress &progress,
              bool stopAtFailure, const std::function<bool(const db::BulkRows &)> &send)
{
    out.rows = source.recordCount();
    progress.maximum(out.rows);
    progress.position(0);
    // The batch has as many columns as the source has fields, matching the statement built from
    // source.fieldNames().
    db::BulkRows batch(source.fieldCount());
    // The batch size is appended to out.batches before send runs, so after a failure
    // out.batches.last() is the size of the batch that failed.
    const auto flush = [&] {
        const int count = batch.rowCount();
        out.batches << count;
        const bool ok = send(batch);
        if (ok)
            out.written += count;
        else
            ++out.failedBatches;
        batch.clear();
        return ok;
    };
    for (int r = 0; r < out.rows; ++r) {
        // The long-run service is called once per row, before that row is added.
        serveLongRun();
        for (int c = 0; c < source.fieldCount(); ++c)
            addValue(batch, source.valueAt(r, c));
        progress.position(r + 1);
        // The test uses the 0-based row index. With size 1024, the first flush comes at r = 1024
        // and carries rows 0 to 1024, which is 1025 rows; later flushes carry 1024 rows each.
        // Returning early skips the final flush below.
        if (r > 0 && r % size == 0 && !flush() && stopAtFailure)
            return;
    }
    // Rows left after the last boundary go out as one smaller batch; its failure is counted in
    // failedBatches but never stops anything.
    if (!batch.isEmpty())
        flush();
}

} // namespace

CacheCopy CacheCatalogueToSqlite(const Progress &progress)
{
    CacheCopy out;
    db::Query source(ctx().MainConnection);
    // A non-zero result from opening the host catalogue ends the copy with failed set and no rows
    // counted.
    if (db::CatalogueCacheStore(source).openHostCatalogue() != 0) {
        out.failed = true;
        return out;
    }
    const QString sql = db::CatalogueCacheStore::cacheCatalogueRow(source.fieldNames());
    copyRows(source, 1024, out, progress, false,
             [&](const db::BulkRows &rows) { return ExecSqliteBulk(sql, rows) == 0; });
    // The copy goes on past refused batches, so a partial copy is reported as failed while written
    // still counts the batches that succeeded.
    out.failed = out.failedBatches > 0;
    out.message = QStringLiteral("医保目录已下载到缓存：共 %1 条，写入 %2 条")
                      .arg(out.rows)
                      .arg(out.written);
    return out;
}

CacheCopy ImportCachedCatalogue(const Progress &progress)
{
    CacheCopy out;
    // Only answer 1 from the two-button question goes ahead; any other answer returns with
    // declined set and touches nothing.
    if (ShowMessageBox(QStringLiteral("确定要全部导入所有的目录吗？"), messageCaption(),
                       QStringLiteral("question"), 2)
        != 1) {
        out.declined = true;
        return out;
    }
    const ModuleContext &c = ctx();
    db::Query source(c.SqliteConnection);
    db::Query target(c.MainConnection);
    if (db::CatalogueCacheStore(source).openCachedCatalogue() != 0) {
        out.failed = true;
        return out;
    }
    Idb &db = Idb::instance();
    if (db.StartTransaction(target) != 0) {
        out.failed = true;
        return out;
    }
    const QString sql = db::CatalogueCacheStore::hostCatalogueRow(source.fieldNames());
    QString reason;
    int firstFailed = 0;
    copyRows(source, 500, out, progress, true, [&](const db::BulkRows &rows) {
        if (target.execBulk(sql, rows))
            return true;
        reason = target.lastError().text;
        // written counts only earlier batches, and every earlier batch succeeded because the walk
        // stops at the first failure. So written + 1 is the 1-based number of the failing batch's
        // first row. Example: a first batch of 501 rows is written, then the second fails, giving
        // firstFailed = 502 and a last row of 502 + 500 − 1 = 1001.
        firstFailed = out.written + 1;
        return false;
    });
    // The cache query is closed before the commit or rollback on the host connection.
    source.close();
    // A failed commit also falls through to the rollback. In that case failedBatches is 0 and the
    // shorter message without row numbers is shown.
    if (out.failedBatches == 0 && db.Commit(target) == 0) {
        out.message = QStringLiteral("已导入 %1 条").arg(out.written);
        return out;
    }
    db.Rollback(target);
    out.failed = true;
    out.message
        = out.failedBatches > 0
              ? QStringLiteral("缓存目录导入失败，已撤销本次导入，数据库中的目录未改变。\r\n"
                               "共 %1 条，第 %2 至 %3 条未能导入：%4")
                    .arg(out.rows)
                    .arg(firstFailed)
                    .arg(firstFailed + out.batches.last() - 1)
                    .arg(reason)
              : QStringLiteral("缓存目录导入失败，已撤销本次导入，数据库中的目录未改变。");
    ShowMessageBox(out.message, messageCaption(), QStringLiteral("error"), 1);
    return out;
}

// The export reports no progress, and it picks the drugs through the catalogue schema held in the
// module context.
CacheCopy ExportDrugCatalogueToSqlite()
{
    CacheCopy out;
    db::Query source(ctx().MainConnection);
    if (db::CatalogueCacheStore(source).openNewDrugs(ctx().CatalogueSchema) != 0) {
        out.failed = true;
        return out;
    }
    const QString sql = db::CatalogueCacheStore::cacheDrugRow(source.fieldNames());
    copyRows(source, 1024, out, Progress{}, false,
             [&](const db::BulkRows &rows) { return ExecSqliteBulk(sql, rows) == 0; });
    out.failed = out.failedBatches > 0;
    out.message = QStringLiteral("西成药目录已导出到缓存：共 %1 条，写入 %2 条")
                      .arg(out.rows)
                      .arg(out.written);
    return out;
}

} // namespace htsys
