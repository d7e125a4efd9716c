/*
 * Builds one "select distinct" statement over a catalogue's version names and opens it on the
 * caller's query through Idb. The cases are tried in a fixed order. Tag 5 lists one item class at
 * a time, from yb_ybml or from the schema's yb_zlxm. Tags 1 to 3 with useHilist 1 read yb_ybml
 * through a fixed filter per tag. Any other tag is looked up in versionTables() for its table and
 * version column. Every form names field 0 ver_name, and every form sorts it ascending.
 */
#include "stores/CatalogueVersionStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

#include <QMap>

namespace htsys::db {

using stores::boundText;

namespace {

// The catalogue tables by tag, and whether their version column is "ver" (else "ver_name").
struct VersionTable
{
    const char *table;
    // True when the table's column is "ver"; open() then aliases it as ver_name, so readers always
    // find field 0 under one name.
    bool verColumn;
};

const QMap<int, VersionTable> &versionTables()
{
    // Built once, on the first call. Tags 1 and 3 share one table. Tags 4, 5 and 12 have no entry:
    // tag 5 is handled before the lookup, and 4 or 12 make open() return 0 with nothing open.
    static const QMap<int, VersionTable> tables = {
        {1, {"yb_drug_ml", false}}, {2, {"yb_drug_zy", false}}, {3, {"yb_drug_ml", false}},
        {6, {"yb_yyhc", false}},    {7, {"yb_jbmlk", true}},    {8, {"yb_ssczdm", true}},
        {9, {"yb_mzmtb", false}},   {10, {"yb_bzfyml", false}}, {11, {"yb_rjssdm", false}},
        {13, {"yb_ca", true}},      {14, {"yb_zyjbml", true}},  {15, {"yb_zyzhml", true}},
    };
    return tables;
}

} // namespace

QStringList CatalogueVersionStore::itemClasses()
{
    return {QStringLiteral("F001"), QStringLiteral("F002"), QStringLiteral("S001")};
}

bool CatalogueVersionStore::listsPerItemClass(int catalogueTag)
{
    return catalogueTag == 5;
}

int CatalogueVersionStore::open(int catalogueTag, int useHilist, const QString &itemClass)
{
    // Closing first means every path that returns 0 without an Open leaves the query closed.
    query.close();
    if (listsPerItemClass(catalogueTag)) {
        // Without an item class there is nothing to filter on, so nothing is opened.
        if (itemClass.isEmpty())
            return 0;
        // Only useHilist 1 reads the merged catalogue, limited to codes starting with '0'. Any
        // other value reads the schema's yb_zlxm. The four-character ver_name prefix is compared
        // with the class, for example "F002".
        const QString sql
            = useHilist == 1
                  ? QStringLiteral("select distinct ver_name from yb_ybml where "
                                   "left(hilist_code,1)='0' and left(ver_name,4)=:kind order by "
                                   "ver_name")
                  : QStringLiteral("select distinct ver_name from ") + schema
                        + QStringLiteral("yb_zlxm where left(ver_name,4)=:kind order by ver_name");
        return Idb::instance().Open(query, sql, {{QStringLiteral(":kind"), boundText(itemClass)}});
    }
    // The filter is picked by tag less 1. For example, tag 2 appends left(hilist_code,1)='T'.
    // These are fixed texts, so they are appended rather than bound.
    if (useHilist == 1 && catalogueTag >= 1 && catalogueTag <= 3) {
        static const char *const filters[]
            = {"left(hilist_code,1) in('X','Z')", "left(hilist_code,1)='T'", "list_type='103'"};
        return Idb::instance().Open(query,
                                    QStringLiteral("select distinct ver_name from yb_ybml where ")
                                        + QString::fromLatin1(filters[catalogueTag - 1])
                                        + QStringLiteral(" order by ver_name"));
    }
    // Example: tag 7 with schema "qtk." opens "select distinct ver ver_name from qtk.yb_jbmlk
    // order by ver".
    const auto it = versionTables().constFind(catalogueTag);
    if (it == versionTables().constEnd())
        return 0;
    // The schema is prepended verbatim, because it carries its own trailing dot.
    const QString table = schema + QString::fromLatin1(it->table);
    return Idb::instance().Open(query, it->verColumn
                                           ? QStringLiteral("select distinct ver ver_name from ")
                                                 + table + QStringLiteral(" order by ver")
                                           : QStringLiteral("select distinct ver_name from ")
                                                 + table + QStringLiteral(" order by ver_name"));
}

} // namespace htsys::db
