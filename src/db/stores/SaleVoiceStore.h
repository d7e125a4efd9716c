// The host sales (td_sale_head, td_sale_voice) as the settlement screens read them: the sale
// a settlement belongs to and the batch lines of a sale. Statements run through Idb on the
// caller's query with bound values; every call returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// The host sale a settlement belongs to, and the sale lines of the batch-line form.
class SaleVoiceStore
{
public:
    explicit SaleVoiceStore(Query &query)
        : query(query)
    {}

    // Whether a host sale carries the settlement's serial number; num its sale number.
    int findSale(const QString &jylsh, bool &found, QString &num);
    // Whether any sale line carries the sale number.
    int hasLinesOfSaleNumber(const QString &num, bool &found);
    // The batch lines of the sale with that serial number (itemid, amount, goodsno, comname,
    // unit, batch_no).
    int openBatchLines(const QString &jylsh);

private:
    Query &query;
};

} // namespace htsys::db
