// The maker's drug service: the drug catalogue page by page (40 drugs a page) from the maker's
// web server, adding the drugs the host's drug catalogue lacks and leaving the others as they
// are (a drug is known by its "MED_LIST_CODG"). The walk ends after the last page, at a failure
// (its own message), at a page that brings no drug not seen before in the walk, after its
// bound of pages, or when the operator stops it between two pages.
#pragma once

#include <QString>

#include <functional>

namespace htsys {

namespace db {
class Query;
}

struct MakerDrugDownload
{
    enum class Result {
        Complete, // the last page arrived
        Stopped,  // a page without progress, one whose page flag is unreadable, the bound of
                  // pages reached, or the operator's stop
        Failed,   // no answer, not a page, or the database refused a page
        NotRun,   // the operator chose not to go on without the maker's server
    };
    Result result = Result::NotRun;
    int pages = 0;    // pages asked
    int inserted = 0; // drugs added
};

// The pages one walk asks at most: the whole catalogue many times over.
inline constexpr int MakerDrugPageLimit = 10000;

struct MakerDrugRun
{
    // Asked before every page after the first; true ends the walk (the run guard's stop).
    std::function<bool()> stopRequested;
    int pageLimit = MakerDrugPageLimit;
};

// log receives the progress lines and the closing or failure line.
MakerDrugDownload DownloadMakerDrugCatalogue(db::Query &query,
                                             const std::function<void(const QString &)> &log,
                                             const MakerDrugRun &run = {});

} // namespace htsys
