// The unit's stock-upload row (yb_jxcgl) and its initial-stock snapshot (yb_jxcsc_head with
// its lines yb_jxcsc_detail): every statement of those tables, with bound values.
#pragma once

#include "Query.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace htsys {

// The stock-upload row of a unit.
struct StockUploadUnit
{
    int state = 0;         // cshzt: 1 opened
    QDateTime openedAt;    // cshsj: the opening moment
    qint64 snapshotId = 0; // pdid
};

// A unit's initial-stock snapshot head.
struct StockSnapshotHead
{
    qint64 id = 0;
    int year = 0;
    QDateTime createdAt;
};

class StockUploadStore
{
public:
    static bool tableExists();
    // Creates yb_jxcgl (one row per unit, keyed by uid).
    static int createTable(db::Query &query);
    // The unit's row; none when the table or the row is missing or cannot be read (nothing
    // is shown).
    static std::optional<StockUploadUnit> readUnit(db::Query &query, int unitId);
    // The unit's row with its year (nd) for the set-up grid; by organisation for an
    // operator without a unit.
    static int openUnitRows(db::Query &query, int unitId);
    static int openOrganisationRows(db::Query &query, int organisationId);
    // A new row of the unit, not opened and without a snapshot.
    static int insertUnit(db::Query &query, const QString &institutionCode, const QString &unitName,
                          int organisationId, int unitId);
    // A new snapshot for the unit: not opened, opening at the snapshot's moment.
    static int resetToSnapshot(db::Query &query, int unitId, const StockSnapshotHead &head);
    // The snapshot being uploaded, its moment the opening moment to be.
    static int setSnapshot(db::Query &query, int unitId, const StockSnapshotHead &head);
    // cshzt: 1 opened from cshsj on, 0 closed.
    static int setState(db::Query &query, int unitId, int state);
    static int deleteUnit(db::Query &query, int unitId);

    // The unit's snapshot of the current year; none when there is none yet, or on a
    // database error (shown; then ok is false).
    static std::optional<StockSnapshotHead> currentYearHead(db::Query &query, int unitId,
                                                            bool *ok = nullptr);
    static int insertCurrentYearHead(db::Query &query, int unitId);
    // The number of lines of a snapshot; -1 after a database error.
    static int lineCount(db::Query &query, qint64 headId);
    // One line per goods of the unit's stock batches: summed amount, latest dates and
    // price, neither step sent.
    static int insertLinesFromStock(db::Query &query, const StockSnapshotHead &head, int unitId);

    // The request objects of the initial stock, one row per line still to send:
    // inventory (3501), stock gain (3502) and the withdrawal of either (3507,
    // dataType 2 the gain, 1 the inventory).
    static int openInventoryLines(db::Query &query, qint64 headId);
    static int openGainLines(db::Query &query, qint64 headId);
    static int openWithdrawalLines(db::Query &query, qint64 headId, int dataType);
    // The marks of the current row of those statements. These and markStep give 0, -1 after
    // the error was shown, stores::AlreadyMarked when the line holds the mark already and
    // stores::NothingMarked when it is not there.
    static int markInventorySent(db::Query &query, qint64 headId, const db::Query &lines);
    static int markGainSent(db::Query &query, qint64 headId, const db::Query &lines);
    static int markWithdrawn(db::Query &query, qint64 headId, int dataType, const db::Query &lines);

    // A step of a snapshot line, for its mark by the line's key ("head-gid", fixmedins_bchno).
    enum class Step { Inventory, Gain, WithdrawGain, WithdrawInventory };
    static int markStep(db::Query &query, Step step, qint64 headId, const QString &key);
    // 1 when the step of that line is still to send, 0 when not, -1 after a database error
    // (nothing shown).
    static int stepPending(db::Query &query, Step step, qint64 headId, const QString &key);

    // Insured lines with stock that have not gone through both steps.
    static int openIncompleteLines(db::Query &query, qint64 headId);
    // Insured lines with stock of which a step is still on the platform.
    static int openUnwithdrawnLines(db::Query &query, qint64 headId);
    // The snapshot's lines with their goods, for the data view.
    static int openSnapshotView(db::Query &query, qint64 headId);
    // The unit's snapshots, newest first, in the columns of the stock-take picker.
    static int openSnapshotHeads(db::Query &query, int unitId);
};

} // namespace htsys
