/*
 * Records booking requests in the host database around a platform call and keeps each record alive
 * while it is being sent. A RequestRecord is made around a call and pushed on a per-thread stack
 * (innermost, linked through outer), so current() and accepted() find it by transaction number.
 * open() writes the row through this thread's store, registers its id with SendingBeats, whose own
 * thread renews beats on connections of its own, and then checks for holds by other open records.
 * judge() turns the call's outcome into a Verdict, and conclude() closes the row or keeps it open.
 * SettleRequest later settles an open row, running the writer registered for its kind in the same
 * transaction.
 */
#include "RequestRecords.h"

#include "DbSession.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "ModuleHooks.h"
#include "PlatformLog.h"
#include "ThreadStop.h"
#include "stores/MarkedRows.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Joins the parts of the message judge() builds for an outcome that stays unknown.
const QString crlf = QStringLiteral("\r\n");

// A database connection belongs to the thread that opened it: each thread keeps its own.
thread_local std::unique_ptr<db::RequestRecordStore> threadStore;
// Top of this thread's stack of records: the constructor pushes and the destructor pops, so
// records must end in the reverse order they were made, as scoped objects do.
thread_local RequestRecord *innermost = nullptr;

// Gives this thread's store for the current main connection, making a new one when the connection
// string has changed. With no main connection it drops any old store and returns null, which
// open() takes as nothing to record in.
db::RequestRecordStore *store()
{
    const DbSession &s = dbSession();
    if (!s.MainConnection) {
        threadStore.reset();
        return nullptr;
    }
    const QString connection = s.MainConnection->connectionString();
    if (!threadStore || threadStore->connectionString() != connection)
        threadStore = std::make_unique<db::RequestRecordStore>(connection);
    return threadStore.get();
}

// Atomic because the beat thread reads it before each wait while setRequestBeatInterval may change
// it from another thread; it starts as RequestBeatSeconds in milliseconds.
std::atomic<std::chrono::milliseconds::rep> beatInterval{
    std::chrono::milliseconds(std::chrono::seconds(db::RequestBeatSeconds)).count()};

// The records of the requests this module is sending. The call blocks its thread for as long
// as the platform or the gateway takes, so their beats are renewed from a thread of its own,
// on connections of its own; it runs while there is a record to beat.
class SendingBeats
{
public:
    // Registers the id under its connection and starts the thread when none is running. Each
    // thread gets a new ThreadStop, and the lambda keeps its own shared copy, so stop() can move
    // threadStop away while the thread still uses it.
    void add(qint64 id, const QString &connection)
    {
        std::lock_guard lock(mutex);
        sending[id] = connection;
        if (running)
            return;
        if (thread.joinable())
            thread.join(); // it has ended: it cleared running last
        running = true;
        threadStop = std::make_shared<db::ThreadStop>();
        thread = std::thread([this, stop = threadStop] { run(stop); });
    }
    // The thread sees the removal at its next wakeup; once the map is empty, it closes its stores
    // and ends.
    void remove(qint64 id)
    {
        std::lock_guard lock(mutex);
        sending.erase(id);
    }
    // Within db::ThreadStopBound, whatever statement the thread is in.
    void stop()
    {
        // Requests the stop under the mutex and takes threadStop out, so a later add() starts a
        // fresh thread. It waits for the thread outside the lock because the thread needs the
        // mutex to finish. running is cleared here, since a stopped thread returns without
        // clearing it.
        std::shared_ptr<db::ThreadStop> stopping;
        {
            std::lock_guard lock(mutex);
            if (threadStop)
                threadStop->request();
            stopping = std::move(threadStop);
        }
        wake.notify_all();
        if (stopping)
            db::stopThread(thread, *stopping);
        std::lock_guard lock(mutex);
        running = false;
    }

private:
    // Keeps one store per connection string, made lazily on this thread so that each connection is
    // used only by the thread that opened it. Two ids on the same connection share one store.
    void run(const std::shared_ptr<db::ThreadStop> &stop)
    {
        const db::ThreadStop::Scope scope(stop, "htsys-beats");
        std::map<QString, std::unique_ptr<db::RequestRecordStore>> stores;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait_for(lock, std::chrono::milliseconds(beatInterval.load()),
                          [&stop] { return stop->requested(); });
            // The lock is dropped while the stores close so that add() and remove() do not wait on
            // the database. After relocking, sending is checked again: an add() made meanwhile
            // keeps the thread looping with new stores instead of ending.
            if (stop->requested() || sending.empty()) {
                lock.unlock();
                // The connections close on the thread that opened them; one given up at exit
                // leaves them, as what frees them may be gone.
                if (!stop->release([&stores] { stores.clear(); }))
                    for (auto &[connection, records] : stores)
                        (void)records.release();
                lock.lock();
                if (stop->requested())
                    return; // its stopper clears running
                if (sending.empty()) {
                    running = false;
                    return;
                }
                continue;
            }
            // Beats run on a copy with the lock released, so add() and remove() never wait behind
            // a slow statement; an id removed meanwhile may still get one last beat.
            const std::map<qint64, QString> beating = sending;
            lock.unlock();
            for (const auto &[id, connection] : beating) {
                std::unique_ptr<db::RequestRecordStore> &records = stores[connection];
                if (!records)
                    records = std::make_unique<db::RequestRecordStore>(connection);
                records->beat(id);
            }
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    // Record id to the connection string its beats are written on.
    std::map<qint64, QString> sending;
    std::thread thread;
    std::shared_ptr<db::ThreadStop> threadStop;
    // True from the start of a thread until it ends on an empty map or until stop() has finished.
    bool running = false;
};

// Never destroyed (its thread, given up at exit, may still use it); stopped when it would have
// been destroyed.
SendingBeats &sendingBeats()
{
    // The first call creates both statics, so the stop at exit is registered only once.
    static auto *beats = new SendingBeats;
    static const db::StopAtExit stopAtExit([] { beats->stop(); });
    return *beats;
}

// Passes closeRequestRecordStore to addModuleLoadHook during static initialisation; the comma
// expression yields a bool so that the call can initialise a namespace constant.
[[maybe_unused]] const bool registered
    = (addModuleLoadHook(nullptr, &closeRequestRecordStore), true);

QHash<QString, BookedWriter> &writers()
{
    // A function-local static, so the table exists before any registration made during other
    // files' static initialisation.
    static QHash<QString, BookedWriter> table;
    return table;
}

QString dumpText(const ordered_json &value)
{
    // Compact output (indent -1), with invalid UTF-8 replaced rather than thrown. ordered_json
    // keeps insertion order, so equal input gives equal text and the same hash key.
    return QString::fromStdString(
        value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

ordered_json parsed(const QString &text)
{
    // Parses without exceptions: invalid text gives a null value, from which idsOf reads no ids.
    const ordered_json value = ordered_json::parse(text.toStdString(), nullptr, false);
    return value.is_discarded() ? ordered_json() : value;
}

// What a record keeps of a request: the start of one far larger than the operator reads (a
// filing's material travels as numbers, beyond what the database takes in one statement).
QString keptRequest(const QString &request)
{
    // Counted in UTF-16 characters. Example: a 100000-character request keeps its first 65536
    // characters, followed by a note giving 100000.
    constexpr qsizetype Kept = 64 * 1024;
    if (request.size() <= Kept)
        return request;
    return request.left(Kept) + QStringLiteral("…（共%1个字符）").arg(request.size());
}

// The ids a batch item's data carries.
QStringList idsOf(const ordered_json &data)
{
    QStringList ids;
    // Data that is not an object, or has no array under "ids", gives an empty list. Ids that are
    // not strings are dumped, so the number 12 becomes "12".
    const auto found = data.is_object() ? data.find("ids") : data.end();
    if (data.is_object() && found != data.end() && found->is_array())
        for (const ordered_json &id : *found)
            ids << QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump());
    return ids;
}

void logLine(const QString &text)
{
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
}

} // namespace

QString workstationName()
{
    // An empty host name still gives the records a name.
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("本机") : name;
}

QString waitingForConfirmationText(bool accepted)
{
    // The accepted text tells the operator that the platform took the request and that local rows
    // will be written from its reply once confirmed.
    return accepted ? QStringLiteral("该请求已记为待确认，不会再次发送。请先排除数据库的错误，"
                                     "再在“待确认的请求”中确认为平台已办理，本地记录将按平台的"
                                     "应答补记。")
                    : QStringLiteral("该请求已记为待确认，确认之前不会再次发送。请在医保平台"
                                     "核实办理结果后，在“待确认的请求”中确认。");
}

// The key is the SHA-1 hex of the dumped input, so the same input always gives the same key. The
// shown text is cut to 200 characters. input is only compared by address in open(), to reuse
// inputText instead of dumping again.
BookedItem itemOfInput(const QString &infNo, const ordered_json &input)
{
    const QString text = dumpText(input);
    BookedItem item;
    item.key = QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
    item.text = infNo + QLatin1Char(' ') + (text.size() > 200 ? text.left(200) + "…" : text);
    item.input = &input;
    item.inputText = text;
    return item;
}

// The key hashes the sorted ids joined by newlines, so {"b","a"} and {"a","b"} share a key, while
// the data keeps the ids in the order given. The shown id list is cut to 300 characters.
BookedItem batchItem(const QString &kind, const QString &what, const QStringList &ids)
{
    QStringList sorted = ids;
    sorted.sort();
    BookedItem item;
    item.key = QString::fromLatin1(
        QCryptographicHash::hash(sorted.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    item.kind = kind;
    item.data = ordered_json::object();
    item.data["ids"] = ordered_json::array();
    for (const QString &id : ids)
        item.data["ids"].push_back(id.toStdString());
    const QString list = ids.join(QLatin1Char(','));
    item.text = QStringLiteral("%1（%2项：%3）")
                    .arg(what)
                    .arg(ids.size())
                    .arg(list.size() > 300 ? list.left(300) + QStringLiteral("…") : list);
    return item;
}

RequestRecord::RequestRecord(const QString &infNo, BookedItem item, Follow follow)
    : infNo(infNo)
    , booked(std::move(item))
    , follow(follow)
    , outer(innermost)
{
    innermost = this;
}

RequestRecord::~RequestRecord()
{
    // An acceptance that was never closed leaves the row open with its reason and reply.
    if (current_ == State::Accepted)
        keepUnrecorded(QStringLiteral("平台已接收，但本地记录未能写入"));
    // Whatever ended the record cleared its beat on the way.
    if (id != 0)
        sendingBeats().remove(id);
    innermost = outer;
}

// Looks only at the innermost record of infNo: if it has already been used (not Idle), it gives
// null rather than looking further out, so a record serves one request only.
RequestRecord *RequestRecord::current(const QString &infNo)
{
    for (RequestRecord *r = innermost; r; r = r->outer)
        if (r->infNo == infNo)
            return r->current_ == State::Idle ? r : nullptr;
    return nullptr;
}

// Unlike current(), it passes over records of infNo in other states and keeps looking outward.
RequestRecord *RequestRecord::accepted(const QString &infNo)
{
    for (RequestRecord *r = innermost; r; r = r->outer)
        if (r->infNo == infNo && r->current_ == State::Accepted)
            return r;
    return nullptr;
}

int RequestRecord::open(const QString &opter, const QString &msgId, const ordered_json &input)
{
    db::RequestRecordStore *records = store();
    if (!records) {
        current_ = State::Closed; // no host database: nothing to record in
        return 0;
    }
    db::RequestRecordRow row;
    row.infno = infNo;
    row.msgid = msgId;
    // itemKey is infNo/key; openKey uses the claim instead when there is one. When the store
    // reports Held, the open record under openKey is fetched for heldText.
    row.itemKey = infNo + QLatin1Char('/') + booked.key;
    row.openKey = booked.claim.isEmpty() ? row.itemKey : infNo + QLatin1Char('/') + booked.claim;
    row.itemKind = booked.kind;
    row.itemData = booked.data.is_null() ? QString() : dumpText(booked.data);
    row.itemText = booked.text;
    row.request = keptRequest(
        booked.input == &input && !booked.inputText.isEmpty() ? booked.inputText : dumpText(input));
    row.opter = opter;
    row.workstation = workstationName();
    row.sentAt = QDateTime::currentDateTime();
    switch (records->open(row)) {
    case db::RequestRecordStore::Opened::Yes: {
        id = row.id;
        current_ = State::Open;
        // Beats start as soon as the row exists, before the hold checks. A check that holds or
        // fails finishes the row as not sent, and the destructor removes the beat.
        sendingBeats().add(id, records->connectionString());
        if (const int shared = heldByAnotherBatch(*records); shared != 0)
            return shared;
        if (const int held = heldUnderOtherClaims(*records, row); held != 0)
            return held;
        // 1 sends; 0 gives PlatformItemDone; any other value gives PlatformFailed. Without a
        // callback the item is sent.
        const int toSend = stillToSend ? stillToSend() : 1;
        if (toSend == 1)
            return 0;
        current_ = State::Closed;
        records->finish(id, db::RequestState::NotSent,
                        toSend == 0 ? QStringLiteral("已由其他工作站办理")
                                    : QStringLiteral("未能确认是否仍需发送"),
                        QString());
        error = QStringLiteral("未能确认该项是否仍需发送");
        return toSend == 0 ? PlatformItemDone : PlatformFailed;
    }
    case db::RequestRecordStore::Opened::Held:
        current_ = State::Held;
        holding = records->findOpen(row.openKey);
        return PlatformRequestWaiting;
    case db::RequestRecordStore::Opened::Failed:
        break;
    }
    // The reason comes from the store's last error, which failedText shows.
    current_ = State::Failed;
    error = records->lastError().text;
    return PlatformFailed;
}

// Items without ids are not batches. Each other open record of infNo, excluding this one, is
// compared by ids: ours {1,2} against theirs {2,3} share 2, so this request is held. An overlap
// found holds even when the read was incomplete.
int RequestRecord::heldByAnotherBatch(db::RequestRecordStore &records)
{
    const QStringList ids = idsOf(booked.data);
    if (ids.isEmpty())
        return 0;
    // Read after this row was written: of two requests sharing an item, the later one sees
    // the earlier, and when both see each other neither is sent.
    QList<db::RequestRecordRow> others;
    const bool read = records.openOthers(infNo, id, others);
    for (const db::RequestRecordRow &other : std::as_const(others)) {
        const QStringList theirs = idsOf(parsed(other.itemData));
        if (std::none_of(ids.begin(), ids.end(),
                         [&theirs](const QString &i) { return theirs.contains(i); }))
            continue;
        return heldBy(records, other, QStringLiteral("其中的项目有待确认的请求"));
    }
    if (read)
        return 0;
    current_ = State::Failed;
    error = records.lastError().text;
    records.finish(id, db::RequestState::NotSent, QStringLiteral("未能读取待确认的请求"),
                   QString());
    return PlatformFailed;
}

int RequestRecord::heldUnderOtherClaims(db::RequestRecordStore &records,
                                        const db::RequestRecordRow &row)
{
    // An item claimed apart from its key is held by an open record claiming the key too.
    QList<BookedItem::OtherClaim> claims = booked.otherClaims;
    // When the claim differs from the key, the key itself is checked first as a claim with a null
    // end, so it must match exactly. Example: key K and claim C for 3501: the open key is 3501/C,
    // and an open 3501/K record also holds.
    if (row.openKey != row.itemKey)
        claims.prepend({infNo, booked.key, QString()});
    // Read after this row was written, as for a batch.
    for (const BookedItem::OtherClaim &claim : std::as_const(claims)) {
        db::RequestRecordRow other;
        if (!records.findOpenClaim(claim.transaction + QLatin1Char('/') + claim.start, claim.end,
                                   id, other)) {
            current_ = State::Failed;
            error = records.lastError().text;
            records.finish(id, db::RequestState::NotSent, QStringLiteral("未能读取待确认的请求"),
                           QString());
            return PlatformFailed;
        }
        // An id of 0 means that no open record matched this claim.
        if (other.id != 0)
            return heldBy(records, other, QStringLiteral("该项有待确认的请求"));
    }
    return 0;
}

int RequestRecord::heldBy(db::RequestRecordStore &records, const db::RequestRecordRow &other,
                          const QString &reason)
{
    // The holder is kept so that heldText can name who sent it and when.
    current_ = State::Held;
    holding = other;
    records.finish(id, db::RequestState::NotSent, reason, QString());
    return PlatformRequestWaiting;
}

QString RequestRecord::heldText() const
{
    // A holder without a valid send time is described as earlier ("此前"); its own item text is
    // preferred to this item's.
    const QString when = holding.sentAt.isValid()
                             ? holding.sentAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("此前");
    // Requests through the provincial gateway carry no message id.
    const QString request = holding.msgid.isEmpty()
                                ? QStringLiteral("交易%1").arg(infNo)
                                : QStringLiteral("交易%1，报文ID %2").arg(infNo, holding.msgid);
    return QStringLiteral("%1已于%2由%3（%4）发出（%5），结果尚未确认，本次未发送。"
                          "请在“待确认的请求”中确认该笔请求是否已在医保平台办理，以免重复办理。")
        .arg(holding.itemText.isEmpty() ? booked.text : holding.itemText, when, holding.opter,
             holding.workstation, request);
}

QString RequestRecord::failedText() const
{
    return QStringLiteral("未能写入请求记录，请求未发送：") + error;
}

void RequestRecord::judge(PlatformOutcome &o)
{
    // Only an open record is judged. The order of tests matters: not sent, an explicit refusal, a
    // refusing code or HTTP 4xx, an acceptance with infcode, then unknown.
    if (current_ != State::Open)
        return;
    const TransportStatus &t = o.transport;
    if (!o.requestLeft)
        return conclude(Verdict::NotSent, QStringLiteral("请求未发出"), o.reply);
    if (o.code == 0 && o.answer.refused())
        return conclude(Verdict::Refused, o.answer.errMsg, o.reply);
    // The platform turned the request away before doing anything.
    if (o.code == PlatformSignInRequery || o.code == PlatformUnauthorized
        || o.code == PlatformNotFound
        || (t.kind == TransportStatus::Answered && t.http >= 400 && t.http < 500))
        return conclude(Verdict::Refused, o.message.left(200), o.reply);
    // A success without infcode is not taken as an acceptance; it falls through to unknown with
    // that reason.
    if (o.code == 0 && o.answer.succeeded() && o.answer.hasInfcode)
        return conclude(Verdict::Accepted, QString(), o.reply);
    // Anything else left and did not come back as an explicit answer: the platform may have
    // booked it. The record stays open.
    QString reason;
    if (o.code == PlatformSentNoAnswer)
        reason = QStringLiteral("已发出，未收到应答");
    else if (o.code == 0)
        reason = QStringLiteral("应答中没有infcode");
    else if (t.kind == TransportStatus::Answered && t.http >= 500)
        reason = QStringLiteral("平台返回HTTP %1").arg(t.http);
    else if (t.kind == TransportStatus::Answered)
        reason = QStringLiteral("应答不完整或无法读取");
    else
        reason = QStringLiteral("发送结果未知");
    // Example: HTTP 502 keeps the row open with the reason naming 502. The code becomes
    // PlatformSentNoAnswer, and the answer is cleared so the caller does not act on it.
    conclude(Verdict::Unknown, reason, o.reply);
    // The sent-without-answer text is added only when the code was not already
    // PlatformSentNoAnswer; the waiting text is always added.
    if (o.code != PlatformSentNoAnswer) {
        o.code = PlatformSentNoAnswer;
        o.message = (o.message.isEmpty() ? o.reply : o.message) + crlf + sentWithoutAnswerText();
    }
    o.message += crlf + waitingForConfirmationText();
    o.answer = PlatformReply{};
}

void RequestRecord::conclude(Verdict verdict, const QString &reason, const QString &reply)
{
    // Without a store the state still changes, but nothing is written.
    if (current_ != State::Open)
        return;
    db::RequestRecordStore *records = store();
    answer = reply;
    auto finish = [&](db::RequestState state, const QString &why) {
        current_ = State::Closed;
        if (records)
            records->finish(id, state, why, reply);
    };
    switch (verdict) {
    case Verdict::NotSent:
        return finish(db::RequestState::NotSent, reason);
    case Verdict::Refused:
        return finish(db::RequestState::Refused, reason);
    case Verdict::Accepted:
        // With Follow::ByCaller the record stays Accepted, keeping the reply in answer for
        // keepUnrecorded or the destructor.
        current_ = State::Accepted;
        if (follow == Follow::Nothing)
            finish(db::RequestState::Accepted, QString());
        return;
    case Verdict::Unknown:
        // The row is written as Open with the reason while current_ stays Open, so later calls can
        // still conclude it.
        if (records)
            records->finish(id, db::RequestState::Open, reason, reply);
        return;
    }
}

int RequestRecord::closeAccepted(db::Query &query)
{
    // A closed record gives 0, as there is nothing to do; any other state that is not Accepted
    // gives -1.
    if (current_ != State::Accepted)
        return current_ == State::Closed ? 0 : -1;
    // Runs on the caller's query, so the close commits or rolls back with the caller's rows.
    if (db::RequestRecordStore::closeAccepted(query, id) != 0)
        return -1;
    current_ = State::Closed;
    return 0;
}

void RequestRecord::keepUnrecorded(const QString &reason)
{
    if (current_ != State::Accepted)
        return;
    // Closed here, so that the destructor does not write again; the row stays Open with the kept
    // reply, so it appears for confirmation.
    current_ = State::Closed;
    if (db::RequestRecordStore *records = store())
        records->finish(id, db::RequestState::Open, reason, answer);
}

void registerBookedWriter(const QString &kind, BookedWriter writer)
{
    // Registering a kind again replaces its writer.
    writers().insert(kind, std::move(writer));
}

int SettleRequest(qint64 recordId, bool booked)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    db::Query query(c.MainConnection);
    if (db::RequestRecordStore::openRow(query, recordId) != 0)
        return -1;
    if (query.isEmpty()) {
        c.LastResponse = QStringLiteral("该请求记录已不存在");
        return -1;
    }
    query.first();
    const db::RequestRecordRow row = db::RequestRecordStore::rowOf(query);
    if (row.state != int(db::RequestState::Open)) {
        c.LastResponse = QStringLiteral("该请求已经确认过了");
        return -1;
    }
    // Let go while it is still on its way, the item could be sent a second time.
    if (row.sending) {
        c.LastResponse = stillSendingText(row);
        return -1;
    }
    // A kind with no registered writer gives an empty writer: the record then settles as booked
    // without writing anything.
    const BookedWriter writer = booked ? writers().value(row.itemKind) : BookedWriter();
    // A row that is gone has nothing to mark (a withdrawal, 3507, no mark to take off): booked,
    // the record settles all the same, and its history says so (nothing sends the row again, as
    // it is not there).
    const QString goneNote = row.infno == QLatin1String("3507")
                                 ? QStringLiteral("本地已没有对应的明细，未撤销上传标志")
                                 : QStringLiteral("本地已没有对应的明细，未写上传标志");
    const ordered_json data = parsed(row.itemData);
    const PlatformReply reply = parsePlatformReply(row.answer);
    db::Query work(c.MainConnection);
    bool settled = false;
    int written = 0;
    // A writer failure other than NothingMarked returns before settling, so settled stays false
    // and the message names the local rows. NothingMarked lets the settling go on with goneNote.
    const int result = Idb::instance().InTransaction(work, [&] {
        if (writer && (written = writer(work, row, data, reply)) != 0
            && written != stores::NothingMarked)
            return false;
        settled = db::RequestRecordStore::settle(
                      work, recordId,
                      booked ? db::RequestState::SettledBooked : db::RequestState::SettledNotBooked,
                      c.WorkNo, workstationName(),
                      written == stores::NothingMarked ? goneNote : QString())
                  == 0;
        return settled;
    });
    if (result != 0) {
        // A message already set inside the transaction is kept.
        if (c.LastResponse.isEmpty())
            c.LastResponse = settled || !writer ? QStringLiteral("确认未能保存")
                                                : QStringLiteral("平台已办理后的本地记录未能写入，"
                                                                 "确认未保存");
        return -1;
    }
    // Logged only after the transaction has succeeded.
    logLine(QStringLiteral("%1 %2（报文ID %3）由%4确认为%5")
                .arg(row.infno, row.itemText, row.msgid, c.WorkNo,
                     booked ? QStringLiteral("平台已办理") : QStringLiteral("平台未办理"))
            + (written == stores::NothingMarked ? QStringLiteral("，") + goneNote : QString()));
    return 0;
}

QString stillSendingText(const db::RequestRecordRow &record)
{
    // Minutes come from integer division of RequestAliveSeconds.
    return QStringLiteral("该请求正在由%1（工作站%2）发送，发送结束之前不能确认。"
                          "如该工作站已停止运行，请在%3分钟后再确认。")
        .arg(record.opter, record.workstation)
        .arg(db::RequestAliveSeconds / 60);
}

// A failed read gives an empty list. Ids of all open records of infNo are collected, repeats
// included.
QStringList heldItemIds(const QString &infNo)
{
    QStringList ids;
    db::Query query(ctx().MainConnection);
    if (db::RequestRecordStore::openRows(query, {infNo}) != 0)
        return ids;
    for (query.first(); !query.eof(); query.next())
        ids << idsOf(parsed(query.field(QStringLiteral("item_data")).asString()));
    return ids;
}

void setRequestBeatInterval(std::chrono::milliseconds interval)
{
    // The beat thread uses the new value at its next wait.
    beatInterval = interval.count();
}

void closeRequestRecordStore()
{
    // The beat thread is stopped first, then this thread's store is dropped; stores of other
    // threads are left as they are.
    sendingBeats().stop();
    threadStore.reset();
}

} // namespace htsys
