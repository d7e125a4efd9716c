// The catalogue tables that the platform's version files fill: for each catalogue number
// the table, the rules that turn a line of the file into a row (which line comes first,
// how many fields, which lines are skipped, how a field becomes a value, where the
// version stands) and the update clause of its multi-row upsert. Two layouts read the
// same files: the catalogue tables in the catalogue schema, every field by position, and
// the merged catalogue yb_ybml through fixed column mappings.
#pragma once

#include "Query.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

namespace htsys::db {

struct CatalogueLayout;

// The fields of one line, as views into the line's UTF-8 bytes.
using LineFields = QVarLengthArray<QByteArrayView, 128>;

// Splits a line at tab characters (empty fields count).
void splitFields(QByteArrayView line, LineFields &fields);

// Reads a catalogue date and time: "yyyy-MM-dd HH:mm:ss" (or with "/" or "T"), a bare
// date, "yyyyMMdd", "yyyyMMddHHmmss" or the platform's 17 digits with milliseconds. False
// when the text is no valid date and time.
bool readCatalogueDateTime(QStringView text, QDateTime &out);

class CatalogueImportPlan
{
public:
    enum class Target { CatalogueTable, MergedCatalogue };

    // Whether the number has a layout for the target (1303 and unknown numbers have none:
    // their files are counted and nothing is written).
    static bool hasLayout(Target target, const QString &infNo);
    // The table of a number in the catalogue schema ("yb_drug_ml"), empty when none.
    static QString catalogueTable(const QString &infNo);

    // Learns the target table's columns from a select that returns no row (its failure is
    // shown by Idb) and makes the statement of one row, its values bound ("?"). False when
    // there is no layout or the table cannot be read. Schema is the catalogue schema prefix
    // ("qtk.").
    bool prepare(Query &query, Target target, const QString &infNo, const QString &schema,
                 Dialect dialect);

    QString table() const { return tableName; }
    // The first line to import: the caller's start line or line 0, by the layout.
    int firstLine(int importStartLine) const;
    int batchSize() const;
    // The number of bound values of a row.
    int parameterCount() const { return parameters; }
    // Appends the values of the line as a row of rows; false (nothing appended) when the
    // line is skipped: an empty line, or one that fails the layout's line test.
    bool appendRow(const LineFields &fields, BulkRows &rows) const;
    // The version name a line carries; empty when the layout has none.
    QString versionOf(const LineFields &fields) const;
    // True when the version of every imported line counts (the last one stays), false when
    // only the first imported line's does.
    bool versionOfEveryLine() const;
    // The statement of one row: the columns, "?" for each bound value (constants written
    // in), and the update clause; executed once per batch for all its rows.
    QString statement() const { return insertSql; }
    // The final statement of the import also goes to the platform day log.
    bool logsFinalStatement() const;
    // Empties the table (inside the import's transaction, so never "truncate").
    QString emptyingStatement() const;

private:
    const CatalogueLayout *layout = nullptr;
    Target target = Target::CatalogueTable;
    QString tableName;
    QString insertSql;
    int columnCount = 0;  // columns of the table
    int parameters = 0;   // bound values per row
    QByteArray nowText;   // "yyyy-MM-dd HH:mm:ss" when the import began
    QByteArray todayText; // today at midnight
};

} // namespace htsys::db
