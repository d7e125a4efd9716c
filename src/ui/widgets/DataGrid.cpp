/*
 * Shows a db::Query in a table view whose model keeps no data: GridModel reads DataGrid::Private,
 * where rowMap lists in sort order the query rows that pass the filters, so view row n is query
 * row rowMap[n]. Every change of query, columns, filters or sort runs rebuildRows. It resets the
 * model, filters and sorts again, then reapplies widths, the sort indicator and filter texts, and
 * selects the query's current row once more. FilterHeader draws one or two title rows with filter
 * edits beneath them; FooterBar paints aggregate rows over the viewport's bottom. The view's and
 * the query's current rows follow each other, guarded by syncingCurrent.
 */
#include "widgets/DataGrid.h"

#include "widgets/Decimal.h"
#include "widgets/MemTable.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>

namespace htsys::ui {

namespace {

// Null and invalid values show as empty. Dates get fixed formats, and doubles get 15 significant
// digits, so 0.1 shows as "0.1".
QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

// The sort key of a cell: empty cells first, then numbers by value, then texts.
struct SortKey
{
    // 0 for an empty cell, 1 for a text that parses as a number, 2 for any other text.
    int group = 0;
    double number = 0;
    QString text;

    static SortKey of(const QVariant &value)
    {
        SortKey k;
        k.text = variantText(value);
        if (k.text.isEmpty())
            return k;
        bool ok = false;
        // The number is parsed from the shown text, so "9" sorts before "12", while "12a" sorts
        // among the texts.
        k.number = k.text.toDouble(&ok);
        k.group = ok ? 1 : 2;
        return k;
    }
    bool operator<(const SortKey &o) const
    {
        // The group decides first: every empty cell precedes every number, and every number
        // precedes every text.
        if (group != o.group)
            return group < o.group;
        if (group == 1)
            return number < o.number;
        // Texts compare with QString::compare, which is case-sensitive.
        return text.compare(o.text) < 0;
    }
};

} // namespace

// The title row with the optional filter editors under each title.
class FilterHeader : public QHeaderView
{
public:
    explicit FilterHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // Each of these can move sections, so the filter edits are placed again after any of them.
        connect(this, &QHeaderView::sectionResized, this, [this] { placeEditors(); });
        connect(this, &QHeaderView::sectionMoved, this, [this] { placeEditors(); });
        connect(this, &QHeaderView::geometriesChanged, this, [this] { placeEditors(); });
    }

    std::function<void(int, const QString &)> onFilterEdited;

    void setFilterVisible(bool on)
    {
        // A call that changes nothing returns early, with no editors rebuilt and no geometry
        // signal.
        if (filterVisible == on)
            return;
        filterVisible = on;
        syncEditors();
        updateGeometry();
        // The view lays out again for the header's new height; the same signal also places the
        // editors through the constructor's connection.
        emit geometriesChanged();
    }
    bool isFilterVisible() const { return filterVisible; }

    void syncEditors()
    {
        // One editor per model column while the filter row shows; none while it is hidden or there
        // is no model. Surplus editors are deleted from the end and missing ones appended.
        const int n = filterVisible && model() ? model()->columnCount() : 0;
        while (editors.size() > n)
            delete editors.takeLast();
        while (editors.size() < n) {
            // The column is captured by value, so editor n always reports column n. This holds
            // because editors are only ever added or removed at the end.
            const int column = int(editors.size());
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("filter%1").arg(column));
            edit->setFrame(false);
            connect(edit, &QLineEdit::textChanged, this, [this, column](const QString &text) {
                // settingText marks text set by code, so setEditorText does not call back into
                // onFilterEdited and start another rebuild.
                if (onFilterEdited && !settingText)
                    onFilterEdited(column, text);
            });
            editors.append(edit);
        }
        placeEditors();
    }

    void setEditorText(int column, const QString &text)
    {
        // Unchanged text is skipped, so the editor the operator is typing in is not set again.
        if (column < 0 || column >= editors.size() || editors[column]->text() == text)
            return;
        settingText = true;
        editors[column]->setText(text);
        settingText = false;
    }

    void placeEditors()
    {
        // Editors sit below the title rows, inset one pixel inside each section so the section
        // borders stay visible.
        const int top = titleHeight();
        const int h = filterHeight();
        for (int i = 0; i < editors.size(); ++i) {
            QLineEdit *edit = editors[i];
            // A hidden column hides its editor rather than leave it at a stale place.
            if (isSectionHidden(i)) {
                edit->hide();
                continue;
            }
            edit->setGeometry(sectionViewportPosition(i) + 1, top, sectionSize(i) - 2, h - 1);
            edit->show();
        }
    }

    QSize sizeHint() const override
    {
        // Only the height serves the grid (the titles' row, the filter row).
        QSize s(length(), titleHeight());
        // The filter row adds the font height plus 8 to the one or two title rows.
        if (filterVisible)
            s.rheight() += filterHeight();
        return s;
    }

    QString titleOf(int logical) const
    {
        return model() ? model()->headerData(logical, Qt::Horizontal).toString() : QString();
    }

    int titleRowCount() const
    {
        // A "|" in any shown title gives every column two title rows; hidden columns are not
        // looked at.
        for (int c = 0; c < count(); ++c)
            if (!isSectionHidden(c) && titleOf(c).contains(QLatin1Char('|')))
                return 2;
        return 1;
    }

    DataGrid::TitleCell titleCell(int logical, int row) const
    {
        const int rowHeight = singleRowHeight();
        const int rows = titleRowCount();
        const QStringList levels = DataGrid::titleLevels(titleOf(logical));
        const int x = sectionViewportPosition(logical);
        const int w = sectionSize(logical);
        // A title without "|" fills the whole height, as does every title when there is one row.
        // In a two-row header, "Name" gets a rect two rows high.
        if (rows == 1 || levels.size() == 1)
            return {QRect(x, 0, w, rowHeight * rows), levels.value(0)};
        // The lower cell holds the text after the first "|" and lies in the second row.
        if (row > 0)
            return {QRect(x, rowHeight, w, rowHeight), levels.at(1)};
        // The upper cell spreads over the neighbours shown with the same upper text.
        auto sameUpper = [&](int other) {
            const QStringList l = DataGrid::titleLevels(titleOf(other));
            return l.size() == 2 && l.first() == levels.first();
        };
        int first = logical;
        int last = logical;
        // Walks outward in visual order, skipping hidden sections, and stops at the first shown
        // neighbour whose upper text differs. So "Amount|Net" and "Amount|Tax" side by side share
        // one "Amount" cell.
        for (int v = visualIndex(logical) - 1; v >= 0; --v) {
            const int other = logicalIndex(v);
            if (isSectionHidden(other))
                continue;
            if (!sameUpper(other))
                break;
            first = other;
        }
        for (int v = visualIndex(logical) + 1; v < count(); ++v) {
            const int other = logicalIndex(v);
            if (isSectionHidden(other))
                continue;
            if (!sameUpper(other))
                break;
            last = other;
        }
        const int left = sectionViewportPosition(first);
        const int right = sectionViewportPosition(last) + sectionSize(last);
        return {QRect(left, 0, right - left, rowHeight), levels.first()};
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (titleRowCount() == 1) {
            // With one title row the plain painting is used, kept to the title height so it is not
            // drawn under the filter editors.
            QRect title = rect;
            if (filterVisible)
                title.setHeight(titleHeight());
            QHeaderView::paintSection(painter, title, logicalIndex);
            return;
        }
        // Two title rows: the lower (or whole) cell of this column, then the upper
        // cell it shares with its neighbours (each of them draws the same cell).
        const DataGrid::TitleCell upper = titleCell(logicalIndex, 0);
        const DataGrid::TitleCell lower = titleCell(logicalIndex, 1);
        QStyleOptionHeader opt;
        initStyleOptionForIndex(&opt, logicalIndex);
        // The lower cell uses this column's style state, sort indicator included.
        opt.rect = lower.rect;
        opt.text = lower.text;
        opt.textAlignment = Qt::AlignCenter;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        // A title without a second level has already filled both rows.
        if (upper.rect == lower.rect)
            return;
        opt.rect = upper.rect;
        opt.text = upper.text;
        // The shared upper cell carries no sort indicator and is drawn as a middle section.
        opt.sortIndicator = QStyleOptionHeader::None;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    }

    void scrollContentsBy(int dx, int dy) override
    {
        QHeaderView::scrollContentsBy(dx, dy);
        // Scrolling moves the sections, so the editors follow them.
        placeEditors();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QHeaderView::resizeEvent(event);
        placeEditors();
    }

private:
    // The height of a title row as the plain header measures it over the titles shown,
    // measured again only when they or the font changed, not each time the rows are read.
    int singleRowHeight() const
    {
        QStringList titles;
        for (int c = 0; c < count(); ++c)
            if (!isSectionHidden(c))
                titles << titleOf(c);
        // Measured again only when the shown titles or the font differ from the last measure; -1
        // means never measured.
        if (measuredHeight < 0 || titles != measuredTitles || font() != measuredFont) {
            measuredTitles = titles;
            measuredFont = font();
            // The plain header's one-row height; titleHeight multiplies it by the title row count.
            measuredHeight = QHeaderView::sizeHint().height();
        }
        return measuredHeight;
    }
    int titleHeight() const { return singleRowHeight() * titleRowCount(); }
    int filterHeight() const { return fontMetrics().height() + 8; }

    bool filterVisible = false;
    bool settingText = false;
    // mutable because this cache is filled from const methods such as sizeHint.
    mutable int measuredHeight = -1;
    mutable QStringList measuredTitles;
    mutable QFont measuredFont;
    QList<QLineEdit *> editors;
};

// The row header. Its width is measured on the widest record number it shows (or on an empty
// section), where the plain header measures the first and last hundred sections' contents
// each time the rows are read again.
class RowHeader : public QHeaderView
{
public:
    explicit RowHeader(QWidget *parent)
        : QHeaderView(Qt::Vertical, parent)
    {}

    void setNumbersShown(bool on)
    {
        numbers = on;
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.section = 0;
        // The text is as many zeros as the record count has digits: 1234 rows measure "0000".
        // Without numbers an empty section is measured.
        if (numbers && count() > 0)
            opt.text = QString(QString::number(count()).size(), QLatin1Char('0'));
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    }

private:
    bool numbers = false;
};

// The footer rows drawn under the visible rows, aligned with the columns.
class FooterBar : public QWidget
{
public:
    explicit FooterBar(DataGrid *grid)
        : QWidget(grid)
        , grid(grid)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int rows = grid->footerRowCount();
        if (rows <= 0)
            return;
        // Rows share the bar's height equally; updateGeometries sets that height to the footer
        // rows times the default row height.
        const int rowHeight = height() / rows;
        // The viewport's left edge in the bar's coordinates, so footer cells line up with the
        // columns to the right of the row header.
        const int left = grid->viewport()->geometry().left() - x();
        QHeaderView *header = grid->horizontalHeader();
        p.setPen(palette().color(QPalette::Mid));
        for (int r = 0; r < rows; ++r) {
            const int top = r * rowHeight;
            p.drawLine(0, top, width(), top);
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (header->isSectionHidden(c))
                    continue;
                // sectionViewportPosition already allows for horizontal scrolling, so footer cells
                // move with the columns.
                const QRect cell(left + header->sectionViewportPosition(c), top,
                                 header->sectionSize(c), rowHeight);
                // Cells scrolled wholly to the left of the viewport are skipped.
                if (cell.right() < left)
                    continue;
                // Clipping at the viewport's left edge keeps a part-scrolled cell from drawing
                // over the row header's area.
                p.setClipRect(QRect(left, 0, width() - left, height()));
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(cell.topRight(), cell.bottomRight());
                const QString text = grid->footerValue(r, c);
                if (!text.isEmpty()) {
                    p.setPen(palette().color(QPalette::ButtonText));
                    const int kind = grid->column(c).footerKind.value(r);
                    // Kinds 1 to 3 (sum, average, count) are right-aligned; the current value (4)
                    // and fixed text (5) are left-aligned.
                    const Qt::Alignment align = (kind >= 1 && kind <= 3)
                                                    ? Qt::AlignRight | Qt::AlignVCenter
                                                    : Qt::AlignLeft | Qt::AlignVCenter;
                    p.drawText(cell.adjusted(3, 0, -3, 0), int(align), text);
                }
                p.setClipping(false);
            }
        }
    }

private:
    DataGrid *grid;
};

class GridModel : public QAbstractTableModel
{
public:
    // The model holds no rows or columns of its own; every answer is read through d from the
    // grid's Private.
    GridModel(DataGrid::Private *d, QObject *parent)
        : QAbstractTableModel(parent)
        , d(d)
    {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endResetModel;

private:
    DataGrid::Private *d;
};

class DataGrid::Private
{
public:
    DataGrid *q = nullptr;
    // A QPointer, so a destroyed query reads as null; every access tests it.
    QPointer<db::Query> query;
    QVector<GridColumn> columns;
    // True until setColumns is called. While true, columns are made from the query's field names
    // when it opens.
    bool columnsFromQuery = true;
    GridModel *model = nullptr;
    FilterHeader *header = nullptr;
    RowHeader *rowHeader = nullptr;
    FooterBar *footer = nullptr;
    // Holds only rows that pass the filters, in sort order; rowMap[viewRow] is the query row shown
    // there.
    QVector<int> rowMap;
    // Per column, whether its field is numeric; read again only when typesStale is set.
    QVector<bool> rightAligned;
    // One filter text per column; it may be shorter than columns, or empty.
    QVector<QString> filters;
    // -1 when there is no sort.
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool localSort = false;
    bool showRecNo = false;
    int footerRows = 0;
    // While true, section sizes are being set by code and are not stored as the operator's widths.
    bool applying = false;
    // Set while one side of the current-row link updates the other, so the signal that comes back
    // is ignored.
    bool syncingCurrent = false;
    // Set by columnsFromFields; rebuildRows emits columnsReset once and clears it.
    bool columnsWereReset = false;
    // When true, rebuildRows reads the column types again and clears it.
    bool typesStale = true;
    bool indicatorMenu = false;
    bool editable = false;
    std::function<RowStyle(const db::Query &, int)> rowStyle;
    std::function<bool(const db::Query &, int)> rowFilter;
    QPointer<QAbstractButton> cornerButton;
    QList<QMetaObject::Connection> queryConnections;

    // The query's field of each grid column, looked up once per rebuild rather than
    // by name for every cell.
    QVector<int> fieldOf;
    // Sum and count of a column over the rows shown, kept until the rows change.
    struct Aggregate
    {
        bool valid = false;
        Decimal sum;
        int count = 0;
    };
    // mutable because aggregate fills it lazily from the const footerValue.
    mutable QVector<Aggregate> aggregates;

    void mapFields()
    {
        // A field the query lacks gives -1, which every reader treats as an empty cell.
        fieldOf.resize(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            fieldOf[c] = query ? query->fieldIndex(columns[c].fieldName) : -1;
        // New field indexes can change any column's values, so every cached aggregate is dropped.
        aggregates.clear();
    }

    int fieldColumn(int gridColumn) const
    {
        // A vanished query or an out-of-range column gives -1 without reading fieldOf.
        if (!query || gridColumn < 0 || gridColumn >= fieldOf.size())
            return -1;
        return fieldOf[gridColumn];
    }

    const Aggregate &aggregate(int gridColumn) const
    {
        // The cache is resized lazily to the column count, so column changes need no separate step
        // here.
        if (aggregates.size() != columns.size())
            aggregates.resize(columns.size());
        Aggregate &a = aggregates[gridColumn];
        if (!a.valid) {
            a = Aggregate();
            const int f = fieldColumn(gridColumn);
            // Only rows in rowMap count, so sums and averages follow the filters.
            for (int r : rowMap) {
                Decimal v;
                // A text the query holds is read as it is held (no value made per row).
                QByteArrayView held;
                // A cell that parses in neither way is left out of both sum and count, so "10", ""
                // and "20" average to 15.
                if (f >= 0 && query->textAt(r, f, &held)
                        ? Decimal::parseUtf8(held, &v)
                        : Decimal::parse(variantText(sourceValue(r, gridColumn)), &v)) {
                    a.sum += v;
                    ++a.count;
                }
            }
            a.valid = true;
        }
        return a;
    }

    QVariant sourceValue(int sourceRow, int gridColumn) const
    {
        const int f = fieldColumn(gridColumn);
        // No field gives an invalid QVariant, which shows as empty text.
        return f < 0 ? QVariant() : query->valueAt(sourceRow, f);
    }

    // The text of a value; when cut, beyond the column's shown length it is cut and ends in
    // "…".
    QString valueText(int sourceRow, int gridColumn, bool cut) const
    {
        const int limit = columns[gridColumn].shownLength;
        // A negative shownLength means no limit.
        if (limit < 0 || !cut)
            return variantText(sourceValue(sourceRow, gridColumn));
        // Of a long text held as UTF-8 only the bytes that can hold the characters shown (and
        // one more) are read: at most four bytes a character.
        const int f = fieldColumn(gridColumn);
        QByteArrayView held;
        // (limit + 1) × 4 bytes always hold at least limit + 1 characters, so a text longer than
        // the limit is still seen as longer. With limit 10, at most 44 bytes are read.
        QString text = f >= 0 && query->textAt(sourceRow, f, &held)
                           ? QString::fromUtf8(held.first(qMin(held.size(), (limit + 1) * 4LL)))
                           : variantText(sourceValue(sourceRow, gridColumn));
        // With limit 5, "abcdefgh" becomes "abcde…".
        if (text.size() > limit) {
            text.truncate(limit);
            text += QChar(0x2026);
        }
        return text;
    }

    // The text of a cell: the value, or the name its column gives the value; a filter reads
    // a long text whole (cut = false).
    QString shownText(int sourceRow, int gridColumn, bool cut = true) const
    {
        const QString text = valueText(sourceRow, gridColumn, cut);
        const GridColumn &column = columns[gridColumn];
        Decimal number;
        // With decimals set, a text that parses as a number is shown rescaled to that many places,
        // and value names are not consulted.
        if (column.decimals >= 0 && Decimal::parse(text, &number))
            return number.rescaled(column.decimals).toString();
        // A text not among the value names is shown as it is.
        return column.valueNames.isEmpty() ? text : column.valueNames.value(text, text);
    }

    void readColumnTypes()
    {
        rightAligned.fill(false, columns.size());
        for (int c = 0; c < columns.size(); ++c) {
            const int f = fieldColumn(c);
            // The model right-aligns numeric columns through TextAlignmentRole.
            rightAligned[c] = f >= 0 && isNumericType(fieldTypeOf(*query, f));
        }
    }

    bool rowPasses(int sourceRow) const
    {
        // The caller's row filter runs before the column filters and can reject a row on its own.
        if (rowFilter && !rowFilter(*query, sourceRow))
            return false;
        for (int c = 0; c < filters.size() && c < columns.size(); ++c) {
            // Surrounding spaces are ignored, and an empty filter lets every row through.
            const QString f = filters[c].trimmed();
            if (f.isEmpty())
                continue;
            // Filters match the whole shown text, with value names and decimals applied, not the
            // cut display.
            const QString text = shownText(sourceRow, c, false);
            // "=abc" needs the whole text to equal "abc", ignoring case. Any other filter matches
            // anywhere in the text: "ab" matches "Cab".
            if (f.startsWith(QLatin1Char('='))) {
                if (text.compare(f.mid(1).trimmed(), Qt::CaseInsensitive) != 0)
                    return false;
            } else if (!text.contains(f, Qt::CaseInsensitive)) {
                return false;
            }
        }
        return true;
    }

    void rebuildRows()
    {
        // Widths are saved before the reset, which sets the sections back to default sizes.
        saveWidths();
        const bool wasApplying = applying;
        applying = true; // the reset's default section sizes are not the operator's
        model->beginResetModel();
        mapFields();
        if (typesStale) {
            readColumnTypes();
            typesStale = false;
        }
        rowMap.clear();
        // A closed or missing query gives no rows.
        const int n = query && query->isOpen() ? query->recordCount() : 0;
        for (int r = 0; r < n; ++r)
            if (rowPasses(r))
                rowMap.append(r);
        if (sortColumn >= 0 && sortColumn < columns.size()) {
            // Keys are indexed by query row and sized to the record count, so each one is made
            // once rather than per comparison.
            QVector<SortKey> keys(n);
            for (int r : std::as_const(rowMap))
                keys[r] = SortKey::of(sourceValue(r, sortColumn));
            // stable_sort keeps rows with equal keys in query order, in both directions.
            std::stable_sort(rowMap.begin(), rowMap.end(), [&](int a, int b) {
                return sortOrder == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
            });
        }
        model->endResetModel();
        // applying is restored rather than cleared, so callers such as setColumns that set it keep
        // it set.
        applying = wasApplying;
        // Runs after the reset, so rowMap is final when the current row is checked.
        leaveHiddenRow();
        header->syncEditors();
        // Filter texts are written back into the editors, e.g. after columns moved or filters were
        // cleared.
        for (int c = 0; c < filters.size(); ++c)
            header->setEditorText(c, filters[c]);
        applyToView();
        // The reset lost the view's current index; the query's current row is selected again.
        selectQueryRow();
        updateFooter();
        if (columnsWereReset) {
            columnsWereReset = false;
            // Emitted last, once the view shows the new columns.
            emit q->columnsReset();
        }
    }

    void columnsFromFields()
    {
        const QStringList names = query ? query->fieldNames() : QStringList();
        QStringList current;
        for (const GridColumn &c : columns)
            current << c.fieldName.toUpper();
        QStringList wanted;
        for (const QString &n : names)
            wanted << n.toUpper();
        // The same fields (in any order, the columns may have been moved) keep their setup.
        current.sort();
        wanted.sort();
        if (current == wanted)
            return;
        QVector<GridColumn> made;
        for (const QString &n : names) {
            GridColumn c;
            c.fieldName = n;
            c.title = n;
            made.append(c);
        }
        // New fields replace every column's setup: titles become the field names, and filters and
        // sort are dropped.
        columns = made;
        filters.clear();
        sortColumn = -1;
        columnsWereReset = true;
    }

    void saveWidths()
    {
        // Widths the operator dragged survive a refresh of the rows.
        if (applying || !model)
            return;
        const int n = qMin(int(columns.size()), model->columnCount());
        for (int c = 0; c < n; ++c)
            if (!header->isSectionHidden(c) && header->sectionSize(c) > 0)
                columns[c].width = header->sectionSize(c);
    }

    void applyToView()
    {
        mapFields();
        applying = true;
        // Tells the header the titles may have changed; qMax keeps the range valid when there are
        // no columns.
        emit model->headerDataChanged(Qt::Horizontal, 0, qMax(0, int(columns.size()) - 1));
        for (int c = 0; c < columns.size(); ++c) {
            q->setColumnHidden(c, !columns[c].visible);
            // Hidden columns keep their stored width for when they are shown again.
            if (columns[c].visible)
                q->setColumnWidth(c, columns[c].width);
        }
        // The indicator shows only for a local sort; otherwise it is cleared even when sortColumn
        // is set.
        if (sortColumn >= 0 && localSort)
            header->setSortIndicator(sortColumn, sortOrder);
        else
            header->setSortIndicator(-1, Qt::AscendingOrder);
        applying = false;
        // Titles may have gained or lost a second level.
        header->updateGeometry();
        q->updateGeometries();
        header->placeEditors();
    }

    void updateFooter()
    {
        // updateGeometries, called next, places the bar and widens the scroll range for it.
        footer->setVisible(footerRows > 0);
        footer->update();
        q->updateGeometries();
        emit q->footerChanged();
    }

    // A current row that a filter hides is no current row: the query goes to its end.
    void leaveHiddenRow()
    {
        // Nothing to do past the last row or before the first.
        if (!query || !query->isOpen() || query->eof() || query->recNo() < 0)
            return;
        if (!rowMap.contains(query->recNo()))
            query->setRecNo(query->recordCount());
    }

    QVector<int> sortedRows() const
    {
        // The shown rows in query order, whatever the sort.
        QVector<int> rows = rowMap;
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    void selectQueryRow()
    {
        if (!query || syncingCurrent || !q->selectionModel())
            return;
        // -1 when the query's row is filtered out or at its end; no index is then current.
        const int viewRow = rowMap.indexOf(query->recNo());
        syncingCurrent = true;
        if (viewRow >= 0) {
            const QModelIndex current = q->currentIndex();
            // The current column is kept when the row changes; with none, the first shown column
            // is used.
            const int col = current.isValid() ? current.column() : firstVisibleColumn();
            q->setCurrentIndex(model->index(viewRow, qMax(0, col)));
        } else {
            q->selectionModel()->clearCurrentIndex();
        }
        syncingCurrent = false;
    }

    int firstVisibleColumn() const
    {
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].visible)
                return c;
        // 0 when every column is hidden.
        return 0;
    }

    QString footerValue(int footerRow, int gridColumn) const
    {
        if (gridColumn < 0 || gridColumn >= columns.size() || footerRow < 0
            || footerRow >= footerRows)
            return QString();
        const GridColumn &col = columns[gridColumn];
        // A footer row missing from footerKind reads as kind 0, which shows nothing.
        switch (col.footerKind.value(footerRow)) {
        case 1:
        case 2: {
            const Aggregate &a = aggregate(gridColumn);
            if (col.footerKind.value(footerRow) == 1)
                return a.sum.toString();
            if (a.count == 0)
                return QString();
            // The average gets at least two decimal places, or the sum's own scale if that is
            // larger.
            return a.sum.dividedBy(a.count, qMax(2, a.sum.scale())).toString();
        }
        case 3:
            // The number of rows shown after filtering.
            return QString::number(rowMap.size());
        case 4:
            return query ? variantText(sourceValue(query->recNo(), gridColumn)) : QString();
        case 5:
            return col.footerText.value(footerRow);
        default:
            return QString();
        }
    }
};

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(d->rowMap.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= d->rowMap.size())
        return QVariant();
    const int source = d->rowMap[index.row()];
    // Check-box columns show no text; their value goes out through CheckStateRole.
    const bool checkBox
        = index.column() < d->columns.size() && d->columns.at(index.column()).checkBox;
    if (role == Qt::DisplayRole)
        return checkBox ? QVariant() : QVariant(d->shownText(source, index.column()));
    if (role == Qt::EditRole)
        return d->sourceValue(source, index.column());
    if (role == Qt::CheckStateRole && checkBox)
        return d->sourceValue(source, index.column()).toInt() == 1 ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole) {
        if (d->rightAligned.value(index.column()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if ((role == Qt::ForegroundRole || role == Qt::BackgroundRole || role == Qt::FontRole)
        && d->rowStyle && d->query) {
        // rowStyle is called for each of these role requests, cell by cell.
        const RowStyle style = d->rowStyle(*d->query, source);
        if (role == Qt::ForegroundRole && style.foreground.isValid())
            return style.foreground;
        if (role == Qt::BackgroundRole && style.background.isValid())
            return style.background;
        // A font is returned only when bold or italic is set; otherwise the view's own font
        // applies.
        if (role == Qt::FontRole && (style.bold || style.italic)) {
            QFont font = d->q->font();
            font.setBold(style.bold);
            font.setItalic(style.italic);
            return font;
        }
    }
    return QVariant();
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editing needs all of these: the grid is editable, the query is a MemTable, and the column is
    // not read-only and has a field.
    if (!index.isValid() || !d->editable || !qobject_cast<MemTable *>(d->query.data())
        || d->columns.value(index.column()).readOnly || d->fieldColumn(index.column()) < 0)
        return f;
    // Check-box columns toggle through ItemIsUserCheckable; others open an editor.
    return d->columns.value(index.column()).checkBox ? f | Qt::ItemIsUserCheckable
                                                     : f | Qt::ItemIsEditable;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    auto *table = qobject_cast<MemTable *>(d->query.data());
    if (!index.isValid() || !table
        || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
        || index.row() >= d->rowMap.size())
        return false;
    const QString field = d->columns[index.column()].fieldName;
    const int source = d->rowMap[index.row()];
    bool done = false;
    if (role == Qt::CheckStateRole)
        done = table->setValue(source, field,
                               value.toInt() == Qt::Checked ? QVariant(1) : QVariant(0));
    else if (role == Qt::EditRole)
        done = table->setValue(source, field, value);
    if (done)
        emit dataChanged(index, index);
    return done;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section < d->columns.size() ? d->columns[section].title : QVariant();
    // Row numbers count shown view rows from 1, not query rows.
    return d->showRecNo ? QVariant(section + 1) : QVariant(QString());
}

namespace {

// Edits a cell of a column with a pick list in a drop-down of its values.
class PickListDelegate : public QStyledItemDelegate
{
public:
    PickListDelegate(DataGrid *grid)
        : QStyledItemDelegate(grid)
        , grid(grid)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const GridColumn *col = columnOf(index);
        if (!col)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new QComboBox(parent);
        // Editable unless pickListKeyed() holds. Each item shows its text, or its value when the
        // text is empty, and carries the value as its data.
        combo->setEditable(!col->pickListKeyed());
        for (const PickItem &i : col->pickList)
            combo->addItem(i.text.isEmpty() ? i.value : i.text, i.value);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo || !columnOf(index))
            return QStyledItemDelegate::setEditorData(editor, index);
        const QString value = index.data(Qt::EditRole).toString();
        // The stored value is matched against the items' values, not their shown texts.
        const int at = combo->findData(value);
        if (at >= 0)
            combo->setCurrentIndex(at);
        else if (combo->isEditable())
            combo->setEditText(value);
        else
            combo->setCurrentIndex(-1);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo || !columnOf(index))
            return QStyledItemDelegate::setModelData(editor, model, index);
        if (combo->isEditable()) {
            // A typed text that is an item's shown text stores the item's value.
            const int at = combo->findText(combo->currentText());
            model->setData(index, at >= 0 ? combo->itemData(at) : QVariant(combo->currentText()));
        } else if (combo->currentIndex() >= 0) {
            model->setData(index, combo->currentData());
        }
    }

private:
    const GridColumn *columnOf(const QModelIndex &index) const
    {
        // Columns without a pick list get the default editor.
        if (!index.isValid() || index.column() >= grid->columnCount())
            return nullptr;
        const GridColumn &c = grid->column(index.column());
        return c.pickList.isEmpty() ? nullptr : &c;
    }

    DataGrid *grid;
};

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , d(new Private)
{
    d->q = this;
    d->header = new FilterHeader(this);
    d->header->setSectionsClickable(true);
    d->header->setHighlightSections(false);
    setHorizontalHeader(d->header);
    d->rowHeader = new RowHeader(this);
    setVerticalHeader(d->rowHeader);
    d->model = new GridModel(d, this);
    // setModel makes the selection model that the currentRowChanged connection below uses, so it
    // must come before that connection.
    setModel(d->model);
    setItemDelegate(new PickListDelegate(this));
    d->footer = new FooterBar(this);
    // Hidden until footer rows are set.
    d->footer->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Row height follows the font; changeEvent sets it again.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    d->header->onFilterEdited = [this](int column, const QString &text) {
        setColumnFilter(column, text);
    };
    connect(d->header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (!d->localSort)
            return;
        // A click on a column sorted ascending reverses it; any other click sorts ascending.
        const Qt::SortOrder order = (d->sortColumn == column && d->sortOrder == Qt::AscendingOrder)
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sortByColumn(column, order);
    });
    connect(d->header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Operator resizes are stored in the column so rebuilds keep them; code sets sizes with
        // applying on, and those are not stored.
        if (!d->applying && column < d->columns.size() && size > 0)
            d->columns[column].width = size;
        d->footer->update();
    });
    // The footer repaints on horizontal scrolling so it stays in line with the columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, d->footer,
            qOverload<>(&QWidget::update));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (d->syncingCurrent || !d->query || !current.isValid())
                    return;
                d->syncingCurrent = true;
                // The view row is turned into the query row through rowMap.
                d->query->setRecNo(sourceRow(current.row()));
                d->syncingCurrent = false;
                if (d->footerRows > 0)
                    d->footer->update();
            });
}

DataGrid::~DataGrid()
{
    // The model reads the grid's state: it goes first, while that state still exists.
    delete d->model;
    d->model = nullptr;
    delete d;
    d = nullptr;
}

void DataGrid::setQuery(db::Query *query)
{
    // Links to a previous query are cut so its signals no longer rebuild this grid.
    for (const auto &c : d->queryConnections)
        disconnect(c);
    d->queryConnections.clear();
    d->query = query;
    if (query) {
        d->queryConnections << connect(query, &db::Query::opened, this, [this] {
            if (d->columnsFromQuery)
                d->columnsFromFields();
            // Field types may differ after a reopen.
            d->typesStale = true;
            d->rebuildRows();
        });
        d->queryConnections << connect(query, &db::Query::closed, this, [this] {
            d->typesStale = true;
            d->rebuildRows();
        });
        d->queryConnections << connect(query, &db::Query::currentChanged, this, [this] {
            d->selectQueryRow();
            if (d->footerRows > 0)
                d->footer->update();
        });
        if (auto *table = qobject_cast<MemTable *>(query))
            d->queryConnections << connect(table, &MemTable::valueChanged, this, [this] {
                d->aggregates.clear();
                d->footer->update();
                viewport()->update();
            });
        // The QPointer reads null once the query is destroyed, so the rebuild shows no rows.
        d->queryConnections << connect(query, &QObject::destroyed, this, [this] {
            d->typesStale = true;
            d->rebuildRows();
        });
        // An already open query sends no opened signal, so its columns are taken now.
        if (d->columnsFromQuery && query->isOpen())
            d->columnsFromFields();
    }
    d->typesStale = true;
    d->rebuildRows();
}

db::Query *DataGrid::query() const
{
    return d->query;
}

int DataGrid::columnCount() const
{
    return int(d->columns.size());
}

GridColumn &DataGrid::column(int index)
{
    // Out of range, a shared blank is reset on each call, so writes through it reach no column and
    // do not last to the next such call.
    static GridColumn none;
    if (index < 0 || index >= d->columns.size()) {
        none = GridColumn();
        return none;
    }
    return d->columns[index];
}

const GridColumn &DataGrid::column(int index) const
{
    static const GridColumn none;
    if (index < 0 || index >= d->columns.size())
        return none;
    return d->columns[index];
}

int DataGrid::columnOfField(const QString &fieldName) const
{
    // Case-insensitive; the first match wins.
    for (int c = 0; c < d->columns.size(); ++c)
        if (d->columns[c].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    d->columns = columns;
    // From here on, columns no longer follow the query's fields.
    d->columnsFromQuery = false;
    d->filters.clear();
    d->sortColumn = -1;
    d->applying = true; // the new widths win over the old sections
    d->typesStale = true;
    d->rebuildRows();
    // rebuildRows restores applying to true, so it is cleared here.
    d->applying = false;
}

void DataGrid::applyColumns()
{
    d->applyToView();
    d->updateFooter();
}

void DataGrid::moveColumn(int from, int to)
{
    const int n = int(d->columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    d->saveWidths();
    d->columns.move(from, to);
    // Filters move with their column only when the list covers every column.
    if (d->filters.size() == n)
        d->filters.move(from, to);
    // Moving column 1 to 3: a sort on 1 goes to 3, on 2 goes to 1, and on 3 goes to 2.
    if (d->sortColumn == from)
        d->sortColumn = to;
    else if (d->sortColumn >= qMin(from, to) && d->sortColumn <= qMax(from, to))
        d->sortColumn += from < to ? -1 : 1;
    d->applying = true;
    // Types are held per column index, so they are read again.
    d->typesStale = true;
    d->rebuildRows();
    d->applying = false;
}

void DataGrid::setFooterRowCount(int rows)
{
    d->footerRows = qMax(0, rows);
    for (GridColumn &c : d->columns) {
        // New footer rows get kind 0, which shows nothing.
        c.footerKind.resize(d->footerRows);
        c.footerText.resize(d->footerRows);
    }
    d->updateFooter();
}

int DataGrid::footerRowCount() const
{
    return d->footerRows;
}

QString DataGrid::footerValue(int row, int column) const
{
    return d->footerValue(row, column);
}

void DataGrid::setLocalSort(bool on)
{
    d->localSort = on;
    d->header->setSortIndicatorShown(on);
    // Turning it off drops the sort, and rows show in query order again.
    if (!on && d->sortColumn >= 0) {
        d->sortColumn = -1;
        d->rebuildRows();
    }
}

bool DataGrid::localSort() const
{
    return d->localSort;
}

void DataGrid::setFilterRowVisible(bool on)
{
    d->header->setFilterVisible(on);
    // Hiding the filter row clears every filter, so no row stays hidden by editors that cannot be
    // seen.
    if (!on && std::any_of(d->filters.begin(), d->filters.end(), [](const QString &f) {
            return !f.isEmpty();
        })) {
        d->filters.clear();
        d->rebuildRows();
    }
    updateGeometries();
}

bool DataGrid::isFilterRowVisible() const
{
    return d->header->isFilterVisible();
}

void DataGrid::setShowRecordNumbers(bool on)
{
    d->showRecNo = on;
    d->rowHeader->setNumbersShown(on);
    // The row titles of every shown row change.
    emit d->model->headerDataChanged(Qt::Vertical, 0, qMax(0, int(d->rowMap.size()) - 1));
    updateGeometries();
}

bool DataGrid::showRecordNumbers() const
{
    return d->showRecNo;
}

void DataGrid::setColumnFilter(int column, const QString &text)
{
    if (column < 0 || column >= d->columns.size())
        return;
    // The filter list grows on demand to the column count.
    if (d->filters.size() < d->columns.size())
        d->filters.resize(d->columns.size());
    // An unchanged filter does not rebuild.
    if (d->filters[column] == text)
        return;
    d->filters[column] = text;
    d->rebuildRows();
}

void DataGrid::setRowFilter(std::function<bool(const db::Query &, int)> filter)
{
    d->rowFilter = std::move(filter);
    d->rebuildRows();
}

QString DataGrid::columnFilter(int column) const
{
    return d->filters.value(column);
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= d->columns.size())
        return;
    d->sortColumn = column;
    d->sortOrder = order;
    d->rebuildRows();
}

int DataGrid::sortColumn() const
{
    return d->sortColumn;
}

Qt::SortOrder DataGrid::sortOrder() const
{
    return d->sortOrder;
}

int DataGrid::sourceRow(int viewRow) const
{
    return viewRow >= 0 && viewRow < d->rowMap.size() ? d->rowMap[viewRow] : -1;
}

// -1 when the query row is filtered out.
int DataGrid::viewRowOf(int sourceRow) const
{
    return int(d->rowMap.indexOf(sourceRow));
}

int DataGrid::visibleRowCount() const
{
    return int(d->rowMap.size());
}

QVector<int> DataGrid::batchRows() const
{
    return d->sortedRows();
}

QString DataGrid::cellText(int viewRow, int column) const
{
    const int source = sourceRow(viewRow);
    return source < 0 || column < 0 || column >= d->columns.size() ? QString()
                                                                   : d->shownText(source, column);
}

void DataGrid::setIndicatorMenuEnabled(bool on)
{
    d->indicatorMenu = on;
    if (!d->cornerButton) {
        // The corner button is found once among direct children by its Qt class name, then kept.
        const auto buttons = findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        for (QAbstractButton *b : buttons)
            if (qstrcmp(b->metaObject()->className(), "QTableCornerButton") == 0)
                d->cornerButton = b;
        if (d->cornerButton)
            d->cornerButton->installEventFilter(this);
    }
    if (d->cornerButton) {
        d->cornerButton->setToolTip(on ? QStringLiteral("显示或隐藏列") : QString());
        d->cornerButton->update();
    }
}

bool DataGrid::indicatorMenuEnabled() const
{
    return d->indicatorMenu;
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (!d->indicatorMenu || watched != d->cornerButton)
        return QTableView::eventFilter(watched, event);
    QAbstractButton *button = d->cornerButton;
    // Releases and double clicks are swallowed, so the button sends no click of its own.
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)
        return true;
    if (event->type() == QEvent::MouseButtonPress) {
        QMenu menu(this);
        for (int c = 0; c < d->columns.size(); ++c) {
            QAction *a = menu.addAction(d->columns[c].title);
            a->setCheckable(true);
            a->setChecked(d->columns[c].visible);
            // Each toggle saves widths, sets visibility and reapplies the columns at once, while
            // the menu is still open.
            connect(a, &QAction::toggled, this, [this, c](bool visible) {
                d->saveWidths();
                d->columns[c].visible = visible;
                applyColumns();
            });
        }
        // The menu opens under the button and blocks until closed; the menu and its actions then
        // go away.
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        return true;
    }
    if (event->type() == QEvent::Paint) {
        // The plain corner section with a drop-down sign in it.
        QPainter p(button);
        QStyleOptionHeader opt;
        opt.initFrom(button);
        opt.state |= QStyle::State_Raised;
        opt.rect = button->rect();
        opt.position = QStyleOptionHeader::OnlyOneSection;
        style()->drawControl(QStyle::CE_Header, &opt, &p, button);
        QStyleOption arrow;
        arrow.initFrom(button);
        // The arrow takes half the button's shorter side, centred.
        const int side = qMin(button->width(), button->height()) / 2;
        arrow.rect = QRect(0, 0, side, side);
        arrow.rect.moveCenter(button->rect().center());
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, button);
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DataGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Keeps the row height at the font height plus 6 after a font change.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        updateGeometries();
    }
}

void DataGrid::setRowStyle(std::function<RowStyle(const db::Query &, int)> style)
{
    d->rowStyle = std::move(style);
    viewport()->update();
}

RowStyle DataGrid::rowStyle(int sourceRow) const
{
    return d->rowStyle && d->query ? d->rowStyle(*d->query, sourceRow) : RowStyle();
}

void DataGrid::setEditable(bool on)
{
    d->editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

bool DataGrid::isEditable() const
{
    return d->editable;
}

void DataGrid::refresh()
{
    if (d->query && d->columnsFromQuery)
        d->columnsFromFields();
    d->typesStale = true;
    d->rebuildRows();
}

QString DataGrid::displayText(const QVariant &value)
{
    return variantText(value);
}

QStringList DataGrid::titleLevels(const QString &title)
{
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {title};
    // Only the first "|" splits: "A|B|C" gives "A" and "B|C".
    return {title.left(bar), title.mid(bar + 1)};
}

int DataGrid::titleRowCount() const
{
    return d->header->titleRowCount();
}

DataGrid::TitleCell DataGrid::titleCell(int column, int row) const
{
    if (column < 0 || column >= d->columns.size())
        return {};
    return d->header->titleCell(column, row);
}

void DataGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // d is null after the destructor and the footer is null until the constructor makes it, while
    // the view may lay out in between; both are checked.
    if (!d || !d->footer)
        return;
    // Two footer rows at a default row height of 22 give a 44-pixel bar.
    const int footerHeight = d->footerRows * verticalHeader()->defaultSectionSize();
    if (footerHeight <= 0) {
        d->footer->hide();
        return;
    }
    // The footer lies over the bottom of the viewport; the scroll range grows so
    // the last rows can still be brought above it.
    const QRect vg = viewport()->geometry();
    d->footer->setGeometry(frameWidth(), vg.bottom() + 1 - footerHeight,
                           vg.right() + 1 - frameWidth(), footerHeight);
    d->footer->show();
    d->footer->raise();
    const int content = verticalHeader()->length();
    const int room = vg.height() - footerHeight;
    QScrollBar *bar = verticalScrollBar();
    // With 600 px of rows, a 300 px viewport and a 44 px footer, room is 256, so the range is 0 to
    // 344 and the last row can scroll above the bar.
    if (content > room)
        bar->setRange(0, content - qMax(0, room));
    bar->setPageStep(qMax(1, room));
}

void DataGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (d->footerRows <= 0 || !index.isValid())
        return;
    const int footerHeight = d->footerRows * verticalHeader()->defaultSectionSize();
    const QRect r = visualRect(index);
    // After the plain scroll, a row still reaching below the viewport's height minus the footer is
    // scrolled further by the overlap.
    const int hiddenBy = r.bottom() - (viewport()->height() - footerHeight);
    if (hiddenBy > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + hiddenBy);
}

GridColumn gridColumn(const QString &fieldName, const QString &title, int width,
                      const QMap<QString, QString> &valueNames, bool visible)
{
    // Every other member keeps GridColumn's default.
    GridColumn c;
    c.fieldName = fieldName;
    c.title = title;
    c.width = width;
    c.valueNames = valueNames;
    c.visible = visible;
    return c;
}

} // namespace htsys::ui
