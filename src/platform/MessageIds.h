// Message ids of platform requests: the institution code, the local time "yyyyMMddHHmmss" and
// a four-digit number from 0100 to 1000. The number comes from a per-second counter in the
// host database, so ids are unique across every workstation that shares it and across the
// threads of one process, whether reserved ahead or when asked for.
#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace htsys {

namespace db {
class MessageIdStore;
}

// One party that hands out ids: a process (NewMsgId) or, in tests, a simulated workstation.
// Numbers reserved ahead (reserveAhead) are used first; beyond them numbers are reserved from
// the store in blocks: a second's first block holds as many as the second before used (at least
// 1, at most 128), and a block used up within a second is followed by one twice its size, so a
// steady workstation asks the database about once a second.
class MessageIdAllocator
{
public:
    MessageIdAllocator();
    ~MessageIdAllocator();
    // The next id. With a store the counter is the database's; without one (or while the
    // database cannot be reached) this allocator numbers on its own, never with a number it
    // handed out with the same text before.
    QString next(const QString &fixmedinsCode, db::MessageIdStore *store);
    // Reserves perSecond numbers of each second from first to last (seconds since the epoch)
    // in one transaction, under the text an id of that second carries now (its local time,
    // the counter's key), so that such an id needs no round trip to the database; an id whose
    // text is another (the local time's zone changed) does not take them. Runs without holding
    // up next(); false when the database could not be reached (nothing is reserved then).
    bool reserveAhead(const QString &fixmedinsCode, db::MessageIdStore &store, qint64 first,
                      qint64 last, int perSecond = 1);
    // The last second reserved ahead for the institution on the store's database; -1 when none,
    // or when its text has changed since (the coming seconds are to be reserved anew).
    qint64 reservedUntil(const QString &fixmedinsCode, const QString &connectionString);

private:
    struct State;
    std::mutex lock;
    std::unique_ptr<State> state;
};

// The id of the next request of this process. While the process has made requests within the
// last hour, a thread of its own keeps the coming two minutes' numbers reserved ahead (one a
// second, topped up each minute), so that a request after a quiet moment takes its id without
// a round trip; the first request after a longer quiet asks the database as before.
QString NewMsgId(const QString &FixmedinsCode);

// Closes this thread's connection to the counters (unload, tests).
void closeMessageIdStore();
// Ends the reserving ahead and its connection (unload, exit, tests) within seconds, cutting a
// statement under way short; the next request starts it again.
void stopReservingAhead();

} // namespace htsys
