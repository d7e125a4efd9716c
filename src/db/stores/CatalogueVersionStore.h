// The version names already stored per catalogue, from which a version-file download
// starts again: the catalogue tables in the catalogue schema or the merged catalogue
// yb_ybml, one list per catalogue (1305 per item class, "F001", "F002" or "S001").
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::db {

class Query;

class CatalogueVersionStore
{
public:
    // schema: the catalogue schema prefix ("qtk.").
    CatalogueVersionStore(Query &query, const QString &schema)
        : query(query)
        , schema(schema)
    {}

    // The item classes of the service items, whose versions are listed per class.
    static QStringList itemClasses();
    // Whether a catalogue (its tag: the number less 1300) lists its versions per item class.
    static bool listsPerItemClass(int catalogueTag);

    // Opens the distinct version names (field 0, ascending) of the catalogue: useHilist 0
    // the catalogue table, 1 the merged catalogue; itemClass for the service items. A tag
    // without a list opens nothing and gives 0 with the query closed. 0 or -1.
    int open(int catalogueTag, int useHilist, const QString &itemClass = QString());

private:
    Query &query;
    QString schema;
};

} // namespace htsys::db
