// The data elements a record text may carry as placeholders (dict_ElemenItem: ElementName, as
// written in a text with its braces, ElementCode the kind, vDeUnit the units separated by
// commas) and the values offered for an element (dict_erm: GJZ the element's name, note the
// value, py its pinyin initials). Values bound; each returns 0 or -1 (shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

class DataElementStore
{
public:
    explicit DataElementStore(Query &query)
        : query(query)
    {}

    // Every element, every column.
    int openElements();
    // The element of a name (no row when there is none).
    int openElement(const QString &name);
    // Whether an element has the name: -1 when the statement failed, else 0 or 1.
    int elementExists(const QString &name);
    int addElement(const QString &name, const QString &kind, const QString &units);

    // The values of an element, every column, in the order they were added.
    int openValues(const QString &elementName);
    int addValue(const QString &elementName, const QString &value, const QString &pinyin);
    // Deletes one row of the value: its element and text exactly as they are stored (case and
    // trailing blanks included; the table has no key of its own).
    int deleteValue(const QString &elementName, const QString &value);

private:
    Query &query;
};

} // namespace htsys::db
