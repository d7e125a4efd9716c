/*
 * Describes each paged catalogue download and runs one. Each download has a query, a timestamp
 * key, page-size rules, flags and the progress and completion lines. The helpers read the page
 * size and first page from the operator's text, and find the area and date of the last recorded
 * download. RunPagedDownload asks QueryCataloguePage for one page after another, moving the
 * progress bar and logging each page. It asks a refused page again where the member allows it. It
 * records the download date only after a run that started at page 1 and read every page.
 */
#include "PagedDownload.h"

#include "ModuleContext.h"
#include "Query.h"
#include "stores/DownloadTimestampStore.h"

namespace htsys {

namespace {

const QList<PagedMember> &members()
{
    static const QList<PagedMember> list = {
        {CatalogueQuery::Hilist, "1312", 500, 1, 0, false, false, false,
         "1312本地医保目录库下载完成第%3d页 共%3d页 总数据条数%5d 本次数据%5d条",
         "1312本地医保目录库下载完成"},
        {CatalogueQuery::HilistUpdateYbml, "1312新", 500, 1, 0, false, false, false,
         "1312本地医保目录库下载完成第%3d页 共%3d页 总数据条数%5d 本次数据%5d条",
         "1312本地医保目录库下载完成"},
        {CatalogueQuery::MedinsHilistMap, "1316", 500, 1, 0, false, false, false,
         "1316下载完成第%4d页 共%4d页 总数据条数%5d 本次数据%5d条", "1316下载完成"},
        {CatalogueQuery::Lmtprc, "1318", 1000, 1, 0, false, true, false,
         "1318医保限价目录下载完成第%3d页 共%3d页 总数据条数%5d 本次数据%5d条",
         "1318医保限价目录下载完成"},
        {CatalogueQuery::Selfpay, "1319", 500, 1, 0, false, true, false,
         "1319自理比例下载完成第%4d页 共%4d页 总数据条数%5d 本次数据%5d条", "1319自理比例下载完成"},
        {CatalogueQuery::NatyPrepared, "1304", 500, 100, 0, false, false, false,
         "1304民族药下载完成第%3d页 共%3d页 总数据条数%5d 本次数据%5d条", "1304民族药下载完成"},
        {CatalogueQuery::DataDic, "1901", 500, 1, 500, true, false, false,
         "1901下载完成第%d页 共%d页 总数据条数%d 本次数据%d条", "1901下载完成"},
        {CatalogueQuery::MedListMap, "1317", 200, 1, 200, false, false, true,
         "1317匹配目录下载完成第%3d页 共%3d页 总数据条数%5d 本次数据%5d条", "1317匹配目录下载完成"},
    };
    return list;
}

} // namespace

const PagedMember &pagedMember(CatalogueQuery which)
{
    // A query with no entry falls back to the first entry of the list.
    for (const PagedMember &m : members())
        if (m.query == which)
            return m;
    return members().first();
}

int pagedPageSize(CatalogueQuery which, const QString &text)
{
    const PagedMember &m = pagedMember(which);
    // A fixed page size wins over whatever the operator typed.
    if (m.fixedPageSize > 0)
        return m.fixedPageSize;
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    // Text that is not a number takes the default, and the minimum is still enforced: " 50 "
    // against a minimum of 100 gives 100.
    return qMax(ok ? size : m.defaultPageSize, m.minimumPageSize);
}

int pagedFirstPage(CatalogueQuery which, const QString &text)
{
    if (pagedMember(which).fixedFirstPage)
        return 1;
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    // Empty text, "0" or a negative number all start at page 1.
    return ok && page > 1 ? page : 1;
}

QString pagedTimestampArea(CatalogueQuery which)
{
    const ModuleContext &c = ctx();
    return pagedMember(which).areaIsInstitution ? c.InstitutionCode : c.PoolingAreaCode;
}

QDate pagedSinceDate(CatalogueQuery which)
{
    ModuleContext &c = ctx();
    db::Query query(c.MainConnection);
    db::DownloadTimestampStore store(query, c.DbKind);
    QDate day;
    // If the table cannot be ensured or holds no stamp, day stays invalid and the date falls back
    // to 90 days ago.
    if (store.ensureTable() == 0)
        store.lastDownload(QString::fromUtf8(pagedMember(which).timestampKey),
                           pagedTimestampArea(which), day);
    return day.isValid() ? day : QDate::currentDate().addDays(-90);
}

PagedResult RunPagedDownload(db::Query &query, const QString &opterNo, const PagedRun &run,
                             const Progress &progress,
                             const std::function<void(const QString &)> &log)
{
    ModuleContext &c = ctx();
    const PagedMember &member = pagedMember(run.query);
    // Taken before the first page, so a run that passes midnight stamps the day it began.
    const QDate startedOn = QDate::currentDate();
    const auto say = [&](const QString &line) {
        if (log && !line.isEmpty())
            log(line);
    };

    PagedResult r;
    int page = qMax(1, run.firstPage);
    int retries = 0;
    bool stoppedEarly = false;
    progress.maximum(page);
    progress.position(page - 1);
    for (;;) {
        const PageOutcome outcome
            = QueryCataloguePage(query, opterNo, run.query, run.fields, page, run.pageSize);
        ++r.pagesAsked;
        r.result = outcome.result;
        // A result of 1 goes on to the next page and a result of 0 ends the run; any other result
        // is a failure.
        if (outcome.result == 0 || outcome.result == 1) {
            // Retries are counted per page, so a later refused page gets the full allowance again.
            retries = 0;
            progress.maximum(qMax(c.PageCount, page));
            progress.position(page);
            say(QString::asprintf(member.progressFormat, page, c.PageCount, c.RecordCount,
                                  c.PageRowCount));
            // Ends after the first page that has more to come, and reports success; stoppedEarly
            // keeps the date from being recorded.
            if (run.stopAfterFirstPage && outcome.result == 1) {
                r.result = 0;
                stoppedEarly = true;
                break;
            }
            if (outcome.result == 0)
                break;
            ++page;
            continue;
        }
        say(c.LastResponse);
        // A page the platform refused may be asked again, a bounded number of times; after
        // a failed exchange or a failed write nothing is asked again.
        if (member.retryRefusedPage && outcome.refused && retries < MaxPageRetries) {
            ++retries;
            continue;
        }
        break;
    }
    // r.result holds the outcome of the last page asked, so any failure ends without a stamp.
    if (r.result != 0) {
        say(QStringLiteral("%1下载未完成，停在第%2页，未记录下载时间")
                .arg(catalogueQueryNumber(run.query))
                .arg(page));
        return r;
    }
    say(QString::fromUtf8(member.completionLine));
    r.complete = !stoppedEarly && run.firstPage <= 1;
    if (!r.complete) {
        say(QStringLiteral("未从第1页下载全部数据，未记录下载时间"));
        return r;
    }
    // A query of its own on the main connection writes the stamp, apart from the caller's query.
    db::Query stampQuery(c.MainConnection);
    db::DownloadTimestampStore store(stampQuery, c.DbKind);
    // Stamped only when both the table check and the write return 0.
    r.stamped = store.ensureTable() == 0
                && store.stamp(QString::fromUtf8(member.timestampKey),
                               pagedTimestampArea(run.query), startedOn)
                       == 0;
    return r;
}

} // namespace htsys
