// The transaction table: for each platform transaction number its path below the platform
// address and the rules the module applies when it sends it. The envelope, the call
// pipeline and the transaction procedures read it; nothing else decides by the number.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace htsys {

// Whether and how an open sign-in is made sure of before the request goes out.
enum class SignInGate {
    Checked,         // the procedure passes the sign-in gate (CheckSignIn) before sending
    WrapperOnly,     // no gate: the call looks up the open sign-in and asks when there is none
    SignInAndResend, // as WrapperOnly; when the operator chose to sign in: sign in, send once more
    SignInAndRerun,  // as WrapperOnly; when the operator chose to sign in: sign in, run again
    IsSignIn,        // the sign-in itself: no sign number, no look-up
};

// Whether the reply line of the day log is written.
enum class ReplyLogRule {
    Always,
    UnlessNoCatalogueLog, // catalogue queries: not when NoCatalogueLog is 1 (large replies)
    TestEnvironmentOnly,  // integrated queries: only when SystemEnvMode is 99
};

// What the procedure does with the envelope's areas before it sends.
enum class AreaRule {
    Standard,    // the insured person's area (or the pooling area); treatment area by AreaMode
    PoolingArea, // the insured person's area is cleared: both areas are the pooling area
    ProvincialService,     // the insured area is the province's cross-region code "330000"
    ProvincialCrossRegion, // as ProvincialService, and AreaMode 3 (cross-region treatment area)
    CentralReceiver,       // the envelope names the central receiver: recer_admdvs "MBS_LOCAL"
};

struct TransactionRule
{
    QString infNo;
    QString path;      // below the platform address; empty: the address itself
    QString inputNode; // the member of "input" the procedure fills; empty: the caller's object
    SignInGate gate = SignInGate::WrapperOnly;
    ReplyLogRule dayLogReply = ReplyLogRule::Always;
    bool localLog = true; // each exchange is a row of the local request log (ybrz)
    AreaRule area = AreaRule::Standard;
    // The request books something at the platform: it is recorded before it leaves and judged
    // as a booking (RequestRecords.h).
    bool books = false;
};

// Every row, in the platform's order.
const QList<TransactionRule> &transactionTable();
// The row of a number (exact, case-sensitive comparison of the whole text), or null.
const TransactionRule *findTransaction(const QString &infNo);
// The rules that apply to a number: its row, or the defaults for a number without one.
const TransactionRule &transactionRule(const QString &infNo);

// BaseUrl followed by the path of InfNo; empty for a number without a row.
QString GetTransactionUrl(const QString &infNo, const QString &baseUrl);
// (transaction number, path) of every row.
const QList<QPair<QString, QString>> &transactionPathRows();

} // namespace htsys
