// The catalogue tables that the paged catalogue queries fill, page by page: the local
// catalogue yb_ka02 (1312), the merged catalogue's local fields (1312, yb_ybml), the
// uploaded matches yb_ppml (1317), the relation of the catalogues yb_ypml_ybml (1316),
// price limits yb_over_price (1318), self-pay proportions yb_zlbl (1319) and the ethnic-
// medicine preparations yb_drug_mzy (1304). A whole page goes in one upsert where the table
// allows it (a page of more than RowsPerStatement rows in several, in one transaction): on
// MySQL one prepared statement with the page's rows bound as arrays of values, elsewhere one
// multi-row text with the values quoted for the dialect. Numbers go as numbers only when they
// are numbers. Every call returns 0 or -1 (the database's error shown).
#pragma once

#include "Query.h"
#include "stores/CatalogueRows.h"

#include <QString>

namespace htsys::db {

class CataloguePageStore
{
public:
    // The rows of one statement: a larger page goes in several, in one transaction.
    static constexpr qsizetype RowsPerStatement = 1000;

    // schema: the catalogue schema prefix ("qtk."), which the paged tables live in.
    CataloguePageStore(Query &query, const QString &schema)
        : query(query)
        , schema(schema)
    {}

    int storeHilistPage(const CatalogueRows &rows);       // 1312, yb_ka02
    int updateMergedCatalogue(const CatalogueRows &rows); // 1312, yb_ybml by code
    int storeMatchPage(const CatalogueRows &rows);        // 1317, yb_ppml
    int storeSelfPayPage(const CatalogueRows &rows);      // 1319, yb_zlbl
    int storeHilistMapRows(const CatalogueRows &rows);    // 1316, yb_ypml_ybml
    int storePriceLimitPage(const CatalogueRows &rows);   // 1318, yb_over_price
    int storePreparedDrugPage(const CatalogueRows &rows); // 1304, yb_drug_mzy

    // The multi-row statement, values written in and without its update clause, of the slice
    // that failed in the last call (the trade log keeps it).
    QString lastInsert() const { return lastInsertText; }

    // The matches of the institution stored today, for the matching tab's grid.
    int openTodaysMatches(const QString &institutionCode);

private:
    // How the values are written: every one as text, the float columns as numbers, or each
    // by its column's type (texts, numbers, dates).
    enum class Values { Texts, FloatsAsNumbers, ByColumnType };
    // One multi-row upsert of the listed columns (none listed: every column of the table but
    // xzrq), xzrq set to now(). capDates writes dates after 2099-01-01 as that day.
    int upsert(const QString &table, QStringList columns, const CatalogueRows &rows, Values values,
               const QString &updateClause, bool capDates = false);

    Query &query;
    QString schema;
    QString lastInsertText;
};

} // namespace htsys::db
