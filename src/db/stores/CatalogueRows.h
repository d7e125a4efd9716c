// The rows of one catalogue page as they are read from the platform's answer, without a
// document of them: each row its members' lower-cased names and their values as text, all
// in one buffer. The store takes the values out in its statement's column order.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace htsys::db {

class CatalogueRows
{
public:
    // A member's value: absent (the row lacks it), JSON null, or its text: a string as it
    // is, a number, boolean or structure as JSON writes it (all UTF-8).
    struct Value
    {
        enum State : unsigned char { Absent, Null, Text };
        State state = Absent;
        QByteArrayView text;

        bool isAbsent() const { return state == Absent; }
        bool isNull() const { return state == Null; }
        QString string() const { return QString::fromUtf8(text); }
        // As a statement binds it: absent '', null NULL, else the text.
        QVariant bound() const;
    };

    // The values of the rows by the columns the store writes (lower-cased names). Valid while
    // the rows are neither changed nor gone.
    class Columns
    {
    public:
        int width() const { return int(names.size()); }
        const QString &name(int column) const { return names.at(column); }
        Value value(qsizetype row, int column) const;

    private:
        friend class CatalogueRows;
        const CatalogueRows *rows = nullptr;
        QStringList names;
        std::vector<int> cellOf; // row * width + column: the member's cell, -1 absent
    };

    qsizetype size() const { return qsizetype(rowStart.size()); }
    bool isEmpty() const { return rowStart.empty(); }
    void clear();
    // Room for the values of a text of this many bytes.
    void reserve(size_t bytes) { data.reserve(bytes); }

    Columns columns(const QStringList &lowerCaseNames) const;

    // Building, in the answer's order: a row, then each member's name and its value; a row
    // without members names no entry and is dropped. Where a name comes twice in a row, its
    // last value counts.
    void startRow();
    void name(std::string_view name);
    void text(std::string_view utf8);
    void null();
    void endRow();

private:
    struct Cell
    {
        int name;   // index in names
        int offset; // in data
        int size;   // -1: JSON null
    };
    int nameId(std::string_view lowerCase);

    std::string data;
    std::vector<Cell> cells;
    std::vector<int> rowStart;      // each row's first cell; a row ends where the next starts
    std::vector<std::string> names; // lower-cased, by id
    std::unordered_map<std::string, int> ids;
    // The names of the last row by position with their ids: the rows of a page name their
    // members in one order, so most names are known without a look-up.
    std::vector<std::pair<std::string, int>> recent;
    int member = 0;   // position of the next member in the row
    int pending = -1; // the name of the next value
};

} // namespace htsys::db
