#include "MessageIds.h"

#include "DbSession.h"
#include "ModuleHooks.h"
#include "PlatformLog.h"
#include "stores/MessageIdStore.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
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

} // namespace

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

    // Without the database: the numbers of one second in random order, without repeats; a
    // clock that steps back keeps counting in the last second used.
    qint64 localSecond = -1;
    std::vector<int> localUnused;

    QString fromStore(const QString &code, db::MessageIdStore &store);
    QString local(const QString &code);
};

QString MessageIdAllocator::State::fromStore(const QString &code, db::MessageIdStore &store)
{
    for (;;) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now != textSecond) {
            textSecond = now;
            textOfSecond = secondText(now);
        }
        const QString &nowText = textOfSecond;
        const bool sameSecond
            = store.connectionString() == database && code == this->code && nowText == second;
        if (sameSecond && next <= last) {
            if (useSecond != now) {
                useSecond = now;
                useCount = 0;
            }
            ++useCount;
            return formatId(code, second, next++);
        }
        // A second's first block holds what the last second used, so that a steady stream of
        // requests asks the database about once a second; a busier second doubles it.
        const int lastSecondUse = useSecond == now - 1 ? useCount : 0;
        const int size = sameSecond ? std::min(blockSize * 2, largestBlock)
                                    : std::clamp(lastSecondUse, 1, largestBlock);
        int taken = 0;
        if (!store.take(code, nowText, size, taken))
            return QString();
        const int first = taken - size + 1;
        database = store.connectionString();
        this->code = code;
        second = nowText;
        blockSize = size;
        next = first;
        last = std::min(taken, numbersPerSecond);
        if (first > numbersPerSecond) // the organisation used up this second's numbers
            waitForNextSecond(now);
        const QString hour = nowText.left(10);
        if (hour != cleanedHour) {
            cleanedHour = hour;
            store.forgetBefore(code, secondText(now - 86400));
        }
    }
}

QString MessageIdAllocator::State::local(const QString &code)
{
    qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now < localSecond)
        now = localSecond;
    if (now == localSecond && localUnused.empty()) {
        waitForNextSecond(localSecond);
        now = std::max(QDateTime::currentSecsSinceEpoch(), localSecond + 1);
    }
    if (now != localSecond) {
        localSecond = now;
        localUnused.resize(numbersPerSecond);
        for (int i = 0; i < numbersPerSecond; ++i)
            localUnused[size_t(i)] = firstNumber + i;
        std::shuffle(localUnused.begin(), localUnused.end(), *QRandomGenerator::global());
    }
    const int number = localUnused.back();
    localUnused.pop_back();
    return formatId(code, secondText(localSecond), number);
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

namespace {

// A database connection belongs to the thread that opened it: each thread keeps its own.
thread_local std::unique_ptr<db::MessageIdStore> threadStore;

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

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &closeMessageIdStore), true);

} // namespace

QString NewMsgId(const QString &FixmedinsCode)
{
    static MessageIdAllocator process;
    return process.next(FixmedinsCode, storeOfThisThread());
}

void closeMessageIdStore()
{
    threadStore.reset();
}

} // namespace htsys
