// The record of the requests that book something at the platform (yb_inflight_request),
// shared by every workstation on the host database. A row is written and committed before its
// request leaves; while its outcome is unknown it is open, and an open row is also the claim on
// what it books: its key (open_key) is unique, so only one workstation can open it.
//
// The row is opened and finished on a connection of the store's own, so that it is committed
// at once whatever transaction the screens have open on the main connection; closing it together
// with the local rows of a success, listing and settling run on the caller's query.
//
// While its request is being sent, the row carries the beat of the run sending it (beat_utc, the
// server's clock in UTC, beside beat_at in its local time for modules that judge by that):
// written when the row is opened, renewed by the run, cleared when the outcome is written. A row
// with a recent beat cannot be settled.
#pragma once

#include "Connection.h"
#include "Query.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace htsys::db {

enum class Dialect;

// A run renews the beat of the rows it is sending every RequestBeatSeconds; a beat older than
// RequestAliveSeconds is no sign of a run any more (its workstation stopped).
constexpr int RequestBeatSeconds = 30;
constexpr int RequestAliveSeconds = 120;

// What became of a recorded request.
enum class RequestState {
    Open = 0,             // sent, outcome unknown: nothing sends the item until it is settled
    Accepted = 1,         // the platform took it and what follows was recorded
    Refused = 2,          // the platform refused it
    NotSent = 3,          // it never left
    SettledBooked = 4,    // the operator confirmed it was booked; what follows was written
    SettledNotBooked = 5, // the operator confirmed it was not booked: it may be sent again
};

struct RequestRecordRow
{
    qint64 id = 0;
    QString infno;
    QString msgid;
    QString itemKey;  // what the request books
    QString openKey;  // the claim on it, unique while open (itemKey when empty)
    QString itemKind; // how settling it as booked writes what follows success
    QString itemData; // JSON: what that needs
    QString itemText; // what the operator is shown of it
    QString request;  // the request's input as sent
    QString opter;
    QString workstation;
    QDateTime sentAt;
    int state = 0;
    QString reason;       // why its outcome is unknown
    QString answer;       // what the platform answered, when it did
    bool sending = false; // its run has beaten it within RequestAliveSeconds (rows as listed)
};

class RequestRecordStore
{
public:
    enum class Opened { Yes, Held, Failed };

    explicit RequestRecordStore(const QString &connectionString);
    RequestRecordStore(const RequestRecordStore &) = delete;
    RequestRecordStore &operator=(const RequestRecordStore &) = delete;

    QString connectionString() const { return connection.connectionString(); }
    DbError lastError() const { return error; }

    // Writes the row (state Open) and commits it; Held when an open row names the same item.
    Opened open(RequestRecordRow &row);
    // The open row of a claim (id 0 when none, or when it could not be read).
    RequestRecordRow findOpen(const QString &openKey);
    // The same, false when it could not be read.
    bool findOpen(const QString &openKey, RequestRecordRow &row);
    // The open row but exceptId whose claim starts with start and ends with end, any text between
    // them (the claim start itself when end is null); id 0 when none. False when it could not be
    // read.
    bool findOpenClaim(const QString &start, const QString &end, qint64 exceptId,
                       RequestRecordRow &row);
    // The open rows of a transaction but one. False when they could not be read.
    bool openOthers(const QString &infno, qint64 exceptId, QList<RequestRecordRow> &rows);
    // Ends an open row (Refused, NotSent, Accepted), or, for Open, keeps it open with the
    // reason and the answer; either way its run's beat ends. False when the statement failed.
    bool finish(qint64 id, RequestState state, const QString &reason, const QString &answer);
    // Renews the beat of an open row whose request is being sent. False when it failed.
    bool beat(qint64 id);

    // On the caller's query (inside its transaction, with the local rows of a success):
    // the open row becomes Accepted. 0 or -1 (shown).
    static int closeAccepted(Query &query, qint64 id);
    // The open rows of the given transactions (every one when empty), oldest first; the table
    // is created when missing. 0 or -1 (shown).
    static int openRows(Query &query, const QStringList &infnos);
    // One row by id. 0 or -1.
    static int openRow(Query &query, qint64 id);
    // Settles an open row: SettledBooked or SettledNotBooked, with who and where, and a note
    // added to its reason when there is one. 0, or -1 when it failed (shown), the row was no
    // longer open or is being sent (rowsAffected 0).
    static int settle(Query &query, qint64 id, RequestState state, const QString &opter,
                      const QString &workstation, const QString &note = QString());
    // Creates the table when missing, on the caller's query. 0 or -1.
    static int ensureTable(Query &query);
    // The statement that creates the table when missing, in a dialect.
    static QString tableDdl(Dialect dialect);

    // A row of openRows/openRow as read.
    static RequestRecordRow rowOf(const Query &query);

private:
    bool ready();
    bool run(Query &q, const QString &sql, const Bindings &values);

    Connection connection;
    bool tableChecked = false;
    DbError error;
};

} // namespace htsys::db
