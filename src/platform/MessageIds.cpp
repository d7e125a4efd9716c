#include "MessageIds.h"

#include "DbSession.h"
#include "ModuleHooks.h"
#include "PlatformLog.h"
#include "ThreadStop.h"
#include "stores/MessageIdStore.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <bitset>
#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

namespace htsys {

namespace {

const int firstNumber = 1;        // counter value of suffix "0100"
const int numbersPerSecond = 901; // suffixes "0100" to "1000"
const int largestBlock = 128;

QString secondText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyyMMddHHmmss"));
}

// The text of the second after the one written (as the ids write it: no zone, no clock change).
QString textAfter(const QString &text)
{
    const QDateTime t(QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd")),
                      QTime::fromString(text.mid(8), QStringLiteral("HHmmss")), QTimeZone::utc());
    return t.addSecs(1).toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString formatId(const QString &code, const QString &second, int counter)
{
    const int number = 99 + counter; // 0100 to 1000
    const char16_t digits[] = {char16_t(u'0' + number / 1000), char16_t(u'0' + number / 100 % 10),
                               char16_t(u'0' + number / 10 % 10), char16_t(u'0' + number % 10)};
    return code + second + QString::fromUtf16(digits, 4);
}

// Sleeps until the clock has left the given second.
void waitForNextSecond(qint64 second)
{
    for (qint64 ms = QDateTime::currentMSecsSinceEpoch(); ms / 1000 <= second;
         ms = QDateTime::currentMSecsSinceEpoch())
        QThread::msleep(quint64(std::max<qint64>(1, (second + 1) * 1000 - ms)));
}

using NumberSet = std::bitset<numbersPerSecond>;

} // namespace

// An id is unique when its number was never handed out with its text ("yyyyMMddHHmmss", the
// counter's key) before. Numbers from the counter (asked for or reserved ahead, always for the
// text the id carries) never meet each other; the ones the process numbers alone, while the
// counter cannot be reached, are kept apart from both: they go to the latest text handed out
// (or a later one), skipping what was handed out there, and no id after them carries an
// earlier text, so a clock or zone turned back cannot bring their text round again.
struct MessageIdAllocator::State
{
    // The block reserved in the database: counter values next..last of (code, second).
    QString database, code, second;
    int next = 0, last = -1, blockSize = 0;
    qint64 textSecond = -1; // the current second and its text, formatted once
    QString textOfSecond;
    QString cleanedHour;      // the counters of older days are dropped once an hour
    bool storeFailed = false; // the failure is written to the day log once, not per request
    // The ids handed out in the latest second that had any, and in the one before it: the
    // first block of a second is sized from the last second's use.
    qint64 useSecond = -1;
    int useCount = 0;
    // Numbers reserved ahead on a database for an institution: per text of a second, counter
    // values first..last still unused; and the last second reserved with its text then.
    QString aheadDatabase, aheadCode;
    std::map<QString, std::pair<int, int>> ahead;
    qint64 aheadUntil = -1;
    QString aheadUntilText;

    // The latest text of any id handed out, and its numbers.
    QString topText;
    NumberSet topUsed;
    // No id carries a text before this one (the latest the process numbered alone, or the one
    // after a text whose counter was used up while the clock was behind it).
    QString floor;
    // The text the process numbers alone in, its numbers handed out and the rest in random
    // order.
    QString localText;
    NumberSet localUsed;
    std::vector<int> localUnused;

    QString fromStore(const QString &code, db::MessageIdStore &store);
    QString local(const QString &code);
    const QString &currentText()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now != textSecond) {
            textSecond = now;
            textOfSecond = secondText(now);
        }
        return textOfSecond;
    }
    void noteUse(qint64 now)
    {
        if (useSecond != now) {
            useSecond = now;
            useCount = 0;
        }
        ++useCount;
    }
    QString handOut(const QString &code, const QString &text, int number)
    {
        if (text > topText) {
            topText = text;
            topUsed.reset();
        }
        if (text == topText)
            topUsed.set(size_t(number - firstNumber));
        return formatId(code, text, number);
    }
    bool numberedAlone(const QString &text, int number) const
    {
        return text == localText && localUsed.test(size_t(number - firstNumber));
    }
    // A number reserved ahead for this text, or 0.
    int takeAhead(const QString &code, const QString &database, const QString &text)
    {
        if (ahead.empty() || code != aheadCode || database != aheadDatabase)
            return 0;
        ahead.erase(ahead.begin(), ahead.lower_bound(text));
        const auto found = ahead.find(text);
        if (found == ahead.end() || found->second.first > found->second.second)
            return 0;
        return found->second.first++;
    }
};

QString MessageIdAllocator::State::fromStore(const QString &code, db::MessageIdStore &store)
{
    for (;;) {
        const QString nowText = currentText();
        const qint64 now = textSecond;
        const QString text = std::max(nowText, floor);
        while (const int reserved = takeAhead(code, store.connectionString(), text)) {
            if (!numberedAlone(text, reserved)) {
                noteUse(now);
                return handOut(code, text, reserved);
            }
        }
        const bool sameSecond
            = store.connectionString() == database && code == this->code && text == second;
        while (sameSecond && next <= last) {
            const int number = next++;
            if (!numberedAlone(text, number)) {
                noteUse(now);
                return handOut(code, text, number);
            }
        }
        // A second's first block holds what the last second used, so that a steady stream of
        // requests asks the database about once a second; a busier second doubles it.
        const int lastSecondUse = useSecond == now - 1 ? useCount : 0;
        const int size = sameSecond ? std::min(blockSize * 2, largestBlock)
                                    : std::clamp(lastSecondUse, 1, largestBlock);
        int taken = 0;
        if (!store.take(code, text, size, taken))
            return QString();
        const int first = taken - size + 1;
        database = store.connectionString();
        this->code = code;
        second = text;
        blockSize = size;
        next = first;
        last = std::min(taken, numbersPerSecond);
        if (first > numbersPerSecond) { // the organisation used up this second's numbers
            if (text == nowText)
                waitForNextSecond(now);
            else
                floor = textAfter(text);
        }
        const QString hour = nowText.left(10);
        if (hour != cleanedHour) {
            cleanedHour = hour;
            store.forgetBefore(code, secondText(now - 86400));
        }
    }
}

QString MessageIdAllocator::State::local(const QString &code)
{
    QString text = std::max({currentText(), topText, floor});
    for (;;) {
        if (text != localText) {
            localText = text;
            localUsed.reset();
            localUnused.resize(numbersPerSecond);
            for (int i = 0; i < numbersPerSecond; ++i)
                localUnused[size_t(i)] = firstNumber + i;
            std::shuffle(localUnused.begin(), localUnused.end(), *QRandomGenerator::global());
        }
        while (!localUnused.empty()) {
            const int number = localUnused.back();
            localUnused.pop_back();
            if (text == topText && topUsed.test(size_t(number - firstNumber)))
                continue; // handed out from the counter
            localUsed.set(size_t(number - firstNumber));
            floor = text;
            return handOut(code, text, number);
        }
        // Every number of the second is used: the next second's, once the clock is there.
        if (currentText() == text)
            waitForNextSecond(textSecond);
        text = std::max(currentText(), textAfter(text));
    }
}

MessageIdAllocator::MessageIdAllocator()
    : state(std::make_unique<State>())
{}

MessageIdAllocator::~MessageIdAllocator() = default;

QString MessageIdAllocator::next(const QString &fixmedinsCode, db::MessageIdStore *store)
{
    std::lock_guard guard(lock);
    if (store) {
        const QString id = state->fromStore(fixmedinsCode, *store);
        if (!id.isEmpty()) {
            state->storeFailed = false;
            return id;
        }
        if (!state->storeFailed) {
            state->storeFailed = true;
            WritePlatformLog(QStringLiteral("G"),
                             QStringLiteral("报文ID计数器不可用，本机自行编号：")
                                 + store->lastError().text,
                             QDateTime::currentDateTime());
        }
    }
    return state->local(fixmedinsCode);
}

bool MessageIdAllocator::reserveAhead(const QString &fixmedinsCode, db::MessageIdStore &store,
                                      qint64 first, qint64 last, int perSecond)
{
    if (first > last)
        return true;
    QStringList seconds;
    for (qint64 s = first; s <= last; ++s)
        seconds << secondText(s);
    QList<int> taken;
    if (!store.takeEach(fixmedinsCode, seconds, perSecond, taken))
        return false;
    std::unique_lock guard(lock);
    State &st = *state;
    if (st.aheadCode != fixmedinsCode || st.aheadDatabase != store.connectionString()) {
        st.ahead.clear();
        st.aheadCode = fixmedinsCode;
        st.aheadDatabase = store.connectionString();
    }
    // Kept by the text the counter reserved them for, which is the text their ids carry.
    for (qsizetype i = 0; i < taken.size(); ++i) {
        const int from = taken.at(i) - perSecond + 1;
        if (from <= numbersPerSecond) // numbers past a second's last are never used
            st.ahead[seconds.at(i)] = {from, std::min(taken.at(i), numbersPerSecond)};
    }
    st.aheadUntil = last;
    st.aheadUntilText = seconds.last();
    // The day-old counters go once an hour, here as on the way of a request.
    const QString hour = seconds.first().left(10);
    if (hour != st.cleanedHour) {
        st.cleanedHour = hour;
        guard.unlock();
        store.forgetBefore(fixmedinsCode, secondText(first - 86400));
    }
    return true;
}

qint64 MessageIdAllocator::reservedUntil(const QString &fixmedinsCode,
                                         const QString &connectionString)
{
    std::lock_guard guard(lock);
    const State &st = *state;
    if (st.aheadUntil < 0 || st.aheadCode != fixmedinsCode || st.aheadDatabase != connectionString)
        return -1;
    // Under another offset of the local time the coming seconds have other texts: none of
    // them is reserved.
    if (secondText(st.aheadUntil) != st.aheadUntilText)
        return -1;
    return st.aheadUntil;
}

namespace {

// A database connection belongs to the thread that opened it: each thread keeps its own.
thread_local std::unique_ptr<db::MessageIdStore> threadStore;

// Never destroyed: a reserving thread given up at exit may still use it.
MessageIdAllocator &processAllocator()
{
    static auto *process = new MessageIdAllocator;
    return *process;
}

// Keeps numbers of the coming seconds reserved for the process's allocator, on a thread and a
// connection of its own, while the process makes requests: a request then takes its id without
// waiting for the database, and the reservation never runs on the operator's request.
class AheadReserver
{
public:
    static constexpr qint64 Window = 120;      // seconds reserved ahead
    static constexpr qint64 TopUpBelow = 60;   // topped up when less than this is left
    static constexpr qint64 QuietLimit = 3600; // kept while a request came within this
    static constexpr qint64 RetryAfter = 30;   // after the database could not be reached

    // A request of the process took an id for the institution on this database.
    void noteRequest(const QString &code, const QString &connectionString)
    {
        std::lock_guard guard(lock);
        lastRequest = QDateTime::currentSecsSinceEpoch();
        if (code != this->code || connectionString != connection) {
            this->code = code;
            connection = connectionString;
            idle = true; // the new target is reserved for at once
        }
        if (!worker.joinable()) {
            workerStop = std::make_shared<db::ThreadStop>();
            worker = std::thread([this, stop = workerStop] { run(stop); });
        } else if (idle) {
            wake.notify_one();
        }
    }

    // Within db::ThreadStopBound, whatever statement the thread is in.
    void stop()
    {
        std::unique_lock guard(lock);
        if (!worker.joinable())
            return;
        workerStop->request();
        wake.notify_one();
        std::thread ending = std::move(worker);
        const std::shared_ptr<db::ThreadStop> stopping = std::move(workerStop);
        guard.unlock();
        db::stopThread(ending, *stopping);
        guard.lock();
        code.clear();
        connection.clear();
    }

private:
    void run(const std::shared_ptr<db::ThreadStop> &stop)
    {
        const db::ThreadStop::Scope scope(stop, "htsys-msgids");
        std::unique_ptr<db::MessageIdStore> store;
        std::unique_lock guard(lock);
        while (!stop->requested()) {
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (now - lastRequest > QuietLimit) {
                idle = true; // until the next request
                wake.wait(guard);
                continue;
            }
            const QString target = code, database = connection;
            guard.unlock();
            qint64 until = processAllocator().reservedUntil(target, database);
            if (until > now + Window) // the clock went back: the coming seconds are reserved anew
                until = -1;
            qint64 wait = until - now - TopUpBelow + 1;
            if (wait <= 0) {
                if (!store || store->connectionString() != database)
                    store = std::make_unique<db::MessageIdStore>(database);
                wait = processAllocator().reserveAhead(target, *store, std::max(now, until + 1),
                                                       now + Window)
                           ? Window - TopUpBelow
                           : RetryAfter;
            }
            guard.lock();
            idle = false;
            if (!stop->requested() && target == code && database == connection)
                wake.wait_for(guard, std::chrono::seconds(wait));
        }
        guard.unlock();
        // The connection closes on the thread that opened it; one given up at exit leaves it, as
        // what frees it may be gone.
        if (!stop->release([&store] { store.reset(); }))
            (void)store.release();
    }

    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    std::shared_ptr<db::ThreadStop> workerStop;
    bool idle = true;
    QString code, connection;
    qint64 lastRequest = 0;
};

// Never destroyed (its thread, given up at exit, may still use it); stopped when it would have
// been destroyed.
AheadReserver &aheadReserver()
{
    static auto *reserver = new AheadReserver;
    static const db::StopAtExit stopAtExit([] { reserver->stop(); });
    return *reserver;
}

// The counters live in the host's MySQL database; without one the process numbers alone.
db::MessageIdStore *storeOfThisThread()
{
    const DbSession &s = dbSession();
    if (!s.MainConnection || s.DbKind != 2) {
        threadStore.reset();
        return nullptr;
    }
    const QString connection = s.MainConnection->connectionString();
    if (!threadStore || threadStore->connectionString() != connection)
        threadStore = std::make_unique<db::MessageIdStore>(connection);
    return threadStore.get();
}

void closeOnReset()
{
    stopReservingAhead();
    closeMessageIdStore();
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &closeOnReset), true);

} // namespace

QString NewMsgId(const QString &FixmedinsCode)
{
    db::MessageIdStore *store = storeOfThisThread();
    const QString id = processAllocator().next(FixmedinsCode, store);
    if (store)
        aheadReserver().noteRequest(FixmedinsCode, store->connectionString());
    return id;
}

void closeMessageIdStore()
{
    threadStore.reset();
}

void stopReservingAhead()
{
    aheadReserver().stop();
}

} // namespace htsys
