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

namespace htsys {

namespace {

const QByteArray Null = QByteArrayLiteral("null");

// An amount of the list (an exact decimal text or a number) in hundredths.
qint64 centsOf(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return 0;
    Decimal d;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        Decimal::parse(QString::number(value.toDouble(), 'f', 6), &d);
    else
        Decimal::parse(value.toString().trimmed(), &d);
    return d.toCents();
}

QByteArray textBytes(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() >= 0x80)
            return gbk::encode(text);
    return text.toLatin1();
}

QByteArray amountField(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QByteArrayLiteral("0");
    return Decimal::fromCents(centsOf(value)).toString().toLatin1();
}

// One value of the line by the column's type.
QByteArray fieldText(int typeId, const QVariant &value)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return value.isNull() ? QByteArrayLiteral("0") : QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::UShort:
        return amountField(value);
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::QDateTime:
        return value.isNull()
                   ? Null
                   : value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        return text.isEmpty() ? Null : textBytes(text);
    }
    default:
        return textBytes(value.toString());
    }
}

// A field of the result file: its text, or empty for "null" where the field allows it.
QString resultText(const QByteArray &field, bool nullIsEmpty)
{
    if (nullIsEmpty && field == Null)
        return QStringLiteral("");
    return QString::fromUtf8(field);
}

double resultAmount(const QByteArray &field)
{
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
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
    const int columns = list.fieldCount() - 1; // the last column (czbz) stays out
    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            line.append('\t');
        line.append(fieldText(list.fieldTypeId(c), list.valueAt(row, c)));
    }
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
        chunk.append(detailFileLine(list, r)).append("\r\n");
        const qint64 fee = centsOf(list.valueAt(r, medfee));
        totals.medfeeCents += fee;
        totals.fundCents += centsOf(list.valueAt(r, fund));
        totals.cashCents += fee - centsOf(list.valueAt(r, acct));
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
    // Fields split at tabs: an empty piece between two tabs counts, an empty last one is
    // dropped, and missing fields are empty.
    QList<QByteArray> fields = line.split('\t');
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    while (fields.size() < 10)
        fields.append(QByteArray());
    return {resultText(fields[0], true),  resultText(fields[1], true),
            resultText(fields[2], true),  resultText(fields[3], false),
            resultText(fields[4], false), resultText(fields[5], false),
            resultText(fields[6], true),  resultAmount(fields[7]),
            resultAmount(fields[8]),      resultAmount(fields[9])};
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
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (rows.isEmpty() && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        rows.append(detailResultRow(line));
        if (progress && rows.size() % 1000 == 0)
            progress(int(rows.size()));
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
