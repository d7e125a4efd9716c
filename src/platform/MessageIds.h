// Message ids of platform requests: the institution code, the local time "yyyyMMddHHmmss" and
// a four-digit number from 0100 to 1000. The number comes from a per-second counter in the
// host database, so ids are unique across every workstation that shares it and across the
// threads of one process.
#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace htsys {

namespace db {
class MessageIdStore;
}

// One party that hands out ids: a process (NewMsgId) or, in tests, a simulated workstation.
// Numbers are reserved from the store in blocks: a second's first block holds as many as the
// second before used (at least 1, at most 128), and a block used up within a second is followed
// by one twice its size, so a steady workstation asks the database about once a second.
class MessageIdAllocator
{
public:
    MessageIdAllocator();
    ~MessageIdAllocator();
    // The next id. With a store the counter is the database's; without one (or while the
    // database cannot be reached) this allocator numbers on its own, unique within it.
    QString next(const QString &fixmedinsCode, db::MessageIdStore *store);

private:
    struct State;
    std::mutex lock;
    std::unique_ptr<State> state;
};

// The id of the next request of this process.
QString NewMsgId(const QString &FixmedinsCode);

// Closes this thread's connection to the counters (unload, tests).
void closeMessageIdStore();

} // namespace htsys
