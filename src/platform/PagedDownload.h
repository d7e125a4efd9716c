// The page loop shared by every paged catalogue download: page sizes and first page read
// from the operator's entries, one query per page until the platform has no more, a
// bounded number of new requests for a page the platform refused (where the member allows
// it), progress per page, and the download timestamp, which moves only after a complete
// run from page 1.
#pragma once

#include "Progress.h"
#include "transactions/CatalogueQueries.h"

#include <QDate>
#include <QString>

#include <functional>

namespace htsys {

namespace db {
class Query;
}

// A member of the paged family: its defaults and its lines in the message list.
struct PagedMember
{
    CatalogueQuery query;
    // The key of its timestamp row: the transaction number; "1312新" keeps its own, as it
    // fills another table than the plain 1312.
    const char *timestampKey;
    int defaultPageSize;
    int minimumPageSize;
    int fixedPageSize;          // 0: the operator's size; else always this size
    bool fixedFirstPage;        // always from page 1
    bool retryRefusedPage;      // a page the platform refused is asked again (bounded)
    bool areaIsInstitution;     // the timestamp's area is the institution, not the pooling area
    const char *progressFormat; // page asked, PageCount, RecordCount, PageRowCount
    const char *completionLine;
};

const PagedMember &pagedMember(CatalogueQuery which);

// How often a refused page is asked again before the download stops.
constexpr int MaxPageRetries = 3;

// The page size from the operator's text: its default when the text is no number, raised
// to its minimum; a member with a fixed size always gets that.
int pagedPageSize(CatalogueQuery which, const QString &text);
// The first page from the operator's text: 1 when it is no number or below 1 (and always
// for a member that starts at page 1).
int pagedFirstPage(CatalogueQuery which, const QString &text);

// The area a member's timestamp is kept under (the pooling area, for 1317 the institution).
QString pagedTimestampArea(CatalogueQuery which);
// The day from which the next download asks for changes: the day of the last complete
// download, or 90 days before today when there is none (also when the table cannot be
// read). Makes the timestamp table when it is missing.
QDate pagedSinceDate(CatalogueQuery which);

struct PagedRun
{
    CatalogueQuery query = CatalogueQuery::Hilist;
    QueryFields fields;
    int firstPage = 1;
    int pageSize = 500;
    bool stopAfterFirstPage = false; // the test environment's break after one page
};

struct PagedResult
{
    int result = -1;       // 0 when the last page was reached (or the run stopped as asked)
    bool complete = false; // every page from page 1 was fetched and stored
    bool stamped = false;  // the timestamp moved to today
    int pagesAsked = 0;
};

// Runs the download page by page on the query. Lines for the operator (the progress line
// of each page, a refused page's answer, the completion line) go to log.
PagedResult RunPagedDownload(db::Query &query, const QString &opterNo, const PagedRun &run,
                             const Progress &progress,
                             const std::function<void(const QString &)> &log);

} // namespace htsys
