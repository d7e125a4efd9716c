// The host's goods documents as the uploads read and mark them: sales and their returns,
// stock-takes, purchase receipts and purchase returns. Every statement of those tables that
// the uploads and the upload status screen run is here, with bound values.
#pragma once

#include "Query.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace htsys {

// A host document as one uploader sends it.
enum class GoodsDocument {
    Sale,                 // 3505: the lines of a sale document with amount > 0
    SaleReturn,           // 3506: the lines of a sale document with amount <= 0
    StockTake,            // 3502: the lines of a stock-take whose quantities differ
    Purchase,             // 3503: a purchase receipt
    PurchaseReturn,       // 3504: a purchase return to the supplier
    SaleReturnAsGain,     // 3502 "103": a sale return whose sale predates the opening
    PurchaseReturnAsLoss, // 3502 "104": a purchase return whose purchase predates it
};

// The document types of the upload status list (its column lx).
enum GoodsListType {
    ListSale = 1,
    ListSaleReturn = 2,
    ListPurchase = 3,
    ListPurchaseReturn = 4,
    ListStockTake = 5,
    ListMaterialIssue = 6,
};

class GoodsDocumentStore
{
public:
    // The document's header (the columns the uploads read: a sale's number and the date the
    // opening gate tests); the query holds no row when the document does not exist or is in
    // a state that is not sent. 0, or -1 after the database error was shown.
    static int openHeader(db::Query &query, GoodsDocument kind, int documentId);
    // The header's date that the opening gate tests.
    static QDateTime headerDate(const db::Query &header, GoodsDocument kind);

    // The document's insured lines not yet uploaded, one row per request object: the
    // columns are the object's members, in the order the platform lists them, followed by a
    // sale line's own batch (objectColumns). Each line comes once however the joined tables
    // repeat it.
    static int openPendingLines(db::Query &query, GoodsDocument kind, int documentId);
    // The number of leading columns of the pending lines that make the request object.
    static int objectColumns(GoodsDocument kind, const db::Query &lines);
    // The header and the pending lines at once, as openHeader and openPendingLines give them
    // (header holds no row when the document is missing or not sent; lines may be empty). On
    // MySQL one statement reads both: the header left-joined with its pending lines, so a
    // missing document gives no row and one with nothing pending a row without a line.
    static int openDocument(db::Query &header, db::Query &lines, GoodsDocument kind, int documentId,
                            db::Dialect dialect);
    // Keeps the first row of each line as its mark names it (goods and its row's batch).
    static void keepOneRowPerLine(db::Query &lines, GoodsDocument kind);

    // What names one line for its record and mark: the goods, the batch key it is sent under
    // and the line's own batch (sales and sale returns, whose key may name another line's).
    struct LineKey
    {
        QString gid, key, batchid;
    };
    // The key of the current row of lines (a row of openPendingLines).
    static LineKey lineKey(GoodsDocument kind, const db::Query &lines);
    // Marks the line uploaded: 0; -1 after the database error was shown; stores::AlreadyMarked
    // when the line was there holding the mark already, stores::NothingMarked when it was not
    // there.
    static int markLine(db::Query &query, GoodsDocument kind, int documentId, const LineKey &line);
    // The lines of a sale document that line's goods and batch key name (a line's batch key may
    // be shared: one line names another's batch as its old batch), marked or not, with the own
    // batches of the unmarked ones in unmarked. -1 after the database error was shown.
    static int saleLinesOfKey(db::Query &query, int documentId, const LineKey &line,
                              QStringList &unmarked);
    // 1 when a line of that key is still unmarked, 0 when none is, -1 after a database error
    // (nothing shown).
    static int linePending(db::Query &query, GoodsDocument kind, int documentId,
                           const LineKey &line);

    // The unit's documents of the days from..to with insured lines still pending (or,
    // with uploaded, already uploaded): id, num, ts (the number of such lines), lx.
    static int openDocumentList(db::Query &query, int unitId, const QDate &from, const QDate &to,
                                bool uploaded);
    // The lines of one listed document for the data view.
    static int openDocumentLines(db::Query &query, int listType, int documentId);
};

} // namespace htsys
