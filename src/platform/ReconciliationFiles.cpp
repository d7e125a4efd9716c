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
#include <cstring>

namespace htsys {

namespace {

const QByteArray Null = QByteArrayLiteral("null");

// A decimal text of exactly two places ("-12.50", as the driver gives a DECIMAL(n,2)) in
// hundredths; false for any other text.
bool twoPlaceCents(const QString &text, qint64 &cents)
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
    if (value.typeId() == QMetaType::QString && twoPlaceCents(value.toString(), cents))
        return cents;
    Decimal d;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        Decimal::parse(QString::number(value.toDouble(), 'f', 6), &d);
    else
        Decimal::parse(value.toString().trimmed(), &d);
    return d.toCents();
}

namespace {

void appendText(QByteArray &out, const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80) {
            out.append(gbk::encode(text));
            return;
        }
    out.append(text.toLatin1());
}

void appendAmount(QByteArray &out, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        out.append('0');
        return;
    }
    qint64 cents = 0;
    if (value.typeId() == QMetaType::QString && twoPlaceCents(value.toString(), cents)) {
        out.append(value.toString().toLatin1()); // already as written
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
    case QMetaType::Char:
        out.append(value.isNull() ? QByteArray("0") : QByteArray::number(value.toLongLong()));
        return;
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
        const QString text = value.toString();
        if (text.isEmpty())
            out.append(Null);
        else
            appendText(out, text);
        return;
    }
    default:
        appendText(out, value.toString());
    }
}

void appendLine(QByteArray &out, const db::Query &list, int row)
{
    const int columns = list.fieldCount() - 1; // the last column (czbz) stays out
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            out.append('\t');
        appendField(out, list.fieldTypeId(c), list.valueAt(row, c));
    }
}

double resultAmount(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\r'))
        --end;
    double value = 0;
    const auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && begin != end ? value : 0.0;
}

// The row of one line of the result file (without its line end).
QVector<QVariant> resultRow(const char *begin, const char *end)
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
    const auto text = [&](int k, bool nullIsEmpty) {
        const qsizetype size = fieldEnd[k] - field[k];
        if (nullIsEmpty && size == 4 && memcmp(field[k], "null", 4) == 0)
            return QVariant(QStringLiteral(""));
        return QVariant(QString::fromUtf8(field[k], size));
    };
    QVector<QVariant> row;
    row.reserve(10);
    row << text(0, true) << text(1, true) << text(2, true) << text(3, false) << text(4, false)
        << text(5, false) << text(6, true) << resultAmount(field[7], fieldEnd[7])
        << resultAmount(field[8], fieldEnd[8]) << resultAmount(field[9], fieldEnd[9]);
    return row;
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
    appendLine(line, list, row);
    return line;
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
    QByteArray chunk;
    for (int r = 0; r < rows; ++r) {
        if (czbz >= 0 && list.valueAt(r, czbz).toInt() == -1)
            continue;
        appendLine(chunk, list, r);
        chunk.append("\r\n");
        const qint64 fee = amountCents(list.valueAt(r, medfee));
        totals.medfeeCents += fee;
        totals.fundCents += amountCents(list.valueAt(r, fund));
        totals.cashCents += fee - amountCents(list.valueAt(r, acct));
        ++totals.count;
        if (chunk.size() >= 1 << 16) {
            file.write(chunk);
            chunk.clear();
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

QVector<QVariant> detailResultRow(const QByteArray &line)
{
    return resultRow(line.constData(), line.constData() + line.size());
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
    const QByteArray content = file.readAll();
    const char *p = content.constData();
    const char *end = p + content.size();
    if (content.startsWith("\xEF\xBB\xBF"))
        p += 3;
    while (p < end) {
        const char *eol = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = eol ? eol : end;
        const char *last = lineEnd;
        while (last > p && last[-1] == '\r')
            --last;
        rows.append(resultRow(p, last));
        if (progress && rows.size() % 2000 == 0)
            progress(int(rows.size()));
        p = eol ? eol + 1 : end;
    }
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
