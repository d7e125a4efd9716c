// What reconciliation with the insurance centre reads and writes: the local totals, the
// local detail list and the cross-region list of the settlements (yb_mzjs_gjpt), the stored
// outcome of each total reconciliation (yb_dz_gjpt), the insurance types that take part
// (yb_dmzd_new, kind 'insutype'), and the corrections a difference calls for: a settlement
// reversed at the centre marked (with its bill in qv_ybhead), a local settlement removed or
// restored, a settlement only the centre has recorded. Statements run through Idb on the
// caller's query with bound values; every call returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

// Which settlements a total or detail list takes.
enum class RefundChoice {
    All,         // "全部数据"
    NoRefunds,   // "不对退费数据": positive totals that were not refunded
    OnlyRefunds, // "只对退费数据": refunded settlements
};

// The clearing institutions reconciled: the city (the typed clearing institution), the
// province, or both.
enum class ClearingScope { City, Province, Both };

struct TotalsRequest
{
    QString from, to;       // "yyyy-MM-dd", both days included
    QString defaultClrType; // "41" pharmacy, "11" otherwise: the clearing type of an empty type
    QString cityOptins;     // the typed clearing institution
    QString provinceOptins; // ProvinceAreaCode
    QString hoscode;        // InstitutionCode
    RefundChoice refunds = RefundChoice::All;
    ClearingScope scope = ClearingScope::City;
};

// A settlement only the centre has, recorded locally (amounts as the centre's texts).
struct CentreSettlement
{
    int orgid = 0, uid = 0;
    QString setlId, mdtrtId, psnNo;
    QString medfee, acctPay, fundPay; // decimal texts
    QString clrType, clrOptins;
    QString settledOn; // "yyyy-MM-dd"
    QString refundFlag, hoscode, num, msgid, insutype;
};

// One stored outcome of yb_dz_gjpt. Amounts in hundredths.
struct StatementOutcome
{
    int orgid = 0, uid = 0;
    QString hoscode, insutype, clrType, setlOptins;
    QString begin, end; // "yyyy-MM-dd"; an empty end is stored as null (a one-day period)
    qint64 medfeeCents = 0, fundCents = 0, acctCents = 0;
    int count = 0;
    int status = 0; // dzzt: 1 passed, 2 not passed
    // The earlier row to replace is found without the organisation (unit and the rest only).
    bool replaceAcrossOrganisations = false;
};

class ReconciliationStore
{
public:
    explicit ReconciliationStore(Query &query)
        : query(query)
    {}

    // The local totals, one row per active insurance type (and clearing type met) of each
    // clearing institution of the scope: insutype, clr_type, medfee_sumamt, setl_optins,
    // fund_pay_sumamt, acct_pay, fixmedins_setl_cnt, stmt_begndate, stmt_enddate, dzzt, msg.
    // Removed settlements (czbz -1) and other institutions never count; a clearing
    // institution takes the settlements whose clr_optins begins with its first four
    // characters.
    int openTotals(const TotalsRequest &request);

    // The local settlements of one clearing type and institution for the detail file:
    // setl_id, mdtrt_id, psn_no, medfee_sumamt, fund_pay_sumamt, acct_pay, refd_setl_flag,
    // czbz (removed rows listed too). NoRefunds: positive unrefunded settlements with the flag
    // 0; otherwise every settlement, refunds and negative totals flagged 1.
    int openDetailList(const QString &from, const QString &to, bool withoutRefunds,
                       const QString &clrType, const QString &clrOptins, const QString &hoscode);

    // The local cross-region settlements of a period, newest first, under the names of the
    // cross-region list: mdtrtareaAdmdvs (the given treatment area), insuplcAdmdvs,
    // fixmedinsNo, psnNo, medfeeSumamt, optinsPaySumamt (the fee less the cash part),
    // mdtrtSetlTime, trnsType ("1" for a fee above 0, else "-1"), mdtrtSeq, setlSn,
    // senderMsgId, medType. Cross-region: cleared outside the pooling area's first four
    // characters and, with the provincial interface, not at the provincial level ("339900").
    int openCrossRegionList(const QString &from, const QString &to, const QString &treatmentArea,
                            const QString &poolingAreaCode, bool provincial,
                            const QString &hoscode);

    // The stored outcomes of a month ("yyyyMM") of the institution and unit; an insurance
    // type and a clearing institution (its first four characters) narrow them when given.
    int openOutcomes(const QString &hoscode, const QString &month, const QString &insutype,
                     const QString &clearingInstitution, int uid);

    // Whether there is a local settlement of a centre row: the one of its message id, or of
    // its settlement id when it has no message id (none when it has neither).
    int hasSettlementOfCentreRow(const QString &msgid, const QString &setlId, bool &found);
    // A settlement the centre reversed: the local settlement of its message id (of its
    // settlement id when it has none; refused when it has neither) is flagged removed and the
    // host's bill of its settlement id marked (the bill number with "AAAA" appended; no bill
    // without a settlement id). The statements of the caller's transaction.
    int markReversedAtCentre(const QString &msgid, const QString &setlId);
    // Removes a settlement from reconciliation (czbz -1) or restores it (0), by its id.
    int setRemoved(const QString &setlId, bool removed);
    // Inserts the settlement, or when one of that id exists sets its insurance type and
    // restores it; one transaction.
    int recordCentreSettlement(const CentreSettlement &settlement);
    // The unit's number (tr_unit.unit_no), empty without the unit.
    int unitNumber(int uid, QString &unitNo);

    // Adds the status column dzzt to an older yb_dz_gjpt (earlier rows counted as passed).
    int ensureStatusColumn();
    // Replaces the earlier outcome of the same day, type and clearing prefix, in one
    // transaction (nothing is lost when the insert fails).
    int storeOutcome(const StatementOutcome &outcome);

    // Leaves only 310, 340, 390 and 391 active.
    int cutInsuranceTypesBack();
    // Makes 310, 340, 390 and 391 active, adding 310 when the dictionary lacks it.
    int restoreDefaultInsuranceTypes();
    // Takes one insurance type out of reconciliation.
    int deactivateInsuranceType(const QString &insutype);

private:
    Query &query;
};

} // namespace htsys::db
