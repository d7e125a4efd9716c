#include "LockWaitWatch.h"

#include <mysql.h>

#include <utility>

namespace htsys::db {

namespace {

// A session of the watch's own, as the console's is made (socket or host and port, user,
// password), with short time-outs: the statement's end may wait on a look under way.
MYSQL *openProbe(const ConnectionSettings &s)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        return nullptr;
    const unsigned int connectSeconds = 3, ioSeconds = 5;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &ioSeconds);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &ioSeconds);
    const bool socket = s.viaSocket();
    const QByteArray host = s.hostName().toUtf8(), path = s.server.toUtf8();
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8();
    if (!mysql_real_connect(m, socket ? nullptr : host.constData(), user.constData(),
                            password.constData(), nullptr, (unsigned int)qMax(0, s.port),
                            socket ? path.constData() : nullptr, 0)) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// The states of a statement waiting on a lock that lock_wait_timeout bounds (table, global
// read, backup and metadata locks; a flush of tables), and a named lock's (GET_LOCK).
bool waitsOnLock(const QByteArray &state)
{
    return (state.startsWith("Waiting for ") && state.endsWith(" lock"))
           || state == "Waiting for table flush" || state == "User lock";
}

} // namespace

LockWaitWatch::LockWaitWatch(const ConnectionSettings &settings, unsigned long session,
                             bool mariaDb, int rowWait, int lockWait)
    : settings(settings)
    , session(session)
    , mariaDb(mariaDb)
    , rowWaitSeconds(rowWait)
    , lockWaitSeconds(lockWait)
{}

LockWaitWatch::~LockWaitWatch()
{
    {
        std::lock_guard guard(lock);
        quitting = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    if (probe)
        mysql_close(probe);
}

void LockWaitWatch::begin()
{
    {
        std::lock_guard guard(lock);
        due = std::chrono::steady_clock::now() + LookFrom;
        waitingSince.reset();
        watching = true;
        ended = false;
        if (!worker.joinable())
            worker = std::thread([this] { run(); });
    }
    wake.notify_all();
}

bool LockWaitWatch::end()
{
    // Taken between looks: an end sent has reached the statement looked at, and none is sent
    // after this.
    std::lock_guard guard(lock);
    watching = false;
    if (probe) {
        mysql_close(probe);
        probe = nullptr;
    }
    return std::exchange(ended, false);
}

void LockWaitWatch::run()
{
    mysql_thread_init();
    std::unique_lock guard(lock);
    while (!quitting) {
        if (!watching || ended)
            wake.wait(guard);
        else if (std::chrono::steady_clock::now() < due)
            wake.wait_until(guard, due);
        else {
            look();
            due = std::chrono::steady_clock::now() + LookEvery;
        }
    }
    guard.unlock();
    mysql_thread_end();
}

void LockWaitWatch::look()
{
    if (!probe)
        probe = openProbe(settings);
    if (!probe)
        return; // tried again at the next look
    const QByteArray id = QByteArray::number(qulonglong(session));
    const QList<QByteArray> row = firstRowOf(
        probe, mariaDb ? "select state, query_id from information_schema.processlist "
                         "where id="
                             + id
                       : "select state from information_schema.processlist where id=" + id);
    if (row.isEmpty()) {
        if (mysql_errno(probe) != 0) {
            mysql_close(probe); // a lost probe is made anew at the next look
            probe = nullptr;
        }
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    bool tooLong = false;
    if (waitsOnLock(row.first())) {
        // Timed from the first look that found it waiting, which is never before the wait
        // began: a wait the server bounds itself is ended by the server first.
        if (!waitingSince)
            waitingSince = now;
        tooLong = now - *waitingSince > std::chrono::seconds(lockWaitSeconds + 1);
    } else {
        waitingSince.reset();
        // A row lock's wait as InnoDB times it (to the second), given a second more.
        if (rowWaitsSeen) {
            bool refused = false;
            const QList<QByteArray> waited
                = firstRowOf(probe,
                             "select timestampdiff(second, trx_wait_started, now()) from "
                             "information_schema.innodb_trx where trx_state='LOCK WAIT' and "
                             "trx_mysql_thread_id="
                                 + id,
                             &refused);
            const unsigned int code = refused ? mysql_errno(probe) : 0;
            rowWaitsSeen = code != 1044 && code != 1142 && code != 1227; // denied, not failed
            tooLong = !waited.isEmpty() && waited.first().toLongLong() >= rowWaitSeconds + 2;
        }
    }
    if (!tooLong)
        return;
    // MariaDB ends the very statement looked at, whatever the session runs by then.
    const QByteArray endIt
        = mariaDb && row.size() > 1 ? "kill query id " + row.at(1) : "kill query " + id;
    ended = mysql_real_query(probe, endIt.constData(), (unsigned long)endIt.size()) == 0;
}

} // namespace htsys::db
