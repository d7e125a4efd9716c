// The bound of a console statement's wait on a lock that its own session may have lifted. The
// console's session is pinned to wait on a lock no longer than the module's sessions do, but
// what is typed can raise that for a statement (SET STATEMENT lock_wait_timeout=... FOR, a
// procedure's or a compound statement's own SET) or for the session. The watch looks at a
// statement that runs longer than a second from a session of its own, of the same user, and ends
// it (KILL QUERY) once a wait of it has lasted past the session's bound: a row lock's the row-lock
// wait, any other lock's (table, global read, backup, metadata, named) the bound of those. Each
// wait is timed on the watch's own steady clock from the look that first found it, so a change of
// the wall clock moves neither; a row lock's wait is credited the time InnoDB says it has waited,
// but never more than the time since the look before. Either is ended about two seconds past its
// bound. A statement that works past the bound, or waits briefly after working long, is left
// alone. The session stays; the statement fails as one whose wait the server ended.
//
// The watch's session is opened once, with the console's first statement, and kept while the
// watch lives; its thread does all the watch's talking to the server, so a statement costs the
// screen's thread no connection. Only the first statement waits for the first try (at most the
// connect time-out and a half second), so that what the watch cannot end is said before it. A
// session lost is opened again by the thread when a statement needs it, with a pause between
// tries that grows while they fail. What the watch cannot end is said once each, in the
// operator's words: before the statement where it is known then, or when the statement returns
// (its session refused or lost under it, InnoDB's waits unreadable without PROCESS, a routine of
// another account unseen or not to be ended).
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

// Whether a line of SHOW GRANTS gives, on every database, the right to end another account's
// statement (SUPER, CONNECTION ADMIN, or all privileges).
bool grantEndsOthers(QByteArrayView grant);

class LockWaitWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // The watch of the server's session `session`, made from the settings, with the session's
    // waits in seconds: on a row lock (innodb_lock_wait_timeout; none on a server without InnoDB)
    // and on any other lock.
    LockWaitWatch(const ConnectionSettings &settings, unsigned long session, bool mariaDb,
                  std::optional<int> rowWait, int lockWait);
    ~LockWaitWatch();
    LockWaitWatch(const LockWaitWatch &) = delete;
    LockWaitWatch &operator=(const LockWaitWatch &) = delete;

    // Before a statement of the session, on its thread: what the watch cannot end that was not
    // said before, for the operator; empty when nothing is new.
    QString prepare();
    // Right before the statement is sent.
    void begin();
    // After it returned: whether the watch ended it. *unwatched: what the watch could not end
    // that came to light while it ran and was not said before (empty when nothing). No end is
    // sent after this.
    bool end(QString *unwatched);

    // What the watch's user may see and end.
    struct Privileges
    {
        bool readsWaits = false; // InnoDB's waits and every account's sessions (PROCESS)
        bool endsOthers = false; // another account's statement (SUPER or CONNECTION ADMIN)
    };

    // A statement is looked at once it has run this long, and then this often.
    static constexpr std::chrono::milliseconds LookFrom{1000};
    static constexpr std::chrono::milliseconds LookEvery{250};
    // The watch's session's connect time-out, in seconds.
    static constexpr unsigned int ConnectSeconds = 3;
    // The pause after a failed try of the session, doubled after each failed one up to the last.
    static constexpr std::chrono::milliseconds FirstRetry{1000};
    static constexpr std::chrono::milliseconds LastRetry{30000};
    // How long a statement's return waits for the answer to an end sent to it.
    static constexpr std::chrono::milliseconds EndAnswerWait{1000};
    // Looks that had no answer for longer than this (a read or a ping the server holds, a
    // session being had again) leave a statement unwatched.
    static constexpr std::chrono::milliseconds AnswerWithin{2500};

private:
    // What the watch cannot end, said once each.
    enum Unseen : unsigned {
        NoSession = 1,     // its session was refused: no wait the typed text raised
        RowWaits = 2,      // no PROCESS: a row-lock wait the typed text raised
        OtherAccounts = 4, // a wait inside a routine of another account (SQL SECURITY DEFINER)
        SessionLost = 8,   // its session lost under a statement and not had again in time
    };
    // What a look found.
    struct Seen;

    void run();
    // One try of a session (with the lock released while it talks to the server).
    void tryOpen(std::unique_lock<std::mutex> &guard);
    // One look at the statement, its end sent when its wait has lasted too long.
    void look(std::unique_lock<std::mutex> &guard);
    Seen read(bool readsRowWaits) const;
    // The worker talks to the server on the session, with the lock let go: the watch's end shuts
    // the session down, so that a read under way returns at once. endTalk, under the lock, when
    // the talk is over.
    void beginTalk(std::unique_lock<std::mutex> &guard, st_mysql *session);
    void endTalk();
    void dropProbe(const QString &why);
    // Under the lock: what is known now that the watch cannot end and was not said.
    unsigned unsaid() const;
    // Under the lock: the operator's text of the causes, which are then said.
    QString say(unsigned causes);

    const ConnectionSettings settings;
    const unsigned long session;
    const bool mariaDb;
    const std::optional<int> rowWaitSeconds;
    const int lockWaitSeconds;

    // Everything below is the lock's; the worker holds it but while it talks to the server.
    std::mutex lock;
    std::condition_variable wake;
    bool quitting = false;
    unsigned said = 0;    // the Unseen told
    bool wanted = false;  // a statement is prepared or watched: the session is wanted
    bool tried = false;   // the first try of a session has ended
    bool everHad = false; // a session was had once (and may read with it)
    Privileges may;       // read with each session opened
    QString noSessionWhy; // why the last try failed, or the session was lost
    Clock::time_point nextTry{};
    std::chrono::milliseconds retryPause = FirstRetry;
    // The statement watched.
    bool watching = false;
    quint64 statement = 0; // counted, so that a look's finding reaches only its statement
    Clock::time_point began, due;
    Clock::time_point seenAt;   // the last look that read the statement, or its start
    Clock::time_point answered; // the last look answered, or when looks were due to begin
    bool ended = false;
    bool ending = false;     // an end is on its way, its answer awaited
    bool endMaybe = false;   // an end's answer was lost: it may have reached the statement
    bool endRefused = false; // this statement's end was refused: not sent again
    std::optional<Clock::time_point> lockSince; // a lock wait other than a row's, first found
    QByteArray rowWaitFound;                    // InnoDB's transaction and its wait's start
    Clock::time_point rowSince;                 // when that row-lock wait is taken to begin
    unsigned blind = 0;                         // the Unseen that left this statement unwatched
    bool checkProbe = false;                    // a new statement: the session looked at first
    st_mysql *probe = nullptr; // the watch's session: the worker's, closed when it ends
    int talkingOn = -1;        // a duplicate of the socket the worker reads from, or -1
    std::thread worker;        // started with the first statement
};

} // namespace htsys::db
