// The module's data grid: a table view over a db::Query with titles, widths,
// visibility, footers (count, sum, average as exact decimals), local sort on title
// click, a local filter row and record numbers. The grid follows the query's
// current row and moves it when the operator picks a row. SetupGrid and
// RestoreGridLayout (GridServices.h) give it the module's look and saved layout.
#pragma once

#include "Query.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QTableView>
#include <QVector>

#include <algorithm>
#include <functional>

namespace htsys::ui {

// A value an edited cell offers in its drop-down: the value stored and the text shown for
// it (the value itself when the text is empty).
struct PickItem
{
    QString value, text;
};

// One column of the grid.
struct GridColumn
{
    QString fieldName;
    QString title;
    int width = 80;
    bool visible = true;
    // Codes shown by their names ("11" as "门诊"); a value not listed is shown as it is.
    QMap<QString, QString> valueNames;
    // Footer value kind per footer row: 0 none, 1 sum, 2 average, 3 count,
    // 4 field value, 5 static text (footerText).
    QVector<int> footerKind;
    QVector<QString> footerText;
    // Numbers shown with this many decimals (the display format "0.00" is 2); -1: as stored.
    int decimals = -1;
    // A longer text is shown cut to this many characters and "…" (a cell cannot show more,
    // and painting a text of kilobytes costs more than reading it); -1: whole.
    int shownLength = -1;
    // Shown as a check box (ticked for 1); in an editable grid a click toggles 1 and 0.
    bool checkBox = false;
    bool readOnly = false; // in an editable grid
    // Values offered when a cell of the column is edited. A list whose items have texts
    // takes only its values and shows their texts for stored values; a list of plain
    // values also takes typed text.
    QVector<PickItem> pickList;

    // Sets the list and shows the texts of its items for their values.
    void setPickList(const QVector<PickItem> &items)
    {
        pickList = items;
        for (const PickItem &i : items)
            if (!i.text.isEmpty())
                valueNames.insert(i.value, i.text);
    }
    bool pickListKeyed() const
    {
        return std::any_of(pickList.begin(), pickList.end(),
                           [](const PickItem &i) { return !i.text.isEmpty(); });
    }
};

// How a row is painted (an invalid colour keeps the grid's own).
struct RowStyle
{
    QColor foreground, background;
    bool bold = false, italic = false;
};

// A column laid out in code.
GridColumn gridColumn(const QString &fieldName, const QString &title, int width,
                      const QMap<QString, QString> &valueNames = {}, bool visible = true);

class DataGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // Shows the query's rows; columns are made from its fields unless set before.
    void setQuery(db::Query *query);
    db::Query *query() const;

    int columnCount() const;
    GridColumn &column(int index);
    const GridColumn &column(int index) const;
    // Column of a field (case-insensitive), -1 when none.
    int columnOfField(const QString &fieldName) const;
    // Replaces the columns (for grids laid out in code).
    void setColumns(const QVector<GridColumn> &columns);
    // Applies titles, widths and visibility changed through column().
    void applyColumns();
    // Moves a column to another place (the query's field order is unchanged).
    void moveColumn(int from, int to);

    void setFooterRowCount(int rows);
    int footerRowCount() const;
    // The text shown in a footer cell (computed from the query's rows).
    QString footerValue(int row, int column) const;

    void setLocalSort(bool on);
    bool localSort() const;
    void setFilterRowVisible(bool on);
    bool isFilterRowVisible() const;
    void setShowRecordNumbers(bool on);
    bool showRecordNumbers() const;
    // Sets the local filter of a column (the filter row's text); empty clears it.
    // A text starting with "=" matches the whole cell, any other text a part of
    // it (case-insensitive).
    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const;
    // A filter on whole rows (the query and its row), applied with the column filters;
    // an empty function shows every row. A filter that hides the query's current row leaves
    // the query without one (at its end), so that nothing acts on a row the operator
    // cannot see.
    void setRowFilter(std::function<bool(const db::Query &, int)> filter);
    // Sorts locally by a column (title click does the same when local sorting is
    // on).
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;

    // The query row shown at a view row (after sorting and filtering), and back.
    int sourceRow(int viewRow) const;
    int viewRowOf(int sourceRow) const;
    int visibleRowCount() const;
    // The query rows a batch over the grid walks: those the operator can see, in the order
    // they were loaded whatever the sort, taken once before the batch. A query row keeps its
    // place when the grid sorts or filters again, so a batch that changes the rows it walks
    // neither skips nor repeats one.
    QVector<int> batchRows() const;
    // The text shown in a cell of the view.
    QString cellText(int viewRow, int column) const;

    // The top-left corner becomes a button with a drop-down sign that shows the
    // columns to show or hide.
    void setIndicatorMenuEnabled(bool on);
    bool indicatorMenuEnabled() const;

    // Re-reads the query's rows after they were changed in place (setValueAt).
    void refresh();

    // Paints rows by their values: the function gets the query and the query row.
    void setRowStyle(std::function<RowStyle(const db::Query &, int)> style);
    RowStyle rowStyle(int sourceRow) const;

    // Cells of an in-memory table (ui::MemTable) can be edited in place, check-box columns
    // toggled; other queries stay read-only.
    void setEditable(bool on);
    bool isEditable() const;

    // How a field value is shown in a cell: dates as "yyyy-MM-dd HH:mm:ss" or
    // "yyyy-MM-dd", null as empty.
    static QString displayText(const QVariant &value);

    // Multi-level titles: "其中|自费金额" is "其中" over "自费金额". The levels of a
    // title (split at its first "|"): one or two texts.
    static QStringList titleLevels(const QString &title);
    // 2 when a shown column has a two-level title, else 1.
    int titleRowCount() const;
    // The title cell of a column in title row 0 (upper) or 1 (lower), in the header's
    // coordinates. A one-level title fills both rows; neighbouring columns (in the
    // order shown) with the same upper text share one upper cell.
    struct TitleCell
    {
        QRect rect;
        QString text;
    };
    TitleCell titleCell(int column, int row) const;

    class Private;

signals:
    void footerChanged();
    // The columns were made anew from the query's fields.
    void columnsReset();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

private:
    Private *d;
};

// Keeps a grid from repainting while a run goes over its list.
class FrozenGrid
{
public:
    explicit FrozenGrid(QWidget *grid)
        : grid(grid)
    {
        grid->setUpdatesEnabled(false);
    }
    ~FrozenGrid()
    {
        if (grid) // a run that lets events through may outlive its screen
            grid->setUpdatesEnabled(true);
    }
    FrozenGrid(const FrozenGrid &) = delete;
    FrozenGrid &operator=(const FrozenGrid &) = delete;

private:
    QPointer<QWidget> grid;
};

} // namespace htsys::ui
