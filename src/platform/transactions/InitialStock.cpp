/*
 * Builds the unit's stock snapshot and sends its lines step by step. PrepareInitialStock finds or
 * creates the current-year head and fills its lines once; SetInitialStockMoment hands the head to
 * the store. Each upload function holds an UploadSession, opens its lines on one query, and hands
 * RunUpload a job whose send, mark and record callbacks share a second query.
 * OpenWhenInitialStockComplete sets the unit's state to 1 only when no line is still incomplete.
 * WithdrawInitialStock and CloseWhenInitialStockWithdrawn run the same cycle in reverse and set
 * the state back to 0.
 */
#include "transactions/InitialStock.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "stores/MarkedRows.h"
#include "transactions/GoodsTransactions.h"

namespace htsys {

namespace {

// The initial stock's uploads share the goods procedures' query and the operator.
struct StepQueries
{
    // RunUpload steps through lines, while sending and marking run on work, so those statements
    // never move the cursor of the rows being sent.
    db::Query lines{ctx().MainConnection};
    db::Query work{ctx().MainConnection};
};

// Used when another upload holds the session: the operator sees the busy notice, and nothing is
// opened or sent.
UploadOutcome busy()
{
    ShowUploadBusy();
    return UploadOutcome::of(UploadOutcome::Busy);
}

using Step = StockUploadStore::Step;

// A snapshot line's step as its record names it, what marks it, and the check that it is
// still to send once the record is written.
void recordSteps(UploadJob &job, StepQueries &q, Step step, qint64 headId)
{
    // The labels are indexed by int(step), so their order must follow Step's numbering.
    static const char *const names[] = {"期初库存", "期初盘盈", "撤销期初盘盈", "撤销期初库存"};
    job.markQuery = &q.work;
    job.item = [step, headId](const db::Query &row) {
        const QString key = row.field(QStringLiteral("fixmedins_bchno")).asString();
        BookedItem item;
        // The booking key joins the step number and the batch key, so step 1 and batch "B7" give
        // "1/B7". The data carries step, head and key so the "stock" writer below can mark the
        // same line later.
        item.key = QStringLiteral("%1/%2").arg(int(step)).arg(key);
        item.kind = QStringLiteral("stock");
        item.data = {{"step", int(step)}, {"head", headId}, {"key", key.toStdString()}};
        item.text = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[int(step)]), key);
        return item;
    };
    // The check runs on a fresh query against the stored state, not on the row that was read
    // before the record was written.
    job.pending = [step, headId](const db::Query &row) {
        db::Query check(ctx().MainConnection);
        return StockUploadStore::stepPending(
            check, step, headId, row.field(QStringLiteral("fixmedins_bchno")).asString());
    };
}

// Settled as booked: the step is marked as the upload would have marked it; a line holding the
// mark already is as the booking leaves it, and one that is gone has nothing to mark.
[[maybe_unused]] const bool stockWriter
    = (registerBookedWriter(QStringLiteral("stock"),
                            [](db::Query &query, const db::RequestRecordRow &,
                               const nlohmann::ordered_json &data, const PlatformReply &) {
                                // A record whose data is not an object cannot name a line, so it
                                // is reported as -1.
                                if (!data.is_object())
                                    return -1;
                                const int marked = StockUploadStore::markStep(
                                    query, Step(data.value("step", 0)),
                                    data.value("head", qint64(0)),
                                    QString::fromStdString(data.value("key", "")));
                                // A line already marked counts as settled (0); every other result
                                // of markStep is passed through unchanged.
                                return marked == stores::AlreadyMarked ? 0 : marked;
                            }),
       true);

} // namespace

std::optional<StockSnapshotHead> PrepareInitialStock(int UnitId)
{
    db::Query query(ctx().MainConnection);
    bool ok = false;
    std::optional<StockSnapshotHead> head = StockUploadStore::currentYearHead(query, UnitId, &ok);
    // A failed read stops here. A missing head is inserted and then read again, because the
    // inserted row's id is only known after the read.
    if (!ok)
        return std::nullopt;
    if (!head) {
        if (StockUploadStore::insertCurrentYearHead(query, UnitId) != 0)
            return std::nullopt;
        head = StockUploadStore::currentYearHead(query, UnitId, &ok);
        if (!ok)
            return std::nullopt;
    }
    // The insert reported success but the head still cannot be read back.
    if (!head) {
        ShowMessageBox(QStringLiteral("数据准备错误，请联系系统开发商"), messageCaption(),
                       QStringLiteral("error"), 1);
        return std::nullopt;
    }
    // Lines are taken once: a snapshot that has lines (even one) is never filled again,
    // so no goods can appear in it twice.
    int count = StockUploadStore::lineCount(query, head->id);
    if (count == 0) {
        if (StockUploadStore::insertLinesFromStock(query, *head, UnitId) != 0)
            return std::nullopt;
        count = StockUploadStore::lineCount(query, head->id);
    }
    // A negative count is a failed count query, whether it came before or after the fill.
    if (count < 0)
        return std::nullopt;
    // The stock gave no lines even after the fill.
    if (count == 0) {
        ShowMessageBox(QStringLiteral("明细数据准备错误，请联系系统开发商"), messageCaption(),
                       QStringLiteral("error"), 1);
        return std::nullopt;
    }
    const std::optional<StockUploadUnit> unit = StockUploadStore::readUnit(query, UnitId);
    // The reset happens only when the unit's row exists and points to another snapshot; a unit
    // without a row is left as it is.
    if (unit && unit->snapshotId != head->id
        && StockUploadStore::resetToSnapshot(query, UnitId, *head) != 0)
        return std::nullopt;
    return head;
}

int SetInitialStockMoment(int UnitId, const StockSnapshotHead &Head)
{
    db::Query query(ctx().MainConnection);
    return StockUploadStore::setSnapshot(query, UnitId, Head);
}

// The session is held in a local for the whole run; if it cannot be acquired, nothing is opened.
UploadOutcome UploadInitialInventory(const StockSnapshotHead &Head, const UploadProgress &progress)
{
    UploadSession session;
    if (!session.acquired())
        return busy();
    StepQueries q;
    if (StockUploadStore::openInventoryLines(q.lines, Head.id) != 0)
        return UploadOutcome::of(UploadOutcome::NotStarted);
    UploadJob job;
    job.transaction = QStringLiteral("3501");
    // Both send and mark capture job and q by reference. This is valid because RunUpload finishes
    // before either goes out of scope.
    job.send = [&](nlohmann::ordered_json &object, std::optional<PlatformReply> &answer) {
        return SendGoodsLine(job.transaction, q.work, ctx().WorkNo, std::move(object), answer);
    };
    job.mark = [&](const db::Query &row) {
        return StockUploadStore::markInventorySent(q.work, Head.id, row);
    };
    recordSteps(job, q, Step::Inventory, Head.id);
    // Only the inventory step installs a stop handler. When out.waiting is set, the retry hint is
    // left off the reply text.
    job.onStop = [](const UploadOutcome &out) {
        // A line waiting for confirmation is not sent again by a retry: its text says where to go.
        ShowMessageBox(ctx().LastResponse
                           + (out.waiting ? QString() : QStringLiteral("或请重试再次上传")),
                       messageCaption(), QStringLiteral("error"), 1);
    };
    job.progress = progress;
    return RunUpload(q.lines, job);
}

UploadOutcome UploadInitialGain(const StockSnapshotHead &Head, const UploadProgress &progress)
{
    UploadSession session;
    if (!session.acquired())
        return busy();
    StepQueries q;
    if (StockUploadStore::openGainLines(q.lines, Head.id) != 0)
        return UploadOutcome::of(UploadOutcome::NotStarted);
    UploadJob job;
    job.transaction = QStringLiteral("3502");
    // Six decimals, and the operator after the columns.
    job.build = [](const db::Query &row) {
        nlohmann::ordered_json object = RowToUploadObject(row, 6);
        object["inv_chg_opter_name"] = ctx().UserInfo.user_name.toStdString();
        return object;
    };
    job.send = [&](nlohmann::ordered_json &object, std::optional<PlatformReply> &answer) {
        return SendGoodsLine(job.transaction, q.work, ctx().WorkNo, std::move(object), answer);
    };
    job.mark = [&](const db::Query &row) {
        return StockUploadStore::markGainSent(q.work, Head.id, row);
    };
    recordSteps(job, q, Step::Gain, Head.id);
    job.progress = progress;
    return RunUpload(q.lines, job);
}

// If the query fails, the function returns false without a message. An empty result means every
// line is complete, so the state becomes 1.
bool OpenWhenInitialStockComplete(int UnitId, qint64 HeadId)
{
    db::Query query(ctx().MainConnection);
    if (StockUploadStore::openIncompleteLines(query, HeadId) != 0)
        return false;
    if (query.isEmpty())
        return StockUploadStore::setState(query, UnitId, 1) == 0;
    ShowMessageBox(QStringLiteral("初始化未完成，还有商品信息未上传，请联系开发商或系统管理员"),
                   messageCaption(), QStringLiteral("wring"), 1);
    return false;
}

// DataType is passed unchanged to the store's open and mark calls. For the record step, 2 selects
// WithdrawGain and any other value selects WithdrawInventory.
UploadOutcome WithdrawInitialStock(qint64 HeadId, int DataType, const UploadProgress &progress)
{
    UploadSession session;
    if (!session.acquired())
        return busy();
    StepQueries q;
    if (StockUploadStore::openWithdrawalLines(q.lines, HeadId, DataType) != 0)
        return UploadOutcome::of(UploadOutcome::NotStarted);
    UploadJob job;
    job.transaction = QStringLiteral("3507");
    job.send = [&](nlohmann::ordered_json &object, std::optional<PlatformReply> &answer) {
        return SendGoodsLine(job.transaction, q.work, ctx().WorkNo, std::move(object), answer);
    };
    job.mark = [&](const db::Query &row) {
        return StockUploadStore::markWithdrawn(q.work, HeadId, DataType, row);
    };
    job.withdraws = true;
    recordSteps(job, q, DataType == 2 ? Step::WithdrawGain : Step::WithdrawInventory, HeadId);
    job.progress = progress;
    return RunUpload(q.lines, job);
}

// An empty result means nothing of the snapshot is still unwithdrawn, so the unit's state returns
// to 0.
bool CloseWhenInitialStockWithdrawn(int UnitId, qint64 HeadId)
{
    db::Query query(ctx().MainConnection);
    if (StockUploadStore::openUnwithdrawnLines(query, HeadId) != 0)
        return false;
    if (query.isEmpty())
        return StockUploadStore::setState(query, UnitId, 0) == 0;
    ShowMessageBox(QStringLiteral("删除初始化数据失败！"), QStringLiteral("提示"),
                   QStringLiteral("wring"), 1);
    return false;
}

} // namespace htsys
