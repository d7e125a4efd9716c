// The bound of a console statement's wait on a lock that its own session may have lifted. The
// console's session is pinned to wait on a lock no longer than the module's sessions do, but
// what is typed can raise that for a statement (SET STATEMENT lock_wait_timeout=... FOR, a
// procedure's or a compound statement's own SET) or for the session. The watch looks at a
// statement that runs longer than a second from a session of its own, of the same user, opened
// before the statement and closed after it, and ends it (KILL QUERY) once a wait of it has lasted
// past the session's bound: a row lock's the row-lock wait (InnoDB times it, read in the server's
// own zone), any other lock's (table, global read, backup, metadata, named) the bound of those,
// timed from the first look that found it waiting; either is ended about two seconds past its
// bound. A statement that works past the bound, or waits briefly after working long, is left
// alone. The session stays; the statement fails as one whose wait the server ended.
//
// What the watch cannot end is found before the statement wherever it can be: its session
// refused (the user's or the server's connection limit), InnoDB's waits unreadable (no PROCESS),
// a routine of another account's unseen or not to be ended (no PROCESS, or neither SUPER nor
// CONNECTION ADMIN); each is said once, in the operator's words.
#pragma once

#include "Connection.h"

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace htsys::db {

// Whether a server's state of a session (information_schema.processlist) is a wait on a lock that
// lock_wait_timeout bounds (a table, global read, backup, metadata or commit lock, a flush of
// tables) or on a named lock (GET_LOCK).
bool waitsOnLock(QByteArrayView state);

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

    // Before a statement of the session, on its thread: opens the watch's session (within its
    // connect time-out) and, the first time one opens, reads what the user may see and end.
    // What the watch cannot end that was not said before, for the operator; empty when nothing
    // is new.
    QString prepare();
    // Right before the statement is sent.
    void begin();
    // After it returned: whether the watch ended it. The watch's session is closed, and nothing
    // of the watch's runs on the client library until the next statement.
    bool end();

    // What the watch's user may see and end.
    struct Privileges
    {
        bool rowWaitsExist = true;  // the server has InnoDB
        bool readsRowWaits = false; // InnoDB's waits (PROCESS)
        bool seesOthers = false;    // every account's sessions (PROCESS)
        bool endsOthers = false;    // another account's statement (SUPER or CONNECTION ADMIN)
    };

    // A statement is looked at once it has run this long, and then this often.
    static constexpr std::chrono::milliseconds LookFrom{1000};
    static constexpr std::chrono::milliseconds LookEvery{250};

private:
    // What the watch cannot end, said once each.
    enum Unseen : unsigned {
        NoSession = 1,     // its session was refused: no wait the typed text raised
        RowWaits = 2,      // no PROCESS: a row-lock wait the typed text raised
        OtherAccounts = 4, // a wait inside a routine of another account (SQL SECURITY DEFINER)
    };
    void run();
    // One look at the statement, its end sent when its wait has lasted too long.
    void look();

    const ConnectionSettings settings;
    const unsigned long session;
    const bool mariaDb;
    const int rowWaitSeconds;
    const int lockWaitSeconds;
    // What the user may do, read with the first session the watch had.
    bool privilegesRead = false;
    Privileges may;
    unsigned said = 0; // the Unseen told
    // Everything below is the lock's; the worker holds it but while it waits.
    std::mutex lock;
    std::condition_variable wake;
    bool quitting = false;
    bool watching = false;
    bool ended = false;
    bool endRefused = false;                   // this statement's end was refused: not sent again
    std::chrono::steady_clock::time_point due; // of the next look
    // The first look that found the statement waiting on a lock other than a row's.
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    st_mysql *probe = nullptr; // the watch's session, from prepare() to end()
    bool reopened = false;     // a session lost under this statement was opened again once
    bool rowWaitsSeen = false; // InnoDB's waits are read for this statement
    std::thread worker;        // started with the first statement watched
};

} // namespace htsys::db
