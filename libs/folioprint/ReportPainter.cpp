/*
 * Lays out and paints a report on a QPrinter: a title, text paragraphs with "[name]" substitution,
 * a line of parameters, and table bands whose columns come from the template or from the data
 * set's visible columns. PageWriter holds the vertical position and page number, turns the page
 * when a block does not fit above the footer, and draws each page's footer, the last one from its
 * destructor. Bands repeat their header row after each page turn and can end with a totals row:
 * "sum" columns add decimal texts exactly through DecimalSum, and "count" columns count non-empty
 * cells. parseParameters turns "name >>> value" lines into the pairs that substitute and the
 * parameters item read.
 */
#include "ReportPainter.h"

#include "folioprint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <cmath>

namespace folio {

namespace {

// The most fraction digits DecimalSum keeps; further digits are dropped, not rounded, so
// "0.1234567891" counts as 0.123456789.
constexpr int MaxScale = 9;

// Multiplies 10 by itself n times; an n of zero or less gives 1.
qint64 power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

QFont reportFont(double pointSize, bool bold = false)
{
    QFont font;
    // A CJK face first, so Chinese texts do not fall back to boxes. The names are copied
    // to the heap: the font cache outlives this library, which is unloaded after each
    // print, and must not keep texts that lie in its image.
    QStringList families;
    for (const char *family : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
                               "SimSun", "Microsoft YaHei"})
        families << QString::fromLatin1(family);
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// The comparisons are case-sensitive, so "Center", an empty text and unknown values all give the
// fallback.
Qt::Alignment alignmentOf(const QString &align, Qt::Alignment fallback)
{
    if (align == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (align == QLatin1String("right"))
        return Qt::AlignRight;
    if (align == QLatin1String("left"))
        return Qt::AlignLeft;
    return fallback;
}

// An empty name picks the first data set that has columns; otherwise names match without regard to
// case. A null list or no match gives nullptr.
const FolioDataSet *findDataSet(const FolioDataSetList *sets, const QString &name)
{
    for (int i = 0; sets && i < sets->count; ++i) {
        const FolioDataSet &ds = sets->items[i];
        if (name.isEmpty() ? ds.columnCount > 0
                           : QString::fromUtf8(ds.name).compare(name, Qt::CaseInsensitive) == 0)
            return &ds;
    }
    return nullptr;
}

// One column of a band as it is laid out.
struct BandColumn
{
    int source = -1; // column of the data set, -1 when it has no such field
    QString title;
    // Width in template units, relative only: paint scales the band's widths to fill the page.
    double width = 0;
    Qt::Alignment align = Qt::AlignLeft;
    // "sum", "count" or empty; other values show nothing in the totals row.
    QString total;
};

// Columns listed in the template win, even when a field is absent from the data set (source -1,
// empty cells); otherwise every visible data set column is used. With neither, the list is empty
// and paint skips the band.
QList<BandColumn> bandColumns(const TemplateItem &band, const FolioDataSet *ds)
{
    QList<BandColumn> out;
    auto sourceOf = [ds](const QString &field) {
        for (int c = 0; ds && c < ds->columnCount; ++c)
            if (QString::fromUtf8(ds->columns[c].name).compare(field, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    auto add = [&](int source, const QString &title, int width, const QString &align,
                   const QString &total) {
        BandColumn bc;
        bc.source = source;
        const FolioColumn *col = source >= 0 ? &ds->columns[source] : nullptr;
        // The title comes from the template, then the column's title, then its name, and is empty
        // for a column without a source.
        bc.title = !title.isEmpty() ? title
                   : col            ? QString::fromUtf8(col->title ? col->title : col->name)
                                    : QString();
        const int w = width > 0 ? width : col && col->width > 0 ? col->width : 0;
        // The width comes from the template, then the data set, and otherwise from the title: two
        // units per character, at least 6, so a 4-character title gives 8 and a 2-character one
        // gives 6.
        bc.width = w > 0 ? w : qMax(6.0, double(bc.title.size()) * 2);
        // An align the template leaves unset or unknown falls back to right for numeric columns
        // and left for the rest.
        bc.align = alignmentOf(align, col && col->numeric ? Qt::AlignRight : Qt::AlignLeft);
        bc.total = total;
        out << bc;
    };
    if (!band.columns.isEmpty()) {
        for (const TemplateColumn &c : band.columns)
            add(sourceOf(c.field), c.title, c.width, c.align, c.total);
    } else if (ds) {
        for (int c = 0; c < ds->columnCount; ++c)
            if (ds->columns[c].visible)
                add(c, QString(), 0, QString(), QString());
    }
    return out;
}

// Cells are row-major, columnCount per row: row 2, column 1 of a three-column set is entry 7. A
// column of -1 or a set without cells gives an empty text.
QString cell(const FolioDataSet *ds, int row, int column)
{
    if (!ds || column < 0 || !ds->cells)
        return QString();
    const char *text = ds->cells[size_t(row) * size_t(ds->columnCount) + size_t(column)];
    return text ? QString::fromUtf8(text) : QString();
}

// The state of painting: the page, the place on it and the page number.
class PageWriter
{
public:
    // The area is the whole printable page in device units; the footer font is one point smaller
    // than the body but at least 7, and the footer strip is two of its lines high.
    PageWriter(QPainter &painter, QPrinter *printer, double fontSize)
        : p(painter)
        , printer(printer)
        , area(0, 0, printer->width(), printer->height())
        , footerFont(reportFont(qMax(7.0, fontSize - 1)))
    {
        footerHeight = QFontMetricsF(footerFont, printer).height() * 2;
        y = area.top();
    }
    // The footer of the last page is drawn when the writer goes out of scope at the end of paint.
    ~PageWriter() { drawFooter(); }

    double width() const { return area.width(); }
    double left() const { return area.left(); }
    double top() const { return y; }
    // Space left above the footer strip.
    double room() const { return area.bottom() - footerHeight - y; }
    void advance(double h) { y += h; }
    // Turns the page when less than h is left; true when it did.
    bool ensure(double h)
    {
        // Nothing is turned when h fits or when the page is still empty, so a block taller than a
        // page is drawn once on its own page instead of turning pages without end.
        if (room() >= h || y <= area.top())
            return false;
        drawFooter();
        printer->newPage();
        ++page;
        y = area.top();
        return true;
    }

private:
    void drawFooter()
    {
        p.save();
        p.setFont(footerFont);
        const QRectF r(area.left(), area.bottom() - footerHeight, area.width(), footerHeight);
        // The page number goes centred at the bottom of the footer strip.
        p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("第 %1 页").arg(page));
        p.restore();
    }

    QPainter &p;
    QPrinter *printer;
    QRectF area;
    QFont footerFont;
    double footerHeight = 0;
    double y = 0;
    int page = 1;
};

} // namespace

// Lines without ">>>" are skipped; a value in single quotes loses them and doubled quotes become
// one, so "note >>> 'it''s'" gives ("note", "it's"). Duplicate names are kept, and substitute
// takes the first.
QList<std::pair<QString, QString>> parseParameters(const FolioParamList *params)
{
    QList<std::pair<QString, QString>> out;
    for (int i = 0; params && i < params->count; ++i) {
        const QString line = QString::fromUtf8(params->lines[i]);
        const qsizetype at = line.indexOf(QLatin1String(">>>"));
        if (at < 0)
            continue;
        const QString name = line.left(at).trimmed();
        QString value = line.mid(at + 3).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('\''))
            && value.endsWith(QLatin1Char('\'')))
            value
                = value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        out.append({name, value});
    }
    return out;
}

bool DecimalSum::add(const QString &text)
{
    // An optional sign, integer digits and an optional fraction, with blanks around; at least one
    // digit is required, so "" and "." are refused while "5." and ".5" are accepted.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;
    QString fraction = m.captured(3);
    if (fraction.size() > MaxScale)
        fraction.truncate(MaxScale);
    const int s = int(fraction.size());
    // The digits are joined into an integer at scale s: "-12.34" gives 1234 with s 2, then -1234.
    qint64 value = (m.captured(2) + fraction).toLongLong();
    if (m.captured(1) == QLatin1String("-"))
        value = -value;
    // Both sides are brought to the larger scale: 1.5 (15 at scale 1) plus 0.25 (25 at scale 2)
    // makes 150 + 25 = 175 at scale 2, shown as "1.75".
    if (s > scale) {
        units *= power10(s - scale);
        scale = s;
    } else {
        value *= power10(scale - s);
    }
    units += value;
    return true;
}

QString DecimalSum::toString() const
{
    const qint64 whole = units / power10(scale);
    // Example: 105 at scale 2 gives whole 1 and part 5, padded to "1.05".
    const qint64 part = std::llabs(units % power10(scale));
    QString text
        = (units < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (scale > 0)
        text += QLatin1Char('.') + QString::number(part).rightJustified(scale, QLatin1Char('0'));
    return text;
}

ReportPainter::ReportPainter(const ReportTemplate &report, const FolioDataSetList *dataSets,
                             const QList<std::pair<QString, QString>> &parameters)
    : report(report)
    , dataSets(dataSets)
    , parameters(parameters)
{}

QString ReportPainter::substitute(const QString &text) const
{
    // A bracketed name with no brackets inside it; parameters are tried first, without regard to
    // case, then "[dataset.field]", and a name matching neither keeps its brackets text.
    static const QRegularExpression field(QStringLiteral("\\[([^\\[\\]]+)\\]"));
    QString out;
    qsizetype last = 0;
    auto it = field.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        QString replacement = m.captured(0);
        bool found = false;
        for (const auto &[name, value] : parameters)
            if (name.compare(m.captured(1), Qt::CaseInsensitive) == 0) {
                replacement = value;
                found = true;
                break;
            }
        // "[dataset.field]": the field of the data set's first row (empty without rows).
        const qsizetype dot = m.captured(1).indexOf(QLatin1Char('.'));
        // The text before the first dot names the data set and the rest the field, so
        // "sales.total" reads field "total" of set "sales"; a leading dot, an unknown set or an
        // unknown field leaves the brackets text.
        if (!found && dot > 0) {
            const FolioDataSet *ds = findDataSet(dataSets, m.captured(1).left(dot));
            const QString field = m.captured(1).mid(dot + 1);
            for (int c = 0; ds && c < ds->columnCount; ++c)
                if (QString::fromUtf8(ds->columns[c].name).compare(field, Qt::CaseInsensitive)
                    == 0) {
                    replacement = ds->rowCount > 0 ? cell(ds, 0, c) : QString();
                    break;
                }
        }
        out += replacement;
        last = m.capturedEnd();
    }
    // Text after the last match is appended unchanged.
    return out + text.mid(last);
}

// An explicit orientation wins; otherwise any band whose column units add up to more than 90 turns
// the page, while ten columns at the default width of 6 (60 units) stay portrait.
bool ReportPainter::landscape() const
{
    if (report.orientation == QLatin1String("landscape"))
        return true;
    if (report.orientation == QLatin1String("portrait"))
        return false;
    for (const TemplateItem &item : report.items) {
        if (item.kind != TemplateItem::Band)
            continue;
        double total = 0;
        for (const BandColumn &c : bandColumns(item, findDataSet(dataSets, item.dataSet)))
            total += c.width;
        if (total > 90)
            return true;
    }
    return false;
}

bool ReportPainter::paint(QPrinter *printer) const
{
    QPainter p;
    if (!p.begin(printer))
        return false;
    // Declared after the painter and so destroyed before it, which lets the final footer be drawn
    // while painting is still active.
    PageWriter page(p, printer, report.fontSize);
    const QFont body = reportFont(report.fontSize);

    auto paragraph = [&](const QString &text, const QFont &font, Qt::Alignment align) {
        p.setFont(font);
        // The wrapped height is measured in a rectangle of unbounded height, and 0.4 of a line is
        // added as spacing below the paragraph.
        const QRectF bounds = p.boundingRect(QRectF(page.left(), 0, page.width(), 1e6),
                                             align | Qt::TextWordWrap, text);
        const double h = bounds.height() + QFontMetricsF(font, printer).height() * 0.4;
        // The page is checked before drawing so a paragraph moves to the next page whole.
        page.ensure(h);
        p.drawText(QRectF(page.left(), page.top(), page.width(), h), align | Qt::TextWordWrap,
                   text);
        page.advance(h);
    };

    if (!report.title.isEmpty())
        paragraph(substitute(report.title), reportFont(report.fontSize + 6, true),
                  Qt::AlignHCenter);

    for (const TemplateItem &item : report.items) {
        // A positive item font size overrides the report's; the item's bold flag applies either
        // way.
        const QFont font = item.fontSize > 0 ? reportFont(item.fontSize, item.bold)
                                             : reportFont(report.fontSize, item.bold);
        if (item.kind == TemplateItem::Text) {
            paragraph(substitute(item.text), font, alignmentOf(item.align, Qt::AlignLeft));
            continue;
        }
        if (item.kind == TemplateItem::Parameters) {
            QStringList shown;
            for (const auto &[name, value] : parameters)
                if (!value.isEmpty())
                    shown << name + QStringLiteral("：") + value;
            if (!shown.isEmpty())
                paragraph(shown.join(QStringLiteral("    ")), font, Qt::AlignLeft);
            continue;
        }

        // A table band over a data set.
        const FolioDataSet *ds = findDataSet(dataSets, item.dataSet);
        const QList<BandColumn> columns = bandColumns(item, ds);
        if (columns.isEmpty())
            continue;
        // The column units set proportions: 20 and 60 units on an 800-wide page become 200 and
        // 600.
        double units = 0;
        for (const BandColumn &c : columns)
            units += c.width;
        QList<double> widths;
        for (const BandColumn &c : columns)
            widths << page.width() * c.width / units;

        const QFont headFont = reportFont(font.pointSizeF(), true);
        // Rows are one and a half lines high, with half an average character of padding inside
        // each side of a cell.
        const double rowHeight = QFontMetricsF(font, printer).height() * 1.5;
        const double pad = QFontMetricsF(font, printer).averageCharWidth() * 0.5;

        // Draws at the current position without checking space, so each caller calls ensure first.
        auto drawRow = [&](const QStringList &texts, const QFont &f, bool head) {
            p.setFont(f);
            const QFontMetricsF fm(f, printer);
            double x = page.left();
            for (int i = 0; i < columns.size(); ++i) {
                const QRectF r(x, page.top(), widths[i], rowHeight);
                if (head)
                    p.fillRect(r, QColor(230, 230, 230));
                p.drawRect(r);
                const QRectF inner = r.adjusted(pad, 0, -pad, 0);
                const Qt::Alignment a = head ? Qt::AlignHCenter : columns[i].align;
                p.drawText(inner, a | Qt::AlignVCenter,
                           fm.elidedText(texts.value(i), Qt::ElideRight, inner.width()));
                x += widths[i];
            }
            page.advance(rowHeight);
        };

        QStringList titles;
        for (const BandColumn &c : columns)
            titles << c.title;
        // The header and at least one row must fit, so the header never stands alone at the foot
        // of a page.
        page.ensure(rowHeight * 2);
        drawRow(titles, headFont, true);

        QList<DecimalSum> sums(columns.size());
        QList<int> counts(columns.size(), 0);
        const int rows = ds ? ds->rowCount : 0;
        for (int r = 0; r < rows; ++r) {
            // After a page turn the header is repeated before the row.
            if (page.ensure(rowHeight))
                drawRow(titles, headFont, true);
            QStringList texts;
            for (int i = 0; i < columns.size(); ++i) {
                const QString text = cell(ds, r, columns[i].source);
                texts << text;
                if (columns[i].total == QLatin1String("sum"))
                    sums[i].add(text);
                if (!text.isEmpty())
                    ++counts[i];
            }
            drawRow(texts, font, false);
        }

        bool anyTotal = false;
        QStringList totals;
        for (int i = 0; i < columns.size(); ++i) {
            const QString kind = columns[i].total;
            anyTotal = anyTotal || !kind.isEmpty();
            totals << (kind == QLatin1String("sum")     ? sums[i].toString()
                       : kind == QLatin1String("count") ? QString::number(counts[i])
                                                        : QString());
        }
        // The label goes into the first column without a total kind; when every column has one, no
        // label is shown.
        if (anyTotal) {
            for (int i = 0; i < columns.size(); ++i)
                if (columns[i].total.isEmpty()) {
                    totals[i] = item.totalLabel;
                    break;
                }
            page.ensure(rowHeight);
            drawRow(totals, headFont, false);
        }
        // Half a row of space separates the band from what follows.
        page.advance(rowHeight * 0.5);
    }
    return true;
}

} // namespace folio
