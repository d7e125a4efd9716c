#include "Workbook.h"

#include <QFile>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <memory>

namespace htsys {

namespace {

qint64 key(int row, int column)
{
    return (qint64(row) << 20) | column;
}

// A number as a cell shows it without a format: integers without decimals, others with up
// to fifteen significant digits.
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// One member of the archive; false when it is missing or cannot be read.
bool readMember(zip_t *archive, const QString &name, QByteArray *content)
{
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, path.constData(), ZIP_FL_ENC_UTF_8, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE) || stat.size > (1u << 30))
        return false;
    zip_file_t *file = zip_fopen(archive, path.constData(), ZIP_FL_ENC_UTF_8);
    if (!file)
        return false;
    content->resize(qsizetype(stat.size));
    zip_int64_t done = 0;
    while (done < zip_int64_t(stat.size)) {
        const zip_int64_t n = zip_fread(file, content->data() + done, stat.size - done);
        if (n <= 0)
            break;
        done += n;
    }
    zip_fclose(file);
    return done == zip_int64_t(stat.size);
}

// The texts of the shared string table, in order; a text made of runs is joined.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    QString current;
    bool inItem = false;
    bool inPhonetic = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringView name = reader.name();
        if (reader.isStartElement()) {
            if (name == u"si") {
                inItem = true;
                current.clear();
            } else if (name == u"rPh") {
                inPhonetic = true; // phonetic hints are not part of the text
            } else if (name == u"t" && inItem && !inPhonetic) {
                current += reader.readElementText();
            }
        } else if (reader.isEndElement()) {
            if (name == u"si") {
                texts << current;
                inItem = false;
            } else if (name == u"rPh") {
                inPhonetic = false;
            }
        }
    }
    return texts;
}

// The archive path of the workbook's first sheet (workbook order), from the workbook and
// its relations; the usual path when they do not name one.
QString firstSheetPath(zip_t *archive)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray workbook, relations;
    if (!readMember(archive, QStringLiteral("xl/workbook.xml"), &workbook)
        || !readMember(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), &relations))
        return fallback;
    QString relationId;
    QXmlStreamReader book(workbook);
    while (!book.atEnd() && relationId.isEmpty()) {
        if (book.readNext() == QXmlStreamReader::StartElement && book.name() == u"sheet")
            for (const QXmlStreamAttribute &a : book.attributes())
                if (a.name() == u"id") // r:id, whatever the prefix
                    relationId = a.value().toString();
    }
    if (relationId.isEmpty())
        return fallback;
    QXmlStreamReader rels(relations);
    while (!rels.atEnd()) {
        if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != u"Relationship"
            || rels.attributes().value(QLatin1String("Id")) != relationId)
            continue;
        QString target = rels.attributes().value(QLatin1String("Target")).toString();
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return fallback;
}

int rowOfReference(const QString &reference)
{
    int i = 0;
    while (i < reference.size() && reference.at(i).isLetter())
        ++i;
    return reference.mid(i).toInt();
}

} // namespace

int workbookColumnOfReference(const QString &reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.toUpper().unicode() - 'A' + 1);
    }
    return column;
}

bool Workbook::open(const QString &path, QString *error)
{
    cells.clear();
    rows = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray head = file.read(4);
    file.close();
    // An .xlsx workbook is a zip ("PK"); an .xls workbook a compound file.
    return head.startsWith("PK") ? openXlsx(path, error) : openXls(path, error);
}

QString Workbook::cellText(int row, int column) const
{
    return cells.value(key(row, column));
}

void Workbook::setCell(int row, int column, const QString &text)
{
    if (row <= 0 || column <= 0 || text.isEmpty())
        return;
    cells.insert(key(row, column), text);
    rows = std::max(rows, row);
}

bool Workbook::openXls(const QString &path, QString *error)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle);
    if (rc == FREEXL_OK)
        rc = freexl_select_active_worksheet(handle, 0);
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rowCount, &columnCount);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        if (error)
            *error = QStringLiteral("不是可读的Excel工作簿（%1）").arg(rc);
        return false;
    }
    for (unsigned int r = 0; r <= rowCount; ++r)
        for (unsigned int c = 0; c <= columnCount; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell)
                != FREEXL_OK)
                continue; // outside the sheet
            QString text;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                text = QString::number(cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(cell.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(cell.value.text_value);
                break;
            default:
                break;
            }
            setCell(int(r) + 1, int(c) + 1, text);
        }
    freexl_close(handle);
    return true;
}

bool Workbook::openXlsx(const QString &path, QString *error)
{
    int code = 0;
    ZipArchive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        if (error)
            *error = QStringLiteral("不是可读的Excel工作簿（%1）").arg(code);
        return false;
    }
    QByteArray shared, sheet;
    QStringList texts;
    if (readMember(archive.get(), QStringLiteral("xl/sharedStrings.xml"), &shared))
        texts = sharedStrings(shared);
    if (!readMember(archive.get(), firstSheetPath(archive.get()), &sheet)) {
        if (error)
            *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    QXmlStreamReader reader(sheet);
    int row = 0, column = 0;
    QString type;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (name == u"row") {
            const int r = reader.attributes().value(QLatin1String("r")).toInt();
            row = r > 0 ? r : row + 1;
            column = 0;
        } else if (name == u"c") {
            const QString reference = reader.attributes().value(QLatin1String("r")).toString();
            const int c = workbookColumnOfReference(reference);
            column = c > 0 ? c : column + 1;
            if (c > 0 && rowOfReference(reference) > 0)
                row = rowOfReference(reference);
            type = reader.attributes().value(QLatin1String("t")).toString();
        } else if (name == u"v") {
            const QString value = reader.readElementText();
            if (type == QLatin1String("s")) {
                setCell(row, column, texts.value(value.toInt()));
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                setCell(row, column, value);
            } else if (type == QLatin1String("b")) {
                setCell(row, column,
                        value == QLatin1String("1") ? QStringLiteral("TRUE")
                                                    : QStringLiteral("FALSE"));
            } else {
                bool ok = false;
                const double number = value.toDouble(&ok);
                setCell(row, column, ok ? numberText(number) : value);
            }
        } else if (name == u"is") { // an inline text, possibly in runs
            QString text;
            while (!(reader.isEndElement() && reader.name() == u"is") && !reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == u"t")
                    text += reader.readElementText();
            }
            setCell(row, column, text);
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("工作表无法读取：") + reader.errorString();
        return false;
    }
    return true;
}

} // namespace htsys
