// The record of requests that book something at the platform (goods lines, the opening stock,
// matches, departments, records and reports, filings, reversals, clearing, settlement lists)
// or at the provincial gateway (reversals, report uploads):
// each is written to the host database, with its message id, before it leaves, and stays open
// while its outcome is unknown. No run, on any workstation, sends an item that has an open
// record; the operator settles it once (booked or not booked) from the list of requests waiting
// for confirmation.
#pragma once

#include "CallPipeline.h"
#include "Query.h"
#include "stores/RequestRecordStore.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace htsys {

// What a booking request books.
struct BookedItem
{
    QString key; // unique while the outcome is unknown, beside the number
    // The claim the record takes on the item (its open key) where that is not the key: the
    // form in which every workstation claims the item, whatever it keys it by. An open record
    // claiming the key itself holds the item as well.
    QString claim;
    // Claims under which other requests send the same row: another transaction, or a key made
    // of data that may change meanwhile. An open record under one of them holds the item too.
    // The claim of transaction that starts with start and ends with end (any text between), or
    // is start itself when end is null.
    struct OtherClaim
    {
        QString transaction, start, end;
    };
    QList<OtherClaim> otherClaims;
    QString kind;                // how settling it as booked writes what follows success
    nlohmann::ordered_json data; // what that needs
    QString text;                // what the operator is shown of it
    // The input the item was made of and its text, which the record keeps when it is opened
    // with that same input (made once for both).
    const nlohmann::ordered_json *input = nullptr;
    QString inputText;
};

// The record of one booking request. Whoever knows what the request books makes one around the
// call; callPlatform writes it before the request leaves and refuses to send while an open
// record names the same item (PlatformRequestWaiting). A booking sent without one is recorded
// under its input.
class RequestRecord
{
public:
    // What follows an acceptance: nothing (the record closes at once), or local rows the caller
    // writes and closes the record with, in one database transaction (closeAccepted).
    enum class Follow { Nothing, ByCaller };
    enum class State { Idle, Held, Failed, Open, Accepted, Closed };

    RequestRecord(const QString &infNo, BookedItem item, Follow follow = Follow::Nothing);
    ~RequestRecord();
    RequestRecord(const RequestRecord &) = delete;
    RequestRecord &operator=(const RequestRecord &) = delete;

    State state() const { return current_; }
    bool held() const { return current_ == State::Held; }
    // The open record that held the item.
    const db::RequestRecordRow &holder() const { return holding; }
    const BookedItem &item() const { return booked; }
    // Read once the record is written: 1 when the item is still to send, 0 when another run has
    // booked it since it was read (nothing is sent: PlatformItemDone), -1 when it could not be
    // read (nothing is sent). None: it is still to send.
    std::function<int()> stillToSend;

    // Follow::ByCaller after an acceptance: closes the record on the caller's query, inside
    // the transaction of what follows. 0, or -1 (the record stays open).
    int closeAccepted(db::Query &query);
    // Accepted, but what follows could not be written: the record stays open, keeping the
    // answer and the reason. (The destructor does the same for an acceptance not closed.)
    void keepUnrecorded(const QString &reason);

    // The call's part. The record made for the next request of infNo, if any.
    static RequestRecord *current(const QString &infNo);
    // The procedure's part: the record of infNo whose acceptance waits for closeAccepted.
    static RequestRecord *accepted(const QString &infNo);
    // Writes the record before sending: 0; PlatformRequestWaiting when held (LastResponse is
    // set by the caller from heldText); PlatformFailed when it could not be written.
    int open(const QString &opter, const QString &msgId, const nlohmann::ordered_json &input);
    // Closes or keeps the record by what came back, and turns a booking's answer that is not
    // an explicit acceptance or refusal into "sent, no answer".
    void judge(PlatformOutcome &outcome);
    // What became of a request, as the call that sent it judged it. Unknown keeps the record
    // open with the reason; Accepted waits for closeAccepted when the caller follows.
    enum class Verdict { NotSent, Refused, Accepted, Unknown };
    void conclude(Verdict verdict, const QString &reason, const QString &reply);
    // Why nothing was sent.
    QString heldText() const;
    QString failedText() const;

private:
    // A batch is also held by an open request carrying one of its items.
    int heldByAnotherBatch(db::RequestRecordStore &records);
    // An item claimed apart from its key, or sent under other claims as well, is also held by
    // an open record claiming the key or one of those.
    int heldUnderOtherClaims(db::RequestRecordStore &records, const db::RequestRecordRow &row);
    // Held by the open record other: this one ends as not sent.
    int heldBy(db::RequestRecordStore &records, const db::RequestRecordRow &other,
               const QString &reason);

    QString infNo;
    BookedItem booked;
    Follow follow;
    State current_ = State::Idle;
    qint64 id = 0;
    QString answer;
    db::RequestRecordRow holding;
    QString error;
    RequestRecord *outer = nullptr;
};

// The item a booking without a record of its own books: the transaction and its input.
BookedItem itemOfInput(const QString &infNo, const nlohmann::ordered_json &input);
// A batch of items (goods, departments) under one request: keyed by its ids, which its data
// keeps ("ids") so that a later batch run leaves them out while the record is open.
BookedItem batchItem(const QString &kind, const QString &what, const QStringList &ids);

// What the operator is told of a request recorded as waiting for confirmation: its outcome is
// unknown, or (accepted) the platform took it but what follows could not be written here.
QString waitingForConfirmationText(bool accepted = false);

// This workstation, as the records name it.
QString workstationName();

// Settling an open record: booked (what follows success is written from what the record kept,
// by the writer of its kind, in one transaction with the settling) or not booked (the item may
// be sent again). A writer gives 0, -1, or stores::NothingMarked when the row it would mark is
// gone: the record then settles as booked with that in its history. A record whose request is
// still being sent (its run has beaten it lately) is not settled. 0 when settled; -1 with the
// reason in LastResponse.
using BookedWriter
    = std::function<int(db::Query &query, const db::RequestRecordRow &record,
                        const nlohmann::ordered_json &data, const PlatformReply &answer)>;
void registerBookedWriter(const QString &kind, BookedWriter writer);
int SettleRequest(qint64 recordId, bool booked);

// What the open records of a transaction carry (the "ids" of their items' data): a batch run
// leaves those rows out before it makes its batches.
QStringList heldItemIds(const QString &infNo);

// Why a record being sent cannot be settled yet.
QString stillSendingText(const db::RequestRecordRow &record);

// How often the beats of the requests being sent are renewed (RequestBeatSeconds; tests).
void setRequestBeatInterval(std::chrono::milliseconds interval);

// Closes this thread's connection to the records and stops renewing beats (unload, tests),
// within seconds, cutting a beat under way short.
void closeRequestRecordStore();

} // namespace htsys
