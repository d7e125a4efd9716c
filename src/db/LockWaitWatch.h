// The bound of a console statement's wait on a lock that its own session may have lifted. The
// console's session is pinned to wait on a lock no longer than the module's sessions do, but
// what is typed can raise that for a statement (SET STATEMENT lock_wait_timeout=... FOR, a
// procedure's or a compound statement's own SET) or for the session. The watch looks at a
// statement that runs longer than a second from a session of its own, of the same user, and
// ends it (KILL QUERY) once a wait of it lasts a second longer than the session's bound: a row
// lock's the row-lock wait (InnoDB times it), any other lock's (table, global read, backup,
// metadata, named) the bound of those, timed from the first look that found it waiting. A
// statement that works past the bound, or waits briefly after working long, is left alone. The
// session stays; the statement fails as one whose wait the server ended.
#pragma once

#include "Connection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace htsys::db {

class LockWaitWatch
{
public:
    // The watch of the server's session `session`, made from the settings, with the session's
    // waits in seconds: on a row lock (innodb_lock_wait_timeout) and on any other lock.
    LockWaitWatch(const ConnectionSettings &settings, unsigned long session, bool mariaDb,
                  int rowWait, int lockWait);
    ~LockWaitWatch();
    LockWaitWatch(const LockWaitWatch &) = delete;
    LockWaitWatch &operator=(const LockWaitWatch &) = delete;

    // Before a statement of the session.
    void begin();
    // After it returned: whether the watch ended it. Nothing of the watch's runs on the client
    // library once this has returned, until the next statement.
    bool end();

    // A statement is looked at once it has run this long, and then this often.
    static constexpr std::chrono::milliseconds LookFrom{1000};
    static constexpr std::chrono::milliseconds LookEvery{250};

private:
    void run();
    // One look at the statement, its end sent when its wait has lasted too long.
    void look();

    const ConnectionSettings settings;
    const unsigned long session;
    const bool mariaDb;
    const int rowWaitSeconds;
    const int lockWaitSeconds;
    // Everything below is the lock's; the worker holds it but while it waits.
    std::mutex lock;
    std::condition_variable wake;
    bool quitting = false;
    bool watching = false;
    bool ended = false;
    std::chrono::steady_clock::time_point due; // of the next look
    // The first look that found the statement waiting on a lock other than a row's.
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    st_mysql *probe = nullptr; // the watch's session, while a statement runs long
    bool rowWaitsSeen = true;  // the user may read InnoDB's transactions (PROCESS)
    std::thread worker;        // started with the first statement watched
};

} // namespace htsys::db
