// Reversal of insurance settlements with the platform: 2103 (pharmacy), 2208 (outpatient
// clinic) and 2601 (any earlier transaction by its message id). The two settlement
// reversals record the reversal locally in one database transaction: the reversal row, the
// fund parts, the card kind, the refund flag of the revoked row and, for 2103, the negated
// fee lines and drug-class totals.
#pragma once

#include <QString>

namespace htsys {

namespace db {
class Query;
}

// The platform reversed the settlement but the local record could not be written (and was
// rolled back): the operator has been told the ids, and the day log keeps them.
constexpr int ReversalNotRecorded = -3;

// What a reversal of a centre settlement marks here once the centre accepted it: the local
// settlement of the message id (of the settlement id when the row has no message id) is
// flagged removed and the host's bill of the settlement id marked, in one transaction with
// the closing of the request's record.
struct CentreReversalMark
{
    QString msgid;  // the reconciled row's message id
    QString setlId; // its settlement id
};

// Whether the mark names a local settlement, by either id. A row with neither could not be
// marked once the centre reversed it: false, with the refusal shown, and nothing is sent.
bool centreMarkNamesSettlement(const CentreReversalMark &mark);

// Each returns 0 on success; -1 for a failed sign-in gate or person load, a refusal or an
// answer that cannot be read (each shown); ReversalNotRecorded; or a non-zero code of the
// call wrapper unchanged, with nothing written. 2601 writes the mark when one is given, and
// is refused before sending when the mark names no settlement.
int Tx2601RevsMethod(db::Query &Query, const QString &OpterNo, const QString &omsgid,
                     const QString &psn_no, const QString &oinfno,
                     const CentreReversalMark *mark = nullptr);
int Tx2103DrugstoreSettleRevoke(db::Query &Query, const QString &OpterNo, const QString &setl_id,
                                const QString &exp_content, const QString &psn_no,
                                const QString &mdtrt_id);
int Tx2208CancleSettletment(db::Query &Query, const QString &OpterNo, const QString &setl_id,
                            const QString &exp_content, const QString &mdtrt_id);

} // namespace htsys
