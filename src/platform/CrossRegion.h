// Reconciliation of cross-region settlements with the provincial service: the listed
// settlements go in batches (1505), each batch recorded before it leaves and each accepted
// batch's answer marking the rows it names; the settlements the service has not reconciled
// come page by page (1812), asked by the data version reached so far.
#pragma once

#include "Query.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

namespace htsys {

// The batch the provincial service takes at most, and a page of its answers.
inline constexpr int CrossRegionBatchSize = 2000;
inline constexpr int CrossRegionPageSize = 100;
// The pages one download asks at most (a service that never stops would keep a run going).
inline constexpr int CrossRegionPageLimit = 1000;

// The 1505 object of a row of the cross-region list: the ten members as texts, the amounts
// with two decimals and the settlement time as "yyyyMMddHHmmss".
nlohmann::ordered_json crossRegionObject(const db::Query &row);

struct CrossRegionRun
{
    int batches = 0;  // requests sent
    int refused = 0;  // batches not accepted (their texts logged)
    int marked = 0;   // rows marked from the answers
    QStringList held; // settlements left out: an earlier request for them awaits confirmation
};

// Sends the rows of the list (the cross-region list's fields) with 1505, batchSize a
// request, each batch whatever became of the one before. The answer of an accepted batch
// marks each of its rows whose setlSn an element of output.data names (mark(row, succFlag,
// prmmsg)); a batch not accepted leaves its rows as they were and its text to log.
CrossRegionRun ReconcileCrossRegion(
    db::Query &list, const QString &workNo,
    const std::function<void(int row, const QString &succFlag, const QString &prmmsg)> &mark,
    const std::function<void(const QString &text)> &log, int batchSize = CrossRegionBatchSize);

struct UnreconciledDownload
{
    enum Status {
        Done,       // a page shorter than a full one ended it
        NoData,     // the service answered that it holds nothing (more)
        Failed,     // a request was refused or failed (the text in LastResponse)
        Unreadable, // an answer whose data could not be read
        NoProgress, // a full page that did not advance the data version
        PageLimit,  // CrossRegionPageLimit pages were asked
    };
    Status status = Done;
    int rows = 0;
    int code = 0; // Failed: the procedure's result (-1: a refusal it showed, or the gate)
};

// Asks the unreconciled cross-region settlements of the days (begndate and enddate
// "yyyyMMdd") from the data version on, page by page: each element of output.data is handed
// to append, version becomes the largest "loclDataVer" met, and a full page asks the next one
// with it. The screens are served between pages.
UnreconciledDownload
DownloadUnreconciled(db::Query &query, const QString &workNo, const QString &fixmedinsNo,
                     const QString &begndate, const QString &enddate, qint64 &version,
                     const std::function<void(const nlohmann::ordered_json &)> &append);

} // namespace htsys
