// The fund payment application tables and the fee statistics over the organisation's
// settlements (yb_mzjs_gjpt) and their fund parts (yb_fund_pay): the fifteen-row table by
// insurance type, computed here from two grouped sums; the table by clearing province, the
// monthly fund table, the statistics by fund and by insurance type, and the host procedure
// that builds the table on SQL Server. Statements run through Idb on the caller's query with
// bound values; every call returns 0 or -1 (the error shown by Idb). Removed settlements
// (czbz -1) never count.
#pragma once

#include <QString>
#include <QVector>

#include <array>

namespace htsys::db {

class Query;
enum class Dialect;

// Which clearing institutions a table takes (the first four characters of clr_optins): all,
// the organisation's own city, the provincial level ("3399"), or cross-region settlements.
enum class ClearingArea { Any, City, ProvinceLevel, CrossRegion };
// Of those, the ones cleared inside the province or outside it (clr_optins' first two
// characters against provincePrefix).
enum class ProvinceChoice { Any, Inside, Outside };

// The filter bar shared by the payment tables.
struct PaymentFilter
{
    QString from, to; // "yyyy-MM-dd", both days included
    QString unitCode; // a settlement's hoscode; empty: every unit
    ClearingArea area = ClearingArea::Any;
    ProvinceChoice province = ProvinceChoice::Any;
    QString poolingAreaCode; // PoolingAreaCode: the city is its first four characters
    QString provincePrefix;  // the two characters of the province
    // The provincial interface is open: cross-region leaves the provincial level out.
    bool provincialFlag = false;
};

// The amount columns of the fund payment application table, in the grid's order; each row
// holds them in hundredths.
inline constexpr const char *PaymentAmountColumns[]
    = {"ylfze", "xjzf",        "acct_pay",  "acct_mulaid_pay",
       "tcjj",  "cvlserv_pay", "hifes_pay", "eyjj",
       "lmjj",  "lxjj",        "maf_pay",   "syjj",
       "chjj",  "xiaoji",      "cljj",      "yfjj",
       "hjbjj", "ghhz",        "hifmi_pay", "bcsybx",
       "bjjj",  "qtjj",        "heji"};
inline constexpr int PaymentAmountCount = int(std::size(PaymentAmountColumns));

struct PaymentTableRow
{
    int xh = 0;
    QString insutype;     // empty on the subtotal and total rows
    QString insutypeName; // "职工医保", ..., "小计", "合计"
    qint64 rc = 0;        // settlements
    std::array<qint64, PaymentAmountCount> cents{};

    qint64 &amount(const char *column);
    qint64 amount(const char *column) const;
};

// The fifteen rows: three blocks of 310, 390, 340, 391 and a subtotal; the third block sums
// the first two, row 15 their subtotals. Settlement and fund sums of the period go to the
// first block by insurance type (other types appear in no row); finish() computes each row's
// subtotal and total and the block rows.
class PaymentTable
{
public:
    PaymentTable();

    // One insurance type's settlement sums: the count and the amounts of the settlement
    // columns (ylfze, xjzf, acct_pay, acct_mulaid_pay, tcjj, cvlserv_pay, hifes_pay, maf_pay,
    // hifmi_pay) in hundredths, in that order.
    void addSettlements(const QString &insutype, qint64 count,
                        const std::array<qint64, 9> &settlementCents);
    // One fund sum of an insurance type: added to every column whose rule it meets, by its
    // fund type and by the memo of the insurance type's dictionary entry.
    void addFund(const QString &insutype, const QString &memo, const QString &fundPayType,
                 qint64 cents);
    // xiaoji and heji of the first block, then the block rows.
    void finish();

    const QVector<PaymentTableRow> &rows() const { return table; }

private:
    PaymentTableRow *firstBlockRow(const QString &insutype);
    QVector<PaymentTableRow> table;
};

class PaymentTableStore
{
public:
    explicit PaymentTableStore(Query &query)
        : query(query)
    {}

    // The fund payment application table of the period (MySQL dialect, every kind that runs
    // it): the settlement sums and the fund sums, both under the whole filter, summed into
    // the fifteen rows.
    int buildPaymentTable(const PaymentFilter &filter, PaymentTable &table);
    // The two statements it runs, opened on the query: insutype, rc and the settlement
    // columns; insutype, memo, fund_pay_type, fund_payamt.
    int openSettlementSums(const PaymentFilter &filter);
    int openFundSums(const PaymentFilter &filter);

    // The table by clearing province ("00" for every province when summarised) and insurance
    // type: clr_optins, rc, insutype, dmmc, ylfze, jjzf (the fee less the cash part).
    int openProvinceTable(const PaymentFilter &filter, bool summarised);
    // The fund parts of the unit's settlements by month and fund type: rq, scode, uname,
    // fund_pay_type, fund_pay_type_name, fund_payamt.
    int openMonthlyFundTable(const PaymentFilter &filter, int uid, const QString &unitCode,
                             const QString &unitName);
    // The unit's settlements cleared in the pooling area by the unit, the insured area, the
    // insurance type and the medical type, with head and visit counts and every fund part
    // (columns named in Chinese).
    int openFundStatistics(const QString &from, const QString &to, const QString &poolingAreaCode,
                           int uid);
    // Every settlement of the period by insurance type (columns named in Chinese).
    int openInsuranceTypeStatistics(const QString &from, const QString &to);

    // The host procedure that returns the table on SQL Server: "new_yb_sqbfb_2" for a clinic
    // (an institution code beginning with "H"), "new_yb_sqbfb" otherwise; the area code only
    // when an area is chosen.
    static QString procedureCall(const QString &institutionCode, const QString &from,
                                 const QString &to, const QString &unitCode,
                                 const QString &areaCode, Dialect dialect);

private:
    Query &query;
};

} // namespace htsys::db
