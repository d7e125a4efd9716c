// The maker's drug service: the drug catalogue page by page (40 drugs a page) from the maker's
// web server, adding the drugs the host's drug catalogue lacks and leaving the others as they
// are. The walk ends after the last page, at a failure (its own message), or at a page that
// brings no drug not seen before in the walk.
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
        Stopped,  // a page without progress, or one whose page flag is unreadable
        Failed,   // no answer, not a page, or the database refused a page
        NotRun,   // the operator chose not to go on without the maker's server
    };
    Result result = Result::NotRun;
    int pages = 0;    // pages asked
    int inserted = 0; // drugs added
};

// log receives the progress lines and the closing or failure line.
MakerDrugDownload DownloadMakerDrugCatalogue(db::Query &query,
                                             const std::function<void(const QString &)> &log);

} // namespace htsys
