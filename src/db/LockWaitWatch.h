// The bound of a console statement's wait on a lock that its own session may have lifted. The
// console's session is pinned to wait on a lock no longer than the module's sessions do, but
// what is typed can raise that for a statement (SET STATEMENT lock_wait_timeout=... FOR, a
// procedure's or a compound statement's own SET) or for the session. The watch looks at a
// statement that runs longer than a second from a session of its own, of the same user, and
// ends it (KILL QUERY) once it has been seen waiting on a lock (a table, global read, backup,
// metadata, named or row lock) for longer than the bound. A statement that works past the bound,
// or waits briefly after working long, is left alone. The session stays; the statement fails as
// one whose wait the server ended.
#pragma once

#include "Connection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace htsys::db {

class LockWaitWatch
{
public:
    explicit LockWaitWatch(const ConnectionSettings &settings);
    ~LockWaitWatch();
    LockWaitWatch(const LockWaitWatch &) = delete;
    LockWaitWatch &operator=(const LockWaitWatch &) = delete;

    // Before a statement of the server's session `session`: a wait of it on a lock seen for
    // longer than `bound` ends it.
    void begin(unsigned long session, bool mariaDb, std::chrono::milliseconds bound);
    // After it returned: whether the watch ended it. No end is sent once this has returned.
    bool end();

    // A statement is looked at once it has run this long, and then this often.
    static constexpr std::chrono::milliseconds LookFrom{1000};
    static constexpr std::chrono::milliseconds LookEvery{250};

private:
    void run();

    const ConnectionSettings settings;
    std::mutex lock;
    std::condition_variable wake;
    bool quitting = false;
    bool watching = false;
    bool ended = false;
    quint64 round = 0; // counts the statements watched, so a look meets only its own
    unsigned long session = 0;
    bool mariaDb = true;
    std::chrono::steady_clock::time_point due; // of the next look
    std::chrono::milliseconds bound{0};
    std::thread worker; // started with the first statement watched
};

} // namespace htsys::db
