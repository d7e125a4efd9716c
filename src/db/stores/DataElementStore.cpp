/*
 * Implements DataElementStore on dict_ElemenItem and dict_erm through Idb, on the query the store
 * was built with, binding every value through stores::boundText. byName supplies the one :name
 * binding shared by the element lookup and the value list. elementExists builds on openElement and
 * closes the query itself, whereas the open methods leave it open for the caller.
 */
#include "stores/DataElementStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

Bindings byName(const QString &name)
{
    return {{s(":name"), stores::boundText(name)}};
}

} // namespace

int DataElementStore::openElements()
{
    return Idb::instance().Open(query, s("select * from dict_ElemenItem"));
}

int DataElementStore::openElement(const QString &name)
{
    // ElementName is compared under the host's collation, the same collation deleteValue guards
    // against, so names differing only in case may match.
    return Idb::instance().Open(query, s("select * from dict_ElemenItem where ElementName=:name"),
                                byName(name));
}

int DataElementStore::elementExists(const QString &name)
{
    // A failed open returns -1 before the query is read. Otherwise the result is reduced to 1 or
    // 0, and the query is closed so the caller gets only the number.
    if (openElement(name) != 0)
        return -1;
    const bool found = !query.isEmpty();
    query.close();
    return found ? 1 : 0;
}

int DataElementStore::addElement(const QString &name, const QString &kind, const QString &units)
{
    return Idb::instance().Exec(query,
                                s("insert into dict_ElemenItem(ElementName,ElementCode,vDeUnit)"
                                  "values(:name,:kind,:units)"),
                                {{s(":name"), stores::boundText(name)},
                                 {s(":kind"), stores::boundText(kind)},
                                 {s(":units"), stores::boundText(units)}});
}

int DataElementStore::openValues(const QString &elementName)
{
    // GJZ holds the element's name, so the same :name binding serves both tables.
    return Idb::instance().Open(query, s("select * from dict_erm where GJZ=:name"),
                                byName(elementName));
}

int DataElementStore::addValue(const QString &elementName, const QString &value,
                               const QString &pinyin)
{
    return Idb::instance().Exec(query,
                                s("insert into dict_erm(GJZ,note,py)values(:name,:note,:py)"),
                                {{s(":name"), stores::boundText(elementName)},
                                 {s(":note"), stores::boundText(value)},
                                 {s(":py"), stores::boundText(pinyin)}});
}

// :name and :note each appear twice: once in the collation comparison and once in the byte
// comparison. "delete ... limit 1" is MySQL's form for removing at most one row.
int DataElementStore::deleteValue(const QString &elementName, const QString &value)
{
    // The element names the rows; the value narrows them to one, a blank value included. The
    // host's collation takes 'MG' and 'mg ' for 'mg': both are compared byte for byte as well,
    // and one row goes (the table has no key of its own to tell two equal values apart).
    return stores::execByKey(query,
                             s("delete from dict_erm where GJZ=:name and note=:note and "
                               "cast(convert(GJZ using utf8mb4) as binary)="
                               "cast(convert(:name using utf8mb4) as binary) and "
                               "cast(convert(note using utf8mb4) as binary)="
                               "cast(convert(:note using utf8mb4) as binary) limit 1"),
                             {.identifying = {{s(":name"), stores::boundText(elementName)}},
                              .further = {{s(":note"), stores::boundText(value)}}});
}

} // namespace htsys::db
