// The sign-ins of operators with the platform, host table yb_qdjl_new: the one place that
// says which row is an operator's open sign-in, and how a sign-in is written and closed.
// Statements run through Idb on the caller's query with bound values, so a failure is shown
// as any statement's; every call returns 0 or -1.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace htsys::db {

class Query;

// A sign-in the platform granted (9001), as the table keeps it.
struct SignInRecord
{
    int orgid = 0;
    int uid = 0;
    QString operatorNo;   // czgh
    QString signNo;       // ywzq: the platform's sign_no
    QString requestMsgId; // yylsh: the message id of the sign-in request
    QString replyMsgId;   // zxlsh: the platform's inf_refmsgid
    QString signInTime;   // qdrq: the platform's sign_time as it wrote it
};

// The operator's open sign-in as found; no sign number when there is none.
struct OpenSignIn
{
    QString signNo;         // ywzq
    QDateTime signInTime;   // qdrq; invalid when the column does not read as a date and time
    QString signInTimeText; // qdrq as text
    bool exists() const { return !signNo.isEmpty(); }
};

class SignInStore
{
public:
    explicit SignInStore(Query &query)
        : query(query)
    {}

    // The operator's open sign-in: a row of this module (xtsb 1), not closed (zzbz 0), of
    // that work number, with a sign number; of several the latest sign-in. 0 with found
    // filled (the query stays open on the row; found empty and the query empty when there
    // is none), -1 when the table could not be read.
    int findOpen(const QString &operatorNo, OpenSignIn &found);
    // Writes a granted sign-in as open; the table's key (operator and sign number) turns a
    // repeated one into an update of its row.
    int add(const SignInRecord &signIn);
    // Closes the operator's sign-in after the platform's sign-out, with its time.
    int close(const QString &operatorNo, const QString &signNo, const QString &closedAt);
    // Closes the operator's sign-in here only, without the platform (forced sign-out).
    int forceClose(const QString &operatorNo, const QString &signNo);
    // Closes here every sign-in of the operator that is not closed, of this module or not,
    // in one transaction; closed gets their sign numbers.
    int closeAllOpen(const QString &operatorNo, QStringList &closed);
    // Opens again a sign-in that closeAllOpen closed.
    int reopen(const QString &operatorNo, const QString &signNo);

private:
    Query &query;
};

} // namespace htsys::db
