/*
 * Reads a workbook's first sheet into a hash of cell texts keyed by row and column. open picks the
 * reader from the file's first bytes. An .xlsx zip is unpacked with libzip, and its shared texts
 * are parsed first into a list that the sheet's cells then index. An .xls file goes to a separate
 * reader program whose tab-separated output lines are parsed back. Both paths store through
 * setCell, which keeps the position, cell-count and byte bounds, with holdBytes keeping the
 * running byte total; open starts from an empty state, and a refusal while storing cells clears
 * what was read.
 */
#include "Workbook.h"

#include "AppPaths.h"
#include "os/BoundedProcess.h"
#include "os/SharedLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace htsys {

namespace {

// Columns take the low 20 bits: the sheet's last column (16384) fits.
qint64 key(int row, int column)
{
    // Example: row 3, column 2 gives 3 << 20 | 2 = 3145730, and rowsWithValues recovers the row by
    // shifting right by 20. Callers check the bounds first, since a column of 2^20 or more would
    // spill into the row bits.
    return (qint64(row) << 20) | column;
}

// A number as a cell shows it without a format: integers without decimals, others with up
// to fifteen significant digits.
QString numberText(double value)
{
    // 12.0 gives "12" and 12.5 gives "12.5". The 1e15 bound keeps the qint64 conversion exact;
    // NaN, infinities and larger whole numbers go through 'g', so 1e15 itself reads "1e+15".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// Deleter for the unique_ptr below: zip_discard closes the archive without writing anything back,
// which suits an archive opened read-only.
struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// Missing covers both an absent member and one that could not be opened or read in full.
enum class Member { Read, Missing, TooLarge };

// One member of the archive, refused when it unpacks to more than WorkbookMaxMemberBytes.
Member readMember(zip_t *archive, const QString &name, QByteArray *content)
{
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size comes from the archive's directory before any memory is reserved, so an oversized
    // member is refused without being unpacked; a stat that gives no size counts as missing.
    if (zip_stat(archive, path.constData(), ZIP_FL_ENC_UTF_8, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE))
        return Member::Missing;
    if (stat.size > zip_uint64_t(WorkbookMaxMemberBytes))
        return Member::TooLarge;
    zip_file_t *file = zip_fopen(archive, path.constData(), ZIP_FL_ENC_UTF_8);
    if (!file)
        return Member::Missing;
    content->resize(qsizetype(stat.size));
    zip_int64_t done = 0;
    // zip_fread may return fewer bytes than asked, so the read repeats until the stated size is
    // filled; a result of zero or less stops it, and the short read reports Missing.
    while (done < zip_int64_t(stat.size)) {
        const zip_int64_t n = zip_fread(file, content->data() + done, stat.size - done);
        if (n <= 0)
            break;
        done += n;
    }
    zip_fclose(file);
    return done == zip_int64_t(stat.size) ? Member::Read : Member::Missing;
}

// What lies beyond the sheet, named: "单元格XFE5", "第2147483648行".
QString beyondText(const QString &what)
{
    return QStringLiteral("%1超出工作表的范围（最多%2行、%3列），无法读取")
        .arg(what)
        .arg(WorkbookMaxRows)
        .arg(WorkbookMaxColumns);
}

QString tooLargeText()
{
    // Shifting by 20 turns the byte bound into megabytes: 64 << 20 gives 64.
    return QStringLiteral("工作表解压后超过%1 MB，无法读取").arg(WorkbookMaxMemberBytes >> 20);
}

// The bound of the texts held, in number; the shared texts named where there are any.
QString tooManyText(bool withSharedTexts)
{
    return withSharedTexts
               ? QStringLiteral("工作簿的单元格与共享文本合计超过%1个，无法读取")
                     .arg(WorkbookMaxCells)
               : QStringLiteral("工作表的单元格超过%1个，无法读取").arg(WorkbookMaxCells);
}

QString tooMuchText()
{
    return QStringLiteral("工作簿中的文本超过%1 MB，无法读取").arg(WorkbookMaxTextBytes >> 20);
}

// The archive path of the workbook's first sheet (workbook order), from the workbook and
// its relations; the usual path when they do not name one.
QString firstSheetPath(zip_t *archive)
{
    // Used when either part cannot be read, when no sheet element carries an id, or when no
    // relationship matches that id.
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray workbook, relations;
    if (readMember(archive, QStringLiteral("xl/workbook.xml"), &workbook) != Member::Read
        || readMember(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), &relations)
               != Member::Read)
        return fallback;
    QString relationId;
    QXmlStreamReader book(workbook);
    // Only the first sheet element with an id attribute is taken; it is matched by local name, so
    // any namespace prefix works.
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
        // A target starting with "/" is rooted at the archive and loses its slash. Any other
        // target is taken relative to xl/, so "worksheets/sheet2.xml" becomes
        // "xl/worksheets/sheet2.xml".
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return fallback;
}

// A row number as the sheet writes it; WorkbookMaxRows + 1 for any row beyond the last, 0
// when there is none.
qint64 rowNumber(QStringView digits)
{
    qint64 row = 0;
    for (const QChar c : digits) {
        if (!c.isDigit())
            return 0;
        // Capping at each step keeps the product from overflowing however many digits come, so
        // "2147483648" ends at 1048577, a value callers test. Any non-digit, as in "12a", gives 0,
        // and so does an empty view.
        row = std::min<qint64>(row * 10 + (c.unicode() - '0'), qint64(WorkbookMaxRows) + 1);
    }
    return row;
}

qint64 rowOfReference(const QString &reference)
{
    qsizetype i = 0;
    // Letters are skipped to reach the digits: "B3" gives 3 and "AA10" gives 10, while a reference
    // of letters only gives 0.
    while (i < reference.size() && reference.at(i).isLetter())
        ++i;
    return rowNumber(QStringView(reference).mid(i));
}

} // namespace

int workbookColumnOfReference(const QString &reference)
{
    int column = 0;
    for (const QChar c : reference) {
        const char16_t letter = c.toUpper().unicode();
        if (letter < u'A' || letter > u'Z')
            break;
        // The letters are read in base 26 with A as 1, so "AA" is 1 × 26 + 1 = 27. Lower-case
        // letters count as upper, the first non-letter ends the column, and the cap keeps a long
        // run of letters from overflowing.
        column = std::min(column * 26 + (letter - u'A' + 1), WorkbookMaxColumns + 1);
    }
    return column;
}

QString workbookCellReference(qint64 row, qint64 column)
{
    QString letters;
    // Column 28 first takes 27 % 26 = 1, giving 'B'. Then c = 27 / 26 = 1 gives 'A', so row 3
    // yields "AB3"; a column of 0 or less yields the row number alone.
    for (qint64 c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + char16_t((c - 1) % 26)));
    return letters + QString::number(row);
}

void Workbook::clear()
{
    cells.clear();
    rows = 0;
    sharedTexts = 0;
    heldBytes = 0;
}

bool Workbook::open(const QString &path, QString *error)
{
    // Cleared first so a failed open leaves no cells from an earlier workbook.
    clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A file shorter than two bytes has no "PK" and goes to the .xls path.
    const QByteArray head = file.read(4);
    file.close();
    // An .xlsx workbook is a zip ("PK"); an .xls workbook a compound file.
    return head.startsWith("PK") ? openXlsx(path, error) : openXls(path, error);
}

QString Workbook::cellText(int row, int column) const
{
    // Out-of-range positions are answered empty before a key is built, since a column past 20 bits
    // would alias another row's cell.
    if (row <= 0 || row > WorkbookMaxRows || column <= 0 || column > WorkbookMaxColumns)
        return QString();
    return cells.value(key(row, column));
}

QList<int> Workbook::rowsWithValues() const
{
    QSet<int> seen;
    for (auto it = cells.keyBegin(); it != cells.keyEnd(); ++it)
        seen.insert(int(*it >> 20));
    QList<int> list(seen.begin(), seen.end());
    std::sort(list.begin(), list.end());
    return list;
}

bool Workbook::holdBytes(const QString &text, QString *error)
{
    // Texts are counted as UTF-16, so "abc" adds 6 bytes. The sum is added before the test and
    // stays past the bound after a refusal.
    heldBytes += text.size() * qint64(sizeof(QChar));
    if (heldBytes <= WorkbookMaxTextBytes)
        return true;
    if (error)
        *error = tooMuchText();
    return false;
}

bool Workbook::setCell(qint64 row, qint64 column, const QString &text, QString *error,
                       bool sharedText)
{
    // Positions of zero or less (what toLongLong gives for an unparsable field) and empty texts
    // are skipped as success, so they never count toward the bounds.
    if (row <= 0 || column <= 0 || text.isEmpty())
        return true;
    if (row > WorkbookMaxRows || column > WorkbookMaxColumns) {
        if (error)
            *error = beyondText(QStringLiteral("单元格") + workbookCellReference(row, column));
        return false;
    }
    const qint64 k = key(int(row), int(column));
    // Shared texts count as cells here: with 999,000 shared texts only 1,000 cells fit. Writing
    // over a cell already held adds no entry, so it passes at the bound.
    if (cells.size() + sharedTexts >= WorkbookMaxCells && !cells.contains(k)) {
        if (error)
            *error = tooManyText(sharedTexts > 0);
        return false;
    }
    // A shared text's bytes were added when the table was read; counting them again here would
    // charge one text once for every cell that shows it.
    if (!sharedText && !holdBytes(text, error))
        return false;
    cells.insert(k, text);
    rows = std::max(rows, int(row));
    return true;
}

// A text made of runs is joined; phonetic hints are not part of it.
bool Workbook::readSharedTexts(QIODevice *xml, QStringList *texts, QString *error)
{
    QXmlStreamReader reader(xml);
    QString current;
    bool inItem = false;
    bool inPhonetic = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QStringView name = reader.name();
        if (reader.isStartElement()) {
            // Each si yields one entry, empty or not, so the list index matches the numbers that
            // cells of type s hold.
            if (name == u"si") {
                // The texts count with the cells: the table alone may not pass their bound.
                if (sharedTexts >= WorkbookMaxCells) {
                    if (error)
                        *error = tooManyText(true);
                    return false;
                }
                inItem = true;
                current.clear();
            } else if (name == u"rPh") {
                inPhonetic = true;
            } else if (name == u"t" && inItem && !inPhonetic) {
                // readElementText consumes the whole t element, so its end tag never reaches the
                // branches below.
                const QString run = reader.readElementText();
                if (!holdBytes(run, error))
                    return false;
                current += run;
            }
        } else if (reader.isEndElement()) {
            if (name == u"si") {
                *texts << current;
                ++sharedTexts;
                inItem = false;
            } else if (name == u"rPh") {
                inPhonetic = false;
            }
        }
    }
    return true;
}

// The .xls reader program beside the module (or in the base folder).
static QString xlsReaderPath()
{
#ifdef Q_OS_WIN
    // An empty path from findBesideModule is taken by openXls as the program not being found.
    return os::findBesideModule(QStringLiteral("htsys-xlsread.exe"));
#else
    return os::findBesideModule(QStringLiteral("htsys-xlsread"));
#endif
}

// One cell text as the reader program writes it, its escapes undone.
static QString unescapedCellText(const QByteArray &field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        char c = field[i];
        // Only t, r and n map to control characters; any other escaped character stands for
        // itself, so a doubled backslash yields one, and a lone backslash at the end is kept.
        // Decoding UTF-8 once at the end keeps multi-byte characters whole, since the escapes are
        // ASCII.
        if (c == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            c = next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }
        text += c;
    }
    return QString::fromUtf8(text);
}

bool Workbook::openXls(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString reader = xlsReaderPath();
    if (reader.isEmpty())
        return fail(QStringLiteral("找不到Excel读取程序htsys-xlsread"));
    os::ProcessLimits limits;
    // Twice the largest sheet's texts fits; the cell bound below decides what is kept.
    limits.outputBytes = 2 * WorkbookMaxMemberBytes;
    const os::BoundedResult run = os::runBounded(reader, {path}, limits);
    const QByteArray &out = run.output;
    // The first line is a header: "HTSYS-XLS 1" for a sheet that follows, or an "ERROR" or
    // "BEYOND" line telling why none does.
    const QByteArray head = out.left(out.indexOf('\n'));
    const QString unreadable
        = QStringLiteral("该Excel文件无法读取（文件可能已损坏，或超出可读取的大小）");
    // The BIFF library's "insufficient memory" (-4): the limit stopped it.
    if (head.startsWith("ERROR ") && head != "ERROR -4")
        return fail(
            QStringLiteral("不是可读的Excel工作簿（%1）").arg(QString::fromLatin1(head.mid(6))));
    if (head.startsWith("BEYOND "))
        return fail(beyondText(QStringLiteral("工作表")));
    // Output cut off by a limit, a crash, a non-zero exit, any other header or a missing END
    // trailer all give the same unreadable message, "ERROR -4" among them.
    if (run.exit != os::BoundedExit::Finished || run.exitCode != 0 || head != "HTSYS-XLS 1"
        || !out.endsWith("\nEND\n"))
        return fail(unreadable);
    // Each line after the header is row, tab, column, tab, text, with the text being everything
    // after the second tab. For example, "3\t2\tA\\tB" sets cell (3, 2) to A, a tab, B.
    qsizetype at = head.size() + 1;
    const qsizetype end = out.size() - 4; // before "END\n"
    while (at < end) {
        // The END trailer puts a newline at or after at while at < end, so next is never -1 inside
        // the loop.
        qsizetype next = out.indexOf('\n', at);
        const QByteArray line = out.mid(at, next - at);
        at = next + 1;
        const qsizetype tab1 = line.indexOf('\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
        if (tab2 < 0)
            return fail(unreadable);
        const qint64 row = line.left(tab1).toLongLong();
        const qint64 column = line.mid(tab1 + 1, tab2 - tab1 - 1).toLongLong();
        // A refusal from setCell clears the cells already stored, leaving the workbook empty with
        // the passed bound in error.
        if (!setCell(row, column, unescapedCellText(line.mid(tab2 + 1)), error)) {
            clear();
            return false;
        }
    }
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
    const auto fail = [this, error](const QString &why) {
        clear();
        if (error)
            *error = why;
        return false;
    };
    QByteArray shared, sheet;
    QStringList texts;
    QString failure;
    // Shared texts are optional. Without that member, cells of type s find no entry, and
    // texts.value gives an empty text, which setCell skips.
    switch (readMember(archive.get(), QStringLiteral("xl/sharedStrings.xml"), &shared)) {
    case Member::TooLarge:
        return fail(tooLargeText());
    case Member::Read: {
        QBuffer device(&shared); // decoded piece by piece, as the sheet below
        device.open(QIODevice::ReadOnly);
        if (!readSharedTexts(&device, &texts, &failure))
            return fail(failure);
        device.close();
        // The raw table is freed before the sheet is read, so the two never sit in memory
        // together.
        shared = QByteArray();
        break;
    }
    case Member::Missing:
        break;
    }
    switch (readMember(archive.get(), firstSheetPath(archive.get()), &sheet)) {
    case Member::TooLarge:
        return fail(tooLargeText());
    case Member::Missing:
        return fail(QStringLiteral("工作簿中没有工作表"));
    case Member::Read:
        break;
    }
    // Read through a device, the reader decodes the text piece by piece; handed the whole
    // text, it would first decode all of it, at twice its size and more.
    QBuffer device(&sheet);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&device);
    qint64 row = 0, column = 0;
    QString type;
    const auto put = [&](const QString &text, bool sharedText = false) {
        return setCell(row, column, text, &failure, sharedText);
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        bool kept = true;
        // A row without r follows the previous one. The column restarts so that cells without
        // references count from A.
        if (name == u"row") {
            const QStringView written = reader.attributes().value(QLatin1String("r"));
            const qint64 r = rowNumber(written);
            if (r > WorkbookMaxRows)
                return fail(beyondText(QStringLiteral("第%1行").arg(written)));
            row = r > 0 ? r : row + 1;
            column = 0;
        } else if (name == u"c") {
            const QString reference = reader.attributes().value(QLatin1String("r")).toString();
            const int c = workbookColumnOfReference(reference);
            const qint64 r = rowOfReference(reference);
            if (c > WorkbookMaxColumns || r > WorkbookMaxRows)
                return fail(beyondText(QStringLiteral("单元格") + reference));
            column = c > 0 ? c : column + 1;
            if (c > 0 && r > 0)
                row = r;
            // A cell without a t attribute is a number and reaches the last branch below.
            type = reader.attributes().value(QLatin1String("t")).toString();
        } else if (name == u"v") {
            const QString value = reader.readElementText();
            if (type == QLatin1String("s")) {
                // The value indexes the shared texts, so "0" picks the first; an index outside the
                // list gives an empty text, which is stored as nothing.
                kept = put(texts.value(value.toInt()), true);
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                kept = put(value);
            } else if (type == QLatin1String("b")) {
                kept = put(value == QLatin1String("1") ? QStringLiteral("TRUE")
                                                       : QStringLiteral("FALSE"));
            } else {
                bool ok = false;
                // A value that does not parse as a double is kept as written.
                const double number = value.toDouble(&ok);
                kept = put(ok ? numberText(number) : value);
            }
        } else if (name == u"is") { // an inline text, possibly in runs
            QString text;
            // Every t element up to the closing is tag is joined; the loop also stops at the
            // document's end.
            while (!(reader.isEndElement() && reader.name() == u"is") && !reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == u"t")
                    text += reader.readElementText();
            }
            kept = put(text);
        }
        if (!kept)
            return fail(failure);
    }
    // A malformed sheet ends the loop early. Its error is reported, and the cells read so far are
    // cleared.
    if (reader.hasError())
        return fail(QStringLiteral("工作表无法读取：") + reader.errorString());
    return true;
}

} // namespace htsys
