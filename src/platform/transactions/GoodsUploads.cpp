#include "transactions/GoodsUploads.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "PlatformServices.h"
#include "stores/MarkedRows.h"
#include "stores/StockUploadStore.h"
#include "transactions/GoodsTransactions.h"

namespace htsys {

namespace {

// The transaction that sends a document's lines.
const char *transactionOf(GoodsDocument kind)
{
    switch (kind) {
    case GoodsDocument::Sale:
        return "3505";
    case GoodsDocument::SaleReturn:
        return "3506";
    case GoodsDocument::Purchase:
        return "3503";
    case GoodsDocument::PurchaseReturn:
        return "3504";
    case GoodsDocument::StockTake:
    case GoodsDocument::SaleReturnAsGain:
    case GoodsDocument::PurchaseReturnAsLoss:
        return "3502";
    }
    return "";
}

bool openAt(const std::optional<StockUploadUnit> &unit, const QDateTime &moment)
{
    return unit && unit->state == 1 && unit->openedAt.isValid() && moment.isValid()
           && unit->openedAt <= moment;
}

void logGeneral(const QString &text)
{
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
}

const char *const documentNames[]
    = {"销售单", "销售退货单", "盘点单", "采购入库单", "采购退货单", "销售退货单", "采购退货单"};

// A goods line's item key: the kind, the document, the goods, the batch key and the line's own
// batch (sales and sale returns).
QString lineItemKey(GoodsDocument kind, int documentId, const QString &gid, const QString &key,
                    const QString &batchid)
{
    return QStringLiteral("%1/%2/%3/%4/%5").arg(int(kind)).arg(documentId).arg(gid, key, batchid);
}

// A returned row goes as a return or, when its goods came before the opening, as a stock change,
// each keyed its own way: the claims of the other form, and for a sale return also its own under
// any batch key (which names the sale returned, and may name another once that is corrected).
QList<BookedItem::OtherClaim> otherClaims(GoodsDocument kind, int documentId,
                                          const GoodsDocumentStore::LineKey &line)
{
    const auto claim = [&](GoodsDocument as, const QString &key) {
        return BookedItem::OtherClaim{QString::fromLatin1(transactionOf(as)),
                                      lineItemKey(as, documentId, line.gid, key, QString()),
                                      QString()};
    };
    const QString document = QString::number(documentId);
    // A sale return under any batch key: its goods, then its own batch.
    const auto anySaleReturn = [&](const QString &batchid) {
        const GoodsDocument as = GoodsDocument::SaleReturn;
        return BookedItem::OtherClaim{
            QString::fromLatin1(transactionOf(as)),
            QStringLiteral("%1/%2/%3/").arg(int(as)).arg(documentId).arg(line.gid),
            QLatin1Char('/') + batchid};
    };
    switch (kind) {
    case GoodsDocument::SaleReturn:
        return {anySaleReturn(line.batchid),
                claim(GoodsDocument::SaleReturnAsGain,
                      QStringLiteral("%1-%2-%3").arg(document, line.gid, line.batchid))};
    case GoodsDocument::SaleReturnAsGain: // the key is document-goods-batch
        return {anySaleReturn(line.key.section(QLatin1Char('-'), 2))};
    case GoodsDocument::PurchaseReturn: // the key is goods-batch
        return {claim(GoodsDocument::PurchaseReturnAsLoss, document + QLatin1Char('-') + line.key)};
    case GoodsDocument::PurchaseReturnAsLoss: // the key is document-goods-batch
        return {claim(GoodsDocument::PurchaseReturn, line.key.section(QLatin1Char('-'), 1))};
    default:
        return {};
    }
}

// A goods line as its record names it: the document, the line's key and what marks it. number
// is the document's number (a sale's, else empty).
BookedItem goodsLine(GoodsDocument kind, int documentId, const QString &number,
                     const GoodsDocumentStore::LineKey &line)
{
    BookedItem item;
    const int k = int(kind);
    item.key = lineItemKey(kind, documentId, line.gid, line.key, line.batchid);
    item.otherClaims = otherClaims(kind, documentId, line);
    // Workstations that key a sale line by its batch key alone claim it in that form: so does
    // this one, so that each holds the lines the other has in flight (two lines sharing a batch
    // key are then not in flight at once). Their settling marks the line by the sale's number,
    // which the data carries for them.
    if (kind == GoodsDocument::Sale)
        item.claim = lineItemKey(kind, documentId, line.gid, line.key, QString());
    item.kind = QStringLiteral("goods");
    item.data = {{"kind", k}, {"document", documentId}};
    if (kind == GoodsDocument::Sale)
        item.data["num"] = number.toStdString();
    item.data["gid"] = line.gid.toStdString();
    item.data["key"] = line.key.toStdString();
    item.data["batchid"] = line.batchid.toStdString();
    item.text = QStringLiteral("%1%2 商品%3 批次%4")
                    .arg(QString::fromUtf8(documentNames[k]))
                    .arg(documentId)
                    .arg(line.gid, line.key);
    // Two lines may share a batch key: the line's own batch tells them apart.
    if (!line.batchid.isEmpty() && !line.key.endsWith(QLatin1Char('-') + line.batchid))
        item.text += QStringLiteral("（明细批次%1）").arg(line.batchid);
    return item;
}

// Settled as booked: the line is marked as the upload would have marked it; a line holding its
// mark already is as the booking leaves it. A sale line recorded by its batch key alone is the
// one unmarked line of the document with that goods and key; when several share the key, which
// one the platform booked is not known, and none is marked. A line that is not there has nothing
// to mark (stores::NothingMarked).
int markBookedLine(db::Query &query, const db::RequestRecordRow &record,
                   const nlohmann::ordered_json &data)
{
    if (!data.is_object())
        return -1;
    const GoodsDocument kind = GoodsDocument(data.value("kind", 0));
    const int document = data.value("document", 0);
    GoodsDocumentStore::LineKey line{QString::fromStdString(data.value("gid", "")),
                                     QString::fromStdString(data.value("key", "")),
                                     QString::fromStdString(data.value("batchid", ""))};
    if (kind == GoodsDocument::Sale && line.batchid.isEmpty()) {
        QStringList batches;
        const int lines = GoodsDocumentStore::saleLinesOfKey(query, document, line, batches);
        if (lines < 0)
            return -1;
        if (batches.size() > 1) {
            const QString what = record.itemText.isEmpty() ? line.key : record.itemText;
            ctx().LastResponse
                = QStringLiteral("“%1”的请求记录只写明了批次号，单据中有%2条未上传的明细"
                                 "（明细批次%3）使用该批次号，无法确定平台办理的是哪一条，"
                                 "上传标志未写入，该请求仍为待确认。请在医保平台核实：确认为"
                                 "“平台未办理”可关闭该记录，之后上传时这%2条明细都会再次发送。")
                      .arg(what)
                      .arg(batches.size())
                      .arg(batches.join(QStringLiteral("、")));
            return -1;
        }
        // Every line of the key holds its mark, or there is none.
        if (batches.isEmpty())
            return lines > 0 ? 0 : stores::NothingMarked;
        line.batchid = batches.first();
    }
    const int marked = GoodsDocumentStore::markLine(query, kind, document, line);
    return marked == stores::AlreadyMarked ? 0 : marked;
}

[[maybe_unused]] const bool goodsWriter
    = (registerBookedWriter(QStringLiteral("goods"),
                            [](db::Query &query, const db::RequestRecordRow &record,
                               const nlohmann::ordered_json &data, const PlatformReply &) {
                                return markBookedLine(query, record, data);
                            }),
       true);

// What a run reads once for all its documents: the unit's row and a successful network probe
// (a failed probe is tried again by the next document).
struct RunReads
{
    quint64 run = 0;
    int unitId = 0;
    std::optional<StockUploadUnit> unit;
    QString reachedUrl;
};

RunReads &runReads()
{
    static RunReads reads;
    const quint64 run = CurrentUploadRun();
    if (reads.run != run) {
        reads = RunReads{};
        reads.run = run;
    }
    return reads;
}

std::optional<StockUploadUnit> unitOfRun(db::Query &query, int unitId)
{
    RunReads &reads = runReads();
    if (reads.unitId != unitId || !reads.unit) {
        reads.unit = StockUploadStore::readUnit(query, unitId);
        reads.unitId = unitId;
    }
    return reads.unit;
}

bool reachableInRun(const QString &url)
{
    RunReads &reads = runReads();
    if (!reads.reachedUrl.isEmpty() && reads.reachedUrl == url)
        return true;
    if (!CheckInternetConnection(url))
        return false;
    reads.reachedUrl = url;
    return true;
}

} // namespace

bool IsInventoryUploadOpen(int UnitId, const QDateTime &Moment)
{
    db::Query query(ctx().MainConnection);
    return openAt(StockUploadStore::readUnit(query, UnitId), Moment);
}

UploadOutcome UploadGoodsDocument(GoodsDocument kind, int DocumentId, int UnitId,
                                  const UploadProgress &progress)
{
    const UploadOutcome notStarted = UploadOutcome::of(UploadOutcome::NotStarted);
    UploadSession session;
    if (!session.acquired()) {
        ShowUploadBusy();
        return UploadOutcome::of(UploadOutcome::Busy);
    }
    ModuleContext &c = ctx();
    db::Query header(c.MainConnection);
    db::Query lines(c.MainConnection);
    // The procedures' own query (a sign-in made on the way must not take over the header).
    db::Query work(c.MainConnection);

    // The unit's row is read once per run and tested against now and the document's date.
    const std::optional<StockUploadUnit> unit = unitOfRun(header, UnitId);
    if (!openAt(unit, QDateTime::currentDateTime())) {
        logGeneral(QStringLiteral("开通进销存时间错误"));
        return notStarted;
    }
    if (c.InstitutionCode.isEmpty())
        LoadInsuranceConfig(c.WorkNo);
    if (!reachableInRun(c.PlatformUrl)) {
        logGeneral(QStringLiteral("连接网络") + c.PlatformUrl + QStringLiteral("错误"));
        return notStarted;
    }
    if (GoodsDocumentStore::openDocument(header, lines, kind, DocumentId, currentDialect()) != 0
        || header.isEmpty())
        return notStarted;
    if (!openAt(unit, GoodsDocumentStore::headerDate(header, kind)))
        return notStarted;

    UploadJob job;
    job.transaction = QString::fromLatin1(transactionOf(kind));
    job.send = [&](nlohmann::ordered_json &object, std::optional<PlatformReply> &answer) {
        // The platform would book a line under an empty batch key: it is never sent.
        if (QString::fromStdString(object.value("fixmedins_bchno", std::string())).isEmpty()) {
            ShowMessageBox(QStringLiteral("商品%1的明细找不到原销售单据，无法生成批次号，"
                                          "未上传；本单据已停止上传。")
                               .arg(QString::fromStdString(
                                   object.value("fixmedins_hilist_id", std::string()))),
                           messageCaption(), QStringLiteral("error"), 1);
            return -1;
        }
        return SendGoodsLine(job.transaction, work, c.WorkNo, std::move(object), answer);
    };
    // The current row's key, read once for its record, its check and its mark.
    int keyRow = -1;
    GoodsDocumentStore::LineKey key;
    const auto keyOf = [&](const db::Query &row) -> const GoodsDocumentStore::LineKey & {
        if (row.recNo() != keyRow) {
            key = GoodsDocumentStore::lineKey(kind, row);
            keyRow = row.recNo();
        }
        return key;
    };
    job.mark = [&](const db::Query &row) {
        return GoodsDocumentStore::markLine(work, kind, DocumentId, keyOf(row));
    };
    job.markQuery = &work;
    job.members = GoodsDocumentStore::objectColumns(kind, lines);
    const QString number
        = kind == GoodsDocument::Sale ? header.field(QStringLiteral("num")).asString() : QString();
    job.item = [&](const db::Query &row) {
        return goodsLine(kind, DocumentId, number, keyOf(row));
    };
    job.pending = [&](const db::Query &row) {
        db::Query check(c.MainConnection);
        return GoodsDocumentStore::linePending(check, kind, DocumentId, keyOf(row));
    };
    job.progress = progress;
    return RunUpload(lines, job);
}

UploadOutcome UploadSales(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::Sale, DocumentId, UnitId, progress);
}

UploadOutcome UploadSalesReturn(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::SaleReturn, DocumentId, UnitId, progress);
}

UploadOutcome UploadInventoryChange(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::StockTake, DocumentId, UnitId, progress);
}

UploadOutcome UploadPurchase(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::Purchase, DocumentId, UnitId, progress);
}

UploadOutcome UploadPurchaseReturn(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::PurchaseReturn, DocumentId, UnitId, progress);
}

UploadOutcome UploadSalesAsStockChange(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::SaleReturnAsGain, DocumentId, UnitId, progress);
}

UploadOutcome UploadReturnAsStockChange(int DocumentId, int UnitId, const UploadProgress &progress)
{
    return UploadGoodsDocument(GoodsDocument::PurchaseReturnAsLoss, DocumentId, UnitId, progress);
}

} // namespace htsys
