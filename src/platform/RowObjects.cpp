/*
 * Turns the current row of a query into a JSON object with one text member per column. Decimal and
 * floating-point columns are rounded to a fixed number of places by formatDecimal, which rounds on
 * the digits of the text rather than on a double. UploadRowObjects reads the column names and
 * types of a statement once, and build then makes one object per row from them. sendRowBatches
 * walks a query from its first row, groups the objects into arrays of batchSize and hands each
 * array to a send callback, optionally recording each batch and skipping rows held by open
 * records.
 */
#include "RowObjects.h"

#include "LongRun.h"
#include "RequestRecords.h"

#include <QMetaType>

#include <algorithm>
#include <optional>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Only these two metadata types count as decimal here; other numeric types fall through to the
// database's own text.
bool isDecimalColumn(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

bool isDateColumn(int typeId)
{
    return typeId == QMetaType::QDate || typeId == QMetaType::QDateTime;
}

// Adds one to a string of decimal digits.
QString incremented(QString digits)
{
    // Works from the last digit: a 9 becomes 0 and carries, and the first other digit goes up by
    // one and ends the carry, so "129" gives "130". When every digit was 9 the loop runs out and a
    // 1 goes in front, so "99" gives "100"; an empty string gives "1".
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

} // namespace

QString formatDecimal(const QVariant &value, int decimals)
{
    // A negative count is treated as 0 places.
    decimals = qMax(0, decimals);
    // With 2 places a null or invalid value gives "0.00"; with 0 places it gives "0".
    if (!value.isValid() || value.isNull())
        return decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0'))
                        : QStringLiteral("0");
    // The double is written out with 17 fixed places and passed back in as a string variant, whose
    // type is not decimal, so it is rounded by the exact-text path below.
    if (isDecimalColumn(value.typeId()))
        return formatDecimal(QString::number(value.toDouble(), 'f', 17), decimals);
    // Exact text of a decimal ([+-]digits[.digits]): rounded digit by digit, half away from
    // zero.
    const QString text = value.toString().trimmed();
    const qsizetype n = text.size();
    // Returns the index of the first non-digit at or after i, or n.
    const auto digitsFrom = [&](qsizetype i) {
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i;
    };
    const bool signed_ = n > 0 && (text[0] == u'+' || text[0] == u'-');
    const bool negative = signed_ && text[0] == u'-';
    const qsizetype wholeStart = signed_ ? 1 : 0;
    const qsizetype wholeEnd = digitsFrom(wholeStart);
    qsizetype fractionStart = wholeEnd, fractionEnd = wholeEnd;
    if (wholeEnd < n && text[wholeEnd] == u'.') {
        fractionStart = wholeEnd + 1;
        fractionEnd = digitsFrom(fractionStart);
    }
    // Any text that does not fit [+-]digits[.digits] falls back to QString::number. This includes
    // text with trailing characters such as an exponent, or text without a single digit, as in "+"
    // or ".". A string that does not parse as a number reads 0 there.
    if (fractionEnd != n || (wholeEnd == wholeStart && fractionEnd == fractionStart))
        return QString::number(text.toDouble(), 'f', decimals);
    QString whole = text.mid(wholeStart, wholeEnd - wholeStart);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // The fraction is padded with decimals+1 zeros, so a short fraction still has a digit at index
    // decimals to decide the rounding.
    const QString fraction = text.mid(fractionStart, fractionEnd - fractionStart)
                             + QString(decimals + 1, QLatin1Char('0'));
    QString digits = whole + fraction.left(decimals);
    // For "-2.345" at 2 places, digits is "234" and the next digit is '5', so it becomes "235" and
    // the result is "-2.35".
    if (fraction.at(decimals) >= QLatin1Char('5'))
        digits = incremented(digits);
    // Strips leading zeros but keeps at least one digit before the point. For "007.5" at 1 place,
    // digits goes from "0075" to "75" and gives "7.5".
    while (digits.size() > decimals + 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    QString out = decimals ? digits.left(digits.size() - decimals) + QLatin1Char('.')
                                 + digits.right(decimals)
                           : digits;
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('0'));
    // Keeps a negative value that rounds to zero unsigned: "-0.001" at 2 places gives digits "000"
    // and "0.00", not "-0.00".
    const bool zero
        = std::all_of(digits.begin(), digits.end(), [](QChar d) { return d == QLatin1Char('0'); });
    return negative && !zero ? QLatin1Char('-') + out : out;
}

// build reads columns by position, so every row passed to it must come from a statement with this
// column layout. A members value at or beyond the column count keeps every column.
UploadRowObjects::UploadRowObjects(const db::Query &rows, int decimals, int members)
    : decimals(decimals)
{
    QStringList fields = rows.fieldNames();
    if (members >= 0 && members < fields.size())
        fields = fields.mid(0, members);
    for (int i = 0; i < fields.size(); ++i)
        columns.push_back({fields[i].toStdString(), rows.fieldTypeId(i)});
    // The names are deduplicated only after columns is filled, so columns still holds every
    // repeated name. The fast append in build is allowed only when no name was removed.
    distinctNames = fields.removeDuplicates() == 0;
}

ordered_json UploadRowObjects::build(const db::Query &row) const
{
    ordered_json object = ordered_json::object();
    // Members of distinct names are appended in order instead of looked up one by one.
    ordered_json::object_t *members
        = distinctNames ? &object.get_ref<ordered_json::object_t &>() : nullptr;
    if (members)
        members->reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = int(i);
        // A column of unknown type (a row set made in memory) goes by its value; the value is
        // made only where the type or the text depends on it.
        const int declared = columns[i].typeId;
        const bool untyped = declared == QMetaType::UnknownType;
        // The value is fetched only where its type is unknown or it is needed for decimal
        // rounding; other columns use the field text.
        const QVariant value = untyped || isDecimalColumn(declared) ? row.value(c) : QVariant();
        const int type = untyped ? value.typeId() : declared;
        const QString text
            = isDecimalColumn(type) ? formatDecimal(value, decimals) : row.field(c).asString();
        if (members)
            members->emplace_back(columns[i].name, text.toStdString());
        else
            object[columns[i].name] = text.toStdString();
    }
    return object;
}

ordered_json RowToUploadObject(const db::Query &row, int decimals)
{
    // Reads the column names and types again on every call; for many rows from one statement, an
    // UploadRowObjects built once avoids that.
    return UploadRowObjects(row, decimals).build(row);
}

ordered_json rowTextObject(const db::Query &query, MemberNames names)
{
    ordered_json object = ordered_json::object();
    const QStringList fields = query.fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        // Lower-casing can make two column names equal, and the later column then replaces the
        // earlier value under the first position.
        const QString name
            = names == MemberNames::LowerCase ? fields.at(i).toLower() : fields.at(i);
        object[name.toStdString()] = query.field(i).asString().toStdString();
    }
    return object;
}

ordered_json reportRowObject(const db::Query &query, int decimals)
{
    ordered_json object = ordered_json::object();
    const QStringList fields = query.fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        const db::Field field = query.field(i);
        QString text = field.asString();
        // A value made only of spaces is skipped as well, but a value that is kept is written
        // untrimmed.
        if (text.trimmed().isEmpty())
            continue;
        const int type = query.fieldTypeId(i);
        // The text goes in as a string variant, so it takes the exact-text rounding: "1.005" at 2
        // places gives "1.01".
        if (isDecimalColumn(type))
            text = formatDecimal(text, decimals);
        else if (isDateColumn(type))
            text = field.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        object[fields.at(i).toStdString()] = text.toStdString();
    }
    return object;
}

QStringList sendRowBatches(db::Query &query, int batchSize,
                           const std::function<ordered_json(const db::Query &)> &object,
                           const std::function<void(const ordered_json &)> &send,
                           const BatchRecord *record)
{
    // The row that was current is restored at the end, after every batch has been sent.
    const int current = query.recNo();
    // The held ids are read once, before any row, so records opened while the batches go out do
    // not change which rows are skipped.
    const QStringList held = record ? heldItemIds(record->transaction) : QStringList();
    QStringList skipped;
    ordered_json batch = ordered_json::array();
    QStringList ids;
    const auto flush = [&] {
        // The request record is made before send and lives until flush returns, so it spans the
        // send of exactly this batch and its ids.
        std::optional<RequestRecord> recorded;
        if (record)
            recorded.emplace(record->transaction, batchItem(record->kind, record->what, ids),
                             record->followedByCaller ? RequestRecord::Follow::ByCaller
                                                      : RequestRecord::Follow::Nothing);
        send(batch);
        batch = ordered_json::array();
        ids.clear();
    };
    // Skipped rows add nothing to the batch, so a batch still holds batchSize sent rows.
    for (query.first(); !query.eof(); query.next()) {
        if (record) {
            const QString id = record->id(query);
            if (held.contains(id)) {
                skipped << id;
                continue;
            }
            ids << id;
        }
        batch.push_back(object(query));
        // A batchSize of 0 or less never matches a size of at least 1, so every row goes in one
        // batch sent after the loop. serveLongRun runs only between full batches.
        if (int(batch.size()) == batchSize) {
            flush();
            serveLongRun();
        }
    }
    // An empty query, or one whose rows are all held, sends nothing.
    if (!batch.empty())
        flush();
    query.setRecNo(current);
    return skipped;
}

} // namespace htsys
