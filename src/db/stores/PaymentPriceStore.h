// The payment-price screen's statements: the unit's insured goods beside the payment limit
// of the merged catalogue, the backup of the unit's prices, the setting of prices to the
// limit in batches, the price of a catalogue code from a workbook and one goods' price
// adjustment with its history row. Every value is bound.
#pragma once

#include "ExactDecimal.h"

#include <QList>
#include <QString>

namespace htsys::db {
class Query;
}

namespace htsys::stores {

struct PriceListFilter
{
    int uid = 0;
    bool showStock = false;      // stock columns and only goods in stock
    bool overLimit = false;      // only goods priced above a positive limit
    QString kind;                // the goods kind code ("09", "10", "11"); empty: all
    bool retailPharmacy = false; // suggested price = limit × 1.15, else the limit
    int gid = -1;                // one goods only (a row read again)
};
// The statement of the list and its values.
QString priceListSql(const PriceListFilter &filter);
int openPriceList(db::Query &query, const PriceListFilter &filter);

// Keeps the unit's prices before its first sync: goods already backed up keep their first
// backup; the backup table is made when missing.
int backupUnitPrices(db::Query &query, int uid);

struct SyncedPrice
{
    int gid = 0;
    Decimal price; // two decimals
};
// Sets the unit's and the organisation's retail and member prices of the goods, one
// statement per table for the whole batch, both in one transaction.
int syncPrices(db::Query &query, int orgid, int uid, const QList<SyncedPrice> &batch);
// The retail price of every goods with the catalogue code.
int setPriceOfCode(db::Query &query, const QString &code, const Decimal &price);

struct PriceAdjustment
{
    int orgid = 0, uid = 0, gid = 0;
    Decimal salePrice, memberPrice, commission, stock;
    QString oldPrice; // the retail price before (empty: none)
    QString operatorName, memo;
    QString stamp; // "yyyyMMddHHmmsszzz" of the adjustment
};
// The unit's and the organisation's prices and the history row, in one transaction.
int adjustPrice(db::Query &query, const PriceAdjustment &adjustment);

} // namespace htsys::stores
