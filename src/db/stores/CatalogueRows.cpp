/*
 * Collects a page's rows from reader events into one byte buffer of values plus a list of cells,
 * each cell naming its member by a lower-cased name id. The builder calls must come in the order
 * startRow, then name and text or null for each member, then endRow. columns maps each row's cells
 * to the store's column order. Value only views the buffer, so it is valid only until the rows
 * change.
 */
#include "stores/CatalogueRows.h"

#include <algorithm>

namespace htsys::db {

// Converts a member to a bind value. An absent member becomes an empty string, while a JSON null
// becomes a null QVariant of QString type.
QVariant CatalogueRows::Value::bound() const
{
    switch (state) {
    case Absent:
        return QStringLiteral("");
    case Null:
        return QVariant(QMetaType::fromType<QString>());
    case Text:
        break;
    }
    return string();
}

CatalogueRows::Value CatalogueRows::Columns::value(qsizetype row, int column) const
{
    // cellOf is row-major, so row 2 of a 3-column table starts at index 6.
    const int at = cellOf[size_t(row) * names.size() + size_t(column)];
    // A column the row never named gives a default Value, which is Absent.
    if (at < 0)
        return {};
    const Cell &c = rows->cells[size_t(at)];
    // null() records size -1, so this cell is a JSON null.
    if (c.size < 0)
        return {Value::Null, {}};
    return {Value::Text, QByteArrayView(rows->data.data() + c.offset, c.size)};
}

void CatalogueRows::clear()
{
    // The name ids, names and recent are kept, so ids stay stable for the next page.
    data.clear();
    cells.clear();
    rowStart.clear();
}

CatalogueRows::Columns CatalogueRows::columns(const QStringList &lowerCaseNames) const
{
    Columns t;
    t.rows = this;
    t.names = lowerCaseNames;
    const size_t width = size_t(lowerCaseNames.size());
    std::vector<int> columnOf(names.size(), -1);
    // columnOf maps a name id to its requested column, or -1. Requested names must already be
    // lower-case, since the stored names are.
    for (size_t i = 0; i < names.size(); ++i)
        columnOf[i] = int(lowerCaseNames.indexOf(QString::fromStdString(names[i])));
    t.cellOf.assign(rowStart.size() * width, -1);
    for (size_t r = 0; r < rowStart.size(); ++r) {
        const size_t end = r + 1 < rowStart.size() ? size_t(rowStart[r + 1]) : cells.size();
        // Cells are scanned in answer order, so a later cell of the same name overwrites the
        // earlier one. For cells a, b, a, column a reads the third cell.
        for (size_t i = size_t(rowStart[r]); i < end; ++i)
            if (const int column = columnOf[size_t(cells[i].name)]; column >= 0)
                t.cellOf[r * width + size_t(column)] = int(i);
    }
    return t;
}

void CatalogueRows::startRow()
{
    member = 0;
    pending = -1;
    // The row starts at the next cell. member restarts at 0 for the positional look-up in name().
    rowStart.push_back(int(cells.size()));
}

int CatalogueRows::nameId(std::string_view lowerCase)
{
    const auto it = ids.find(std::string(lowerCase));
    if (it != ids.end())
        return it->second;
    names.emplace_back(lowerCase);
    ids.emplace(std::string(lowerCase), int(names.size()) - 1);
    return int(names.size()) - 1;
}

void CatalogueRows::name(std::string_view raw)
{
    const size_t at = size_t(member++);
    // The raw name is compared with the name at the same position in the previous row, so a page
    // whose rows share one member order skips lower-casing and the map.
    if (at < recent.size() && recent[at].first == raw) {
        pending = recent[at].second;
        return;
    }
    int id;
    // A pure-ASCII name is lower-cased byte by byte, A to Z only. A name with any non-ASCII byte
    // goes through QString::toLower.
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string lower(raw);
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        id = nameId(lower);
    } else {
        const QByteArray lower
            = QString::fromUtf8(raw.data(), qsizetype(raw.size())).toLower().toUtf8();
        id = nameId(std::string_view(lower.constData(), size_t(lower.size())));
    }
    if (at < recent.size())
        recent[at] = {std::string(raw), id};
    else
        recent.emplace_back(std::string(raw), id);
    // The id waits in pending for the following text or null.
    pending = id;
}

void CatalogueRows::text(std::string_view utf8)
{
    // The value's bytes are appended to data. The cell keeps their offset and length.
    cells.push_back({pending, int(data.size()), int(utf8.size())});
    data.append(utf8);
}

void CatalogueRows::null()
{
    cells.push_back({pending, 0, -1});
}

void CatalogueRows::endRow()
{
    // A row that got no cell since startRow is removed, so size counts only rows with members.
    if (rowStart.back() == int(cells.size()))
        rowStart.pop_back(); // an empty row names no catalogue entry
}

} // namespace htsys::db
