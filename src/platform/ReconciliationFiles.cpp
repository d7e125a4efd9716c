#include "ReconciliationFiles.h"

#include "ExactDecimal.h"
#include "Gbk.h"
#include "Query.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>

namespace htsys {

namespace {

const QByteArray Null = QByteArrayLiteral("null");

// The text a value holds as a text, without a copy; null for a value of another type.
const QString *heldText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? static_cast<const QString *>(value.constData())
                                                : nullptr;
}

// The value of a column of a row of the list; null past the row's end.
const QVariant &cell(const QVector<QVariant> &values, int column)
{
    static const QVariant none;
    return column < values.size() ? values.at(column) : none;
}

// A decimal text of exactly two places ("-12.50", as the driver gives a DECIMAL(n,2)) in
// hundredths; false for any other text.
bool twoPlaceCents(QStringView text, qint64 &cents)
{
    const qsizetype n = text.size();
    if (n < 4 || text.at(n - 3) != QLatin1Char('.'))
        return false;
    qsizetype i = text.at(0) == QLatin1Char('-') ? 1 : 0;
    if (i >= n - 3)
        return false;
    qint64 value = 0;
    for (qsizetype k = i; k < n; ++k) {
        if (k == n - 3)
            continue;
        const char16_t c = text.at(k).unicode();
        if (c < u'0' || c > u'9' || value > (Q_INT64_C(1) << 58))
            return false;
        value = value * 10 + (c - u'0');
    }
    cents = i ? -value : value;
    return true;
}

} // namespace

qint64 amountCents(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    qint64 cents = 0;
    if (const QString *text = heldText(value); text && twoPlaceCents(*text, cents))
        return cents;
    Decimal d;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        Decimal::parse(QString::number(value.toDouble(), 'f', 6), &d);
    else
        Decimal::parse(value.toString().trimmed(), &d);
    return d.toCents();
}

namespace {

// A text as the file holds it: ASCII as it is, any other text in GBK. The ASCII bytes are
// written straight into the line.
void appendText(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *p = out.data() + at;
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            out.resize(at);
            out.append(gbk::encode(text.toString()));
            return;
        }
        *p++ = char(ch.unicode());
    }
}

void appendAmount(QByteArray &out, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        out.append('0');
        return;
    }
    qint64 cents = 0;
    if (const QString *text = heldText(value); text && twoPlaceCents(*text, cents)) {
        appendText(out, *text); // already as written
        return;
    }
    out.append(Decimal::fromCents(amountCents(value)).toString().toLatin1());
}

// One value of the line by the column's type.
void appendField(QByteArray &out, int typeId, const QVariant &value)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char: {
        char digits[24];
        const qint64 number = value.isNull() ? 0 : value.toLongLong();
        out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::UShort:
        appendAmount(out, value);
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? '1' : '0');
        return;
    case QMetaType::QDateTime:
        if (value.isNull())
            out.append(Null);
        else
            out.append(
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1());
        return;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString *held = heldText(value);
        const QString text = held ? QString() : value.toString();
        const QString &shown = held ? *held : text;
        if (shown.isEmpty())
            out.append(Null);
        else
            appendText(out, shown);
        return;
    }
    default:
        appendText(out, value.toString());
    }
}

void appendLine(QByteArray &out, const db::Query &list, const QVector<QVariant> &values)
{
    const int columns = list.fieldCount() - 1; // the last column (czbz) stays out
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append('\t');
        appendField(out, list.fieldTypeId(c), cell(values, c));
    }
}

// The first column of a row (czbz left out) whose text holds a tab or a line break; -1 when
// there is none.
int lineBreakingColumn(const QVector<QVariant> &values, int columns)
{
    for (int c = 0; c < columns; ++c) {
        const QVariant &value = cell(values, c);
        if (const QString *text = heldText(value)) {
            for (const QChar ch : *text)
                if (ch == u'\t' || ch == u'\n' || ch == u'\r')
                    return c;
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
            if (bytes.contains('\t') || bytes.contains('\n') || bytes.contains('\r'))
                return c;
        }
    }
    return -1;
}

QVector<QVariant> rowOf(const db::Query &list, int row)
{
    return list.rowValues(row);
}

// An amount of the result file: a number, or 0 for a field that is none (as the centre's
// file may leave it empty). False for a number that is not finite or wider than an amount
// column holds ("inf", "nan", "1e20"): such an amount is not read as a value at all.
bool resultAmount(const char *begin, const char *end, double &value)
{
    while (begin < end && (*begin == ' ' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\r'))
        --end;
    value = 0;
    if (begin == end)
        return true;
    double read = 0;
    const auto r = std::from_chars(begin, end, read);
    if (r.ptr != end)
        return r.ec != std::errc::result_out_of_range || r.ptr == begin; // no number: 0
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(read)
        || std::fabs(read) >= MaxResultAmount)
        return false;
    value = read;
    return true;
}

const char *const ResultAmountNames[] = {"medfee_sumamt", "fund_pay_sumamt", "acct_pay"};

// The row of one line of the result file (without its line end). False with the field
// named in why when an amount cannot be taken.
bool resultRow(const char *begin, const char *end, QVector<QVariant> &row, QString *why)
{
    // Fields split at tabs: an empty piece between two tabs counts, an empty last one is
    // dropped, and missing fields are empty.
    const char *field[10];
    const char *fieldEnd[10];
    int n = 0;
    const char *p = begin;
    while (n < 10) {
        const char *tab = static_cast<const char *>(memchr(p, '\t', size_t(end - p)));
        field[n] = p;
        fieldEnd[n] = tab ? tab : end;
        ++n;
        if (!tab)
            break;
        p = tab + 1;
    }
    if (n > 0 && field[n - 1] == fieldEnd[n - 1] && fieldEnd[n - 1] == end)
        --n; // the empty piece after a last tab (or of an empty line)
    for (int k = n; k < 10; ++k)
        field[k] = fieldEnd[k] = end;
    double amounts[3];
    for (int k = 0; k < 3; ++k) {
        if (!resultAmount(field[7 + k], fieldEnd[7 + k], amounts[k])) {
            if (why)
                *why = QStringLiteral("%1=%2").arg(
                    QLatin1String(ResultAmountNames[k]),
                    QString::fromUtf8(field[7 + k],
                                      qMin<qsizetype>(fieldEnd[7 + k] - field[7 + k], 40)));
            return false;
        }
    }
    const auto text = [&](int k, bool nullIsEmpty) {
        const qsizetype size = fieldEnd[k] - field[k];
        if (nullIsEmpty && size == 4 && memcmp(field[k], "null", 4) == 0)
            return QVariant(QStringLiteral(""));
        return QVariant(QString::fromUtf8(field[k], size));
    };
    row.clear();
    row.reserve(10);
    row << text(0, true) << text(1, true) << text(2, true) << text(3, false) << text(4, false)
        << text(5, false) << text(6, true) << amounts[0] << amounts[1] << amounts[2];
    return true;
}

// Whether a line holds nothing but blanks (such lines carry no row).
bool blankLine(const char *begin, const char *end)
{
    for (; begin < end; ++begin)
        if (*begin != ' ' && *begin != '\t' && *begin != '\r')
            return false;
    return true;
}

} // namespace

QString detailFileBaseName(const QString &institutionCode, const QString &fromDay,
                           const QString &toDay)
{
    const auto compact = [](const QString &day) {
        return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"))
            .toString(QStringLiteral("yyyyMMdd"));
    };
    return institutionCode + QStringLiteral("3202") + compact(fromDay) + compact(toDay);
}

QByteArray detailFileLine(const db::Query &list, int row)
{
    QByteArray line;
    appendLine(line, list, rowOf(list, row));
    return line;
}

int lineBreakingColumn(const db::Query &list, int row)
{
    return lineBreakingColumn(rowOf(list, row), list.fieldCount() - 1);
}

bool writeDetailFile(const db::Query &list, const QString &path, DetailFileTotals &totals,
                     QString *error, const std::function<void(int, int)> &progress)
{
    totals = DetailFileTotals();
    const int czbz = list.fieldIndex(QStringLiteral("czbz"));
    const int medfee = list.fieldIndex(QStringLiteral("medfee_sumamt"));
    const int fund = list.fieldIndex(QStringLiteral("fund_pay_sumamt"));
    const int acct = list.fieldIndex(QStringLiteral("acct_pay"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const int rows = list.recordCount();
    const int columns = list.fieldCount() - 1;
    QByteArray chunk;
    chunk.reserve((1 << 16) + 4096);
    for (int r = 0; r < rows; ++r) {
        const QVector<QVariant> values = list.rowValues(r);
        if (czbz >= 0 && cell(values, czbz).toInt() == -1)
            continue;
        if (const int c = lineBreakingColumn(values, columns); c >= 0) {
            // The centre would read the rest of the line as other fields, or as another line.
            if (error)
                *error
                    = QStringLiteral("第%1行（结算单ID %2）的%3含有制表符或换行符，"
                                     "不能写入对账明细文件，请先更正该条数据")
                          .arg(r + 1)
                          .arg(list.valueAt(r, 0).toString().left(40), list.fieldNames().value(c));
            return false; // the file is not written
        }
        appendLine(chunk, list, values);
        chunk.append("\r\n");
        const qint64 fee = medfee >= 0 ? amountCents(cell(values, medfee)) : 0;
        totals.medfeeCents += fee;
        totals.fundCents += fund >= 0 ? amountCents(cell(values, fund)) : 0;
        totals.cashCents += fee - (acct >= 0 ? amountCents(cell(values, acct)) : 0);
        ++totals.count;
        if (chunk.size() >= 1 << 16) {
            file.write(chunk);
            chunk.resize(0); // the room stays for the next piece
        }
        if (progress && r % 500 == 0)
            progress(r, rows);
    }
    file.write(chunk);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (progress)
        progress(rows, rows);
    return true;
}

bool detailResultRow(QByteArrayView line, QVector<QVariant> &row, QString *why)
{
    return resultRow(line.data(), line.data() + line.size(), row, why);
}

bool readDetailResultFile(const QString &path, QVector<QVector<QVariant>> &rows, QString *error,
                          const std::function<void(int)> &progress)
{
    rows.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    qint64 lineNo = 0;
    const auto fail = [&](const QString &why) {
        rows = {};
        if (error)
            *error = why;
        return false;
    };
    // One line: its row, or nothing for a blank line.
    QVector<QVariant> row;
    QString why;
    const auto take = [&](const char *begin, const char *end) {
        ++lineNo;
        if (lineNo == 1 && end - begin >= 3 && memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
            begin += 3;
        while (end > begin && end[-1] == '\r')
            --end;
        if (blankLine(begin, end))
            return true;
        if (rows.size() >= MaxResultRows)
            return fail(QStringLiteral("对账结果文件超过%1行，未读取").arg(MaxResultRows));
        if (!resultRow(begin, end, row, &why)) {
            const char *tab = static_cast<const char *>(memchr(begin, '\t', size_t(end - begin)));
            return fail(
                QStringLiteral("对账结果文件第%1行（%2）的金额无法识别：%3，未读取")
                    .arg(lineNo)
                    .arg(QString::fromUtf8(begin, qMin<qsizetype>((tab ? tab : end) - begin, 40)),
                         why));
        }
        rows.append(std::move(row));
        return true;
    };
    // The file is read in pieces of a fixed size; only a line that runs over a piece's end
    // is copied, and no line may be longer than a result line can be.
    QByteArray piece(ResultReadBytes, Qt::Uninitialized);
    QByteArray carried;
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return fail(file.errorString());
        if (n == 0)
            break;
        const char *p = piece.constData();
        const char *end = p + n;
        while (p < end) {
            const char *eol = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
            const char *lineEnd = eol ? eol : end;
            if (!carried.isEmpty() || !eol) {
                if (carried.size() + (lineEnd - p) > MaxResultLineBytes)
                    return fail(QStringLiteral("对账结果文件第%1行超过%2字节，未读取")
                                    .arg(lineNo + 1)
                                    .arg(MaxResultLineBytes));
                carried.append(p, lineEnd - p);
                if (eol) {
                    if (!take(carried.constData(), carried.constData() + carried.size()))
                        return false;
                    carried.resize(0);
                }
            } else if (!take(p, eol)) {
                return false;
            }
            p = eol ? eol + 1 : end;
        }
        if (progress)
            progress(int(rows.size()));
    }
    if (!carried.isEmpty() && !take(carried.constData(), carried.constData() + carried.size()))
        return false;
    return true;
}

bool isPlainFileName(const QString &folder, const QString &name, QString *reason)
{
    const auto refuse = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return refuse(QStringLiteral("文件名为空"));
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\'))
        || trimmed.contains(QLatin1Char(':')) || QDir::isAbsolutePath(trimmed))
        return refuse(QStringLiteral("文件名不能包含路径：") + name);
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return refuse(QStringLiteral("文件名无效：") + name);
    if (trimmed.contains(QChar(0)))
        return refuse(QStringLiteral("文件名无效：") + name);
    const QFileInfo info(QDir(folder).filePath(trimmed));
    if (info.isSymLink())
        return refuse(QStringLiteral("文件是链接，不予读取：") + name);
    return true;
}

} // namespace htsys
