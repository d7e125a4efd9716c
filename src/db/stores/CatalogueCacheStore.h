// The local store's copies of the merged catalogue (its yb_ybml, unique on hilist_code) and of
// the drug catalogue (its yb_drug_ml, unique on med_list_codg): the reads of either side and the
// statements of one row that the copies run for a batch of rows with bound values. The module
// creates neither table of the store.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::db {

class Query;

class CatalogueCacheStore
{
public:
    explicit CatalogueCacheStore(Query &query)
        : query(query)
    {}

    // The host's merged catalogue, its 40 columns in table order, pacmatl cut to 25 characters
    // (the query on the host's main connection). 0 or -1.
    int openHostCatalogue();
    // The store's catalogue rows edited after 1 January 2000 (rows without an edit date stay
    // out), pacmatl cut to 50 characters (the query on the store). 0 or -1.
    int openCachedCatalogue();
    // The host's drug catalogue rows of a version above the first the store keeps. 0 or -1.
    int openNewDrugs(const QString &schema);

    // Into the store's yb_ybml: a row that is there takes the incoming prices, flags, names
    // and codes; its other columns keep their values.
    static QString cacheCatalogueRow(const QStringList &columns);
    // Into the host's yb_ybml: a row that is there takes the incoming prices, flags and codes.
    static QString hostCatalogueRow(const QStringList &columns);
    // Into the store's yb_drug_ml: a drug that is there takes the incoming market state and
    // version.
    static QString cacheDrugRow(const QStringList &columns);

private:
    Query &query;
};

} // namespace htsys::db
