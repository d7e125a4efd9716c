// Monthly clearing with the insurance centre: the sums of a period's settlements
// (yb_mzjs_gjpt) for an application and the applications the centre accepted
// (yb_clr_appy, every value kept as the text that was sent). Statements run through Idb
// on the caller's query with bound values; every call returns 0 or -1 (shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// What a clearing application sums.
struct ClearingSumsFilter
{
    QString from, to; // settlement times, "yyyy-MM-dd HH:mm:ss"
    // Written into the row as they are.
    QString clrType, clrWay, setlym;
    // The clearing area: settlements whose clearing institution begins with the city's
    // four characters, or (when cityPrefix is empty) equals provincialOptins.
    QString cityPrefix, provincialOptins;
    QString hoscode; // the organisation's own settlements only
};

// One application as sent with 3203, and the centre's id of it.
struct ClearingApplication
{
    QString clr_type, clr_way, setlym, psntime, medfee_sumamt, med_sumfee, fund_appy_sum;
    QString cash_payamt, acct_pay, begndate, enddate, clr_appy_evt_id;
};

class ClearingStore
{
public:
    explicit ClearingStore(Query &query)
        : query(query)
    {}

    // One row: psntime, medfee_sumamt, med_sumfee, fund_appy_sum, cash_payamt, acct_pay,
    // begndate, enddate, clr_type, clr_way, setlym. Removed settlements (czbz -1) are left
    // out; without settlements psntime is 0 and the sums and dates are null.
    int openSums(const ClearingSumsFilter &filter);

    int addApplication(const ClearingApplication &application);
    int deleteApplication(const QString &clrAppyEvtId);
    // The latest 36 applications, newest id first, in the columns of ClearingApplication.
    int openLatestApplications();

private:
    Query &query;
};

} // namespace htsys::db
