// The national code dictionary kept locally: the codes (yb_dmzd_new: dmlb the type, dmsb
// the code, dmmc the name, state 1 enabled) and the dictionary types (yb_dmzdhz).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace htsys::db {

class Query;

class DictionaryStore
{
public:
    explicit DictionaryStore(Query &query)
        : query(query)
    {}

    // The enabled codes of the types the catalogue download options offer.
    int openDownloadOptionCodes();
    // The enabled codes of the validity flag (vali_flag).
    int openValidityCodes();
    // The dictionary types whose name does not begin with a digit (dmlb, dmmc).
    int openTypes();
    // Whether a type is listed; 0 or -1.
    int typeExists(const QString &type, bool &exists);
    int addType(const QString &type, const QString &name);
    // Adds the codes (value, label) of a type that are not stored yet, enabled; codes already
    // stored keep their names. 0 or -1 (stops at the first failure).
    int addMissingCodes(const QString &type, const QList<QPair<QString, QString>> &codes);

private:
    Query &query;
};

} // namespace htsys::db
