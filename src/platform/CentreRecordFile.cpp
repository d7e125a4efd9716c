/*
 * Turns the gateway's tab-separated record file into rows of column values. readCentreRecordFile
 * resolves the path, decodes the whole file from GBK, splits it into lines and hands each
 * non-blank line to parseCentreRecordLine, which fits the line to the column count of
 * db::centreRecordColumns().
 */
#include "CentreRecordFile.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "PlatformServices.h"
#include "stores/CentreSettlementStore.h"

#include <QDir>
#include <QFile>

namespace htsys {

namespace {

constexpr int SettlementTimeField = 24; // JSRQ2

} // namespace

QVector<QVariant> parseCentreRecordLine(const QString &line)
{
    const qsizetype count = db::centreRecordColumns().size();
    QStringList fields = line.split(QLatin1Char('\t'));
    // A line that is short gets "0" in its trailing columns rather than null: a line two fields
    // short ends in two "0" values.
    while (fields.size() < count)
        fields << QStringLiteral("0");
    QVector<QVariant> values;
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QString field = fields.at(i).trimmed();
        if (field.isEmpty()) {
            values << QVariant();
        } else if (i == SettlementTimeField) {
            QString time;
            CompactTimeToText(field, time);
            values << (time.isEmpty() ? QVariant() : QVariant(time));
        } else {
            // Trimming only decides whether the field is blank; the stored value keeps its
            // surrounding spaces.
            values << QVariant(fields.at(i));
        }
    }
    return values;
}

int readCentreRecordFile(const QString &fileName, QVector<QVector<QVariant>> &rows, QString &error)
{
    rows.clear();
    QString path = fileName.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(path))
        path = AppPaths::file(path);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法读取医保中心的明细文件：") + fileName;
        return -1;
    }
    const QString text = gbk::decode(file.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Lines are split on "\n" alone, so CRLF files leave a "\r" that is removed here.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            rows << parseCentreRecordLine(line);
    }
    return 0;
}

} // namespace htsys
