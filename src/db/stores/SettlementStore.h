// The insurance settlements the host recorded and their reversals: yb_mzjs_gjpt (the
// settlement rows), kc22_new (fee lines), yb_mzjsmx (drug-class totals), yb_fund_pay (fund
// parts) and yb_card_bz (card kind per settlement). Statements run through Idb on the
// caller's query with bound values; every call returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QList>
#include <QString>

namespace htsys::db {

class Query;

// The filters of the settlement list.
struct SettlementListFilter
{
    QString from, to; // settlement times, "yyyy-MM-dd HH:mm:ss"
    int orgid = 0;
    // Herbal settlements only, with their herb count (zyws), doses (zyts) and herbal
    // amount (zyje); otherwise every settlement with zyws and zyts 0.
    bool herbal = false;
    bool withoutRefunds = false; // leaves out refunded rows and rows of no positive total
    // Settlements that no host sale of the period in this unit carries.
    bool notPosted = false;
    int postingUnit = 0;
    QString searchText; // invoice number, part of the name, or personal number
    int unit = 0;       // above 0: that unit's settlements only
    // The clearing area: the first areaPrefix.size() characters of clr_optins equal the
    // prefix, or differ from it when outsideArea. No prefix: every area.
    QString areaPrefix;
    bool outsideArea = false;
    QString medicalType; // leading characters of yllb ("11", "14"); empty: every type
};

// The columns of a settlement row that a reversal copies or checks.
struct SettlementRow
{
    bool found = false;
    QString jslsh, mdtrt_id, insutype, clr_type, yllb, clr_optins, psn_type, cvlserv_flag;
    QString certno, ywzqh, grbh, num, yylsh, jzlsh, tfbz;
    int jylx = 0;
    qint64 ylfzeCents = 0;
    // Refunded, a reversal row itself, or nothing to refund.
    bool isReversedOrReversal() const;
};

// The reversal row of yb_mzjs_gjpt. Amounts in hundredths.
struct ReversalRow
{
    int orgid = 0, uid = 0;
    QString yylsh, jzlsh, mdtrt_id, num, jslsh, hoscode, jsrq2;
    qint64 ylfze = 0, zfje = 0, cxjzf = 0, zlje = 0, lzylf = 0, qfbzzf = 0, zhzflj = 0, tcjj = 0;
    qint64 cvlserv_pay = 0, hifes_pay = 0, hifmi_pay = 0, hifob_pay = 0, maf_pay = 0, oth_pay = 0;
    qint64 ybjjzf = 0, grzfje = 0, acct_pay = 0, xjzf = 0, balc = 0, acct_mulaid_pay = 0;
    QString insutype, clr_type, yllb, clr_optins, psn_type, cvlserv_flag, certno;
    qint64 yycdfy = 0;
    QString ywzqh, grbh;
    QString oldyylsh, oldjzlsh; // the link to the revoked row (one of the two is set)
};

// One fund part of a settlement; amounts as the platform wrote them (decimal texts).
struct FundPart
{
    QString msgid, setlId, fundPayType, inscpScpAmt, crtPaybLmtAmt, fundPayamt, fundPayTypeName;
};

class SettlementStore
{
public:
    explicit SettlementStore(Query &query)
        : query(query)
    {}

    // The settlement list; the query stays open on its rows.
    int openList(const SettlementListFilter &filter);
    // The fee lines of a settlement with the goods number, by cflsh.
    int openFeeLines(const QString &yylsh);
    // The settlement with its person, insurance and drug-class totals (the invoice head).
    int openInvoice(const QString &jslsh);
    // The item lines of the invoice, with maker and goods extension.
    int openInvoiceLines(const QString &yylsh);

    // The settlement by its id, or by its local serial number.
    int findBySettlementId(const QString &jslsh, SettlementRow &row);
    int findBySerial(const QString &yylsh, SettlementRow &row);

    // The reversal's writes; the caller runs them in one database transaction.
    // Inserts the row unless a settlement with its jslsh exists (inserted tells which).
    int addReversalRow(const ReversalRow &row, bool *inserted = nullptr);
    // Fund parts kept by (setl_id, fund_pay_type): new ones added, existing ones updated.
    int upsertFundParts(int orgid, int uid, const QList<FundPart> &parts);
    // The fund parts of a settlement replaced by the given ones.
    int replaceFundParts(int orgid, int uid, const QString &setlId, const QList<FundPart> &parts);
    int setCardKind(const QString &setlId, const QString &cardKind, const QString &insuredArea);
    // The fee lines and drug-class totals of the revoked settlement copied negated under the
    // reversal's serial number, replacing any copied before.
    int copyNegatedFeeLines(const QString &reversalSerial, const QString &revokedSerial);
    int copyNegatedClassTotals(int orgid, int uid, const QString &reversalSerial,
                               const QString &revokedSerial);
    // The revoked settlement flagged refunded and linked to its reversal: by serial number
    // and the reversal's serial (pharmacy), or by settlement id and visit (clinic).
    int markRefundedBySerial(const QString &revokedSerial, const QString &reversalSerial);
    int markRefundedBySettlementId(const QString &revokedJslsh, const QString &revokedJzlsh);

private:
    int readRow(const QString &column, const QString &value, SettlementRow &row);
    Query &query;
};

} // namespace htsys::db
