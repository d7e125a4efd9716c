// The maker's text files (price limits, catalogue lists, treatment items, catalogue changes,
// the drug list) and what they write: per file layout a table of column rules that turns a
// line's fields into the bound values of the statements the layout writes, which lines it
// takes, and the statements run before its first line and after its last. The entries that
// look rows up line by line (herbal prices) and the statements that need no file (clearing
// prices, the change table) are here too.
#pragma once

#include "Query.h"
#include "stores/CatalogueFileStore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace htsys::db {

struct MakerLayoutRules;

enum class MakerLayout {
    PriceLimits,        // "price.txt" as served: price limits above 0, with remarks and flags
    ServerPrices,       // "price.txt" as served: every code but the herbal ones, any price
    Restrictions,       // "price.txt" as served: the remarks (fields 0 and 2) only
    PaymentPrices,      // the local "price.txt" in the catalogue layout, into yb_ybml
    TemporaryCatalogue, // the same into yb_ybml_tmp, then merged into yb_ybml
    TreatmentItems,     // the local "xiangmu.txt", into yb_ybml
    ChangesLocal,       // the local "chageprice.txt" (a header line, "null" is NULL)
    ChangesServer,      // "chageprice.txt" as served (every field a text)
    DrugList,           // "yb_drug_ml.txt": the codes the drug catalogue lacks
};

// The 40 columns of yb_ybml in table order.
const QStringList &mergedCatalogueColumns();

// Trims blanks and control characters (bytes up to 32) at both ends.
QByteArrayView trimmedField(QByteArrayView field);
// A field as a number: false when it is none (an empty field, "abc", "inf").
bool fieldNumber(QByteArrayView field, double &value);
// A price: the number, 0 when the field is none.
double fieldPrice(QByteArrayView field);
// A number in its shortest plain decimal form ("12.5", "3").
QByteArray shortestDecimal(double value);

class MakerFilePlan
{
public:
    // The layout's line rules; its statements are made by prepare.
    explicit MakerFilePlan(MakerLayout layout);

    // Makes the layout's statements; schema is the catalogue schema prefix ("qtk."). The drug
    // list learns the drug catalogue's columns first (a failure is shown by Idb). False when
    // that table cannot be read.
    bool prepare(Query &query, const QString &schema, Dialect dialect);

    MakerLayout layout() const;
    // The index of the first line read (1 when the file starts with a header line).
    int firstLine() const;
    // Lines per statement: rows gathered are sent when a line's index (from 0 over the whole
    // file) is a positive multiple of it, and after the last line.
    int batchLines() const;
    // Whether the layout takes the line.
    bool takes(const LineFields &fields) const;
    // Appends the values of a taken line to the rows of each statement whose condition it
    // meets (rows holds one BulkRows per statement); false, nothing appended, when the line
    // is not taken.
    bool appendRows(const LineFields &fields, QList<BulkRows> &rows) const;

    int statementCount() const { return int(statements.size()); }
    // A statement of one row: its values bound ("?"), constants written in.
    QString statement(int index) const { return statements.value(index); }
    int parameterCount(int index) const { return parameters.value(index); }
    // Statements run in the import's transaction before the first line and after the last.
    QStringList before() const { return beforeLines; }
    // The drug list: the drug catalogue's columns as the table spells them.
    QStringList columns() const { return columnNames; }
    // Whether a column of the drug list holds texts (an empty value elsewhere is NULL).
    bool isTextColumn(int column) const { return textColumns.value(column, true); }
    QStringList after() const { return afterLines; }

private:
    const MakerLayoutRules *rules = nullptr;
    int columnCount = 0; // the drug list: the drug catalogue's columns
    QStringList columnNames;
    QList<bool> textColumns;
    QStringList statements;
    QList<int> parameters;
    QStringList beforeLines, afterLines;
};

// Statements of the entries without a file layout.
class MakerFileStore
{
public:
    explicit MakerFileStore(Query &query)
        : query(query)
    {}

    // The largest statement the server takes (max_allowed_packet); 0 when unknown.
    qint64 packetLimit();
    // Every payment price of yb_ybml but those of codes starting with 0, T, Q or J set to 0.
    int clearPaymentPrices();
    // The herbal price limits (codes starting with T) set to 0.
    int clearHerbalPrices(const QString &schema);
    // Creates the change table when it is missing, in the dialect's own form. 0 or -1.
    int ensureChangeTable(Dialect dialect);
    // Empties the change table inside a transaction (truncate would end it).
    static QString emptyChangeTable() { return QStringLiteral("delete from chageprice"); }

    // Herbal prices, one line at a time. A price limit of a code from the local file: a
    // limit of the province or of the pooling area (first four characters of area) is made
    // valid with the price, otherwise a row is added.
    int setHerbalLimit(const QString &schema, const QString &code, const QByteArray &price,
                       const QString &area);
    // A limit of a code from the downloaded file: the code's rows replaced by one row.
    int replaceHerbalLimit(const QString &schema, const QString &code, const QByteArray &price);
    // The merged catalogue's herbal piece of the name (full-width parentheses taken as plain
    // ones on both sides) gets the price and level; its insurance name becomes name, or the
    // catalogue's own name when name is null.
    int setHerbalPriceByName(const QString &nameKey, const QByteArray &price, const QString &level,
                             const QString &name);

private:
    Query &query;
};

} // namespace htsys::db
