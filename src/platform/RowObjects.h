// Request objects made from a result row: one member per column of the query's current
// row, as the uploads of goods, departments, reports and records send them, and the one
// rounding of their decimal columns.
#pragma once

#include "Query.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace htsys {

// How a member is named after its column.
enum class MemberNames { AsColumn, LowerCase };

// Every column as a text member, empty ones included: null gives "", date-times
// "yyyy-MM-dd HH:mm:ss", dates "yyyy-MM-dd", anything else (numbers too) the text the
// database gives.
nlohmann::ordered_json rowTextObject(const db::Query &query, MemberNames names);

// The report rule: a column whose trimmed text is empty is left out; decimal and
// floating-point columns are written with the given number of decimals ("%0.6f" or
// "%0.2f", exactly), date and date-time columns as "yyyy-MM-dd HH:mm:ss", every other
// column as its untrimmed text. Member names are the columns' own.
nlohmann::ordered_json reportRowObject(const db::Query &query, int decimals);

// The goods rule: one member per column, named as the statement names it, every value a
// JSON string: floating-point and decimal columns with exactly `decimals` places ("%0.4f";
// null reads 0), any other column as its text (integers as digits, null as ""). Never a
// JSON number, boolean or null.
nlohmann::ordered_json RowToUploadObject(const db::Query &row, int decimals = 4);

// The goods rule for the rows of one statement, its columns read once: the first `members`
// columns (every column when negative).
class UploadRowObjects
{
public:
    UploadRowObjects(const db::Query &rows, int decimals, int members = -1);
    nlohmann::ordered_json build(const db::Query &row) const;

private:
    struct Column
    {
        std::string name;
        int typeId;
    };
    std::vector<Column> columns;
    bool distinctNames = true;
    int decimals;
};

// A decimal value (exact text or a number) with the given number of places, rounded half
// away from zero, "." as separator, no grouping; null reads 0.
QString formatDecimal(const QVariant &value, int decimals);

// How the batches of a run that books are recorded (RequestRecords.h): each batch's request
// under the ids of its rows; rows whose ids an open record holds are left out.
struct BatchRecord
{
    QString transaction;                          // "3301A"
    std::function<QString(const db::Query &)> id; // the id of a row
    QString kind;                                 // how settling a batch as booked writes
    QString what;                                 // what a batch is called for the operator
    bool followedByCaller = false; // the procedure closes the record with its local rows
};

// Goes over the query's rows from the first, gathering object(row) into arrays of batchSize
// and handing each full array, then the rest when there is one, to send. Every batch is sent
// whatever became of the one before. The query's current row is kept. With a record, each batch
// is recorded before it leaves and the ids of the rows held by open records are returned
// (those rows are not sent).
QStringList sendRowBatches(db::Query &query, int batchSize,
                           const std::function<nlohmann::ordered_json(const db::Query &)> &object,
                           const std::function<void(const nlohmann::ordered_json &)> &send,
                           const BatchRecord *record = nullptr);

} // namespace htsys
