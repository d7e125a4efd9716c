#include "LockWaitWatch.h"

#include <mysql.h>

#include <optional>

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
    const bool socket = s.server.startsWith(QLatin1Char('/'));
    const QByteArray host
        = socket || s.server.isEmpty() ? QByteArray("127.0.0.1") : s.server.toUtf8();
    const QByteArray path = socket ? s.server.toUtf8() : QByteArray();
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8();
    if (!mysql_real_connect(m, socket ? nullptr : host.constData(), user.constData(),
                            password.constData(), nullptr, (unsigned int)qMax(0, s.port),
                            socket ? path.constData() : nullptr, 0)) {
        mysql_close(m);
        return nullptr;
    }
    return m;
}

// The first row's columns of a query's result as texts; empty when it failed or had no row.
QList<QByteArray> firstRow(MYSQL *m, const QByteArray &query, bool *failed = nullptr)
{
    QList<QByteArray> out;
    const bool sent = mysql_real_query(m, query.constData(), (unsigned long)query.size()) == 0;
    MYSQL_RES *result = sent ? mysql_store_result(m) : nullptr;
    if (failed)
        *failed = !result;
    if (!result)
        return out;
    if (MYSQL_ROW row = mysql_fetch_row(result)) {
        for (unsigned int i = 0; i < mysql_num_fields(result); ++i)
            out << QByteArray(row[i] ? row[i] : "");
    }
    mysql_free_result(result);
    return out;
}

// The states of a statement waiting on a lock that lock_wait_timeout bounds (table, global
// read, backup and metadata locks; a flush of tables), and a named lock's (GET_LOCK).
bool waitsOnLock(const QByteArray &state)
{
    return (state.startsWith("Waiting for ") && state.endsWith(" lock"))
           || state == "Waiting for table flush" || state == "User lock";
}

} // namespace

LockWaitWatch::LockWaitWatch(const ConnectionSettings &settings)
    : settings(settings)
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
}

void LockWaitWatch::begin(unsigned long sessionId, bool maria, std::chrono::milliseconds waits)
{
    {
        std::lock_guard guard(lock);
        session = sessionId;
        mariaDb = maria;
        bound = waits;
        due = std::chrono::steady_clock::now() + LookFrom;
        watching = true;
        ended = false;
        ++round;
        if (!worker.joinable())
            worker = std::thread([this] { run(); });
    }
    wake.notify_all();
}

bool LockWaitWatch::end()
{
    bool wasEnded;
    {
        // Taken only between looks, or after an end was sent: none reaches a later statement.
        std::lock_guard guard(lock);
        watching = false;
        wasEnded = ended;
        ended = false;
    }
    wake.notify_all();
    return wasEnded;
}

void LockWaitWatch::run()
{
    mysql_thread_init();
    MYSQL *probe = nullptr;
    bool rowWaitsSeen = true; // the user may read InnoDB's transactions (PROCESS)
    quint64 seenRound = 0;    // the statement whose wait is timed
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    std::unique_lock guard(lock);
    while (!quitting) {
        if (!watching || ended) {
            if (probe) {
                guard.unlock();
                mysql_close(probe);
                probe = nullptr;
                guard.lock();
                continue;
            }
            wake.wait(guard);
            continue;
        }
        if (std::chrono::steady_clock::now() < due) {
            wake.wait_until(guard, due);
            continue;
        }
        const quint64 looked = round;
        const QByteArray id = QByteArray::number(qulonglong(session));
        const bool maria = mariaDb;
        const std::chrono::milliseconds waits = bound;
        if (seenRound != looked) {
            seenRound = looked;
            waitingSince.reset();
        }
        guard.unlock();
        QByteArray endIt;
        if (!probe)
            probe = openProbe(settings);
        if (probe) {
            const QList<QByteArray> row
                = firstRow(probe, maria ? "select state, query_id from information_schema."
                                          "processlist where id="
                                              + id
                                        : "select state from information_schema.processlist "
                                          "where id="
                                              + id);
            bool waiting = !row.isEmpty() && waitsOnLock(row.first());
            if (!waiting && !row.isEmpty() && rowWaitsSeen) {
                bool failed = false;
                waiting = !firstRow(probe,
                                    "select 1 from information_schema.innodb_trx where "
                                    "trx_state='LOCK WAIT' and trx_mysql_thread_id="
                                        + id,
                                    &failed)
                               .isEmpty();
                rowWaitsSeen = !failed;
            }
            // Timed from the first look that found it waiting, which is never before the wait
            // began: the server ends a wait within the bound itself first.
            const auto now = std::chrono::steady_clock::now();
            if (!waiting)
                waitingSince.reset();
            else if (!waitingSince)
                waitingSince = now;
            // MariaDB ends the very statement looked at, whatever the session runs by then.
            if (waiting && now - *waitingSince > waits)
                endIt = maria && row.size() > 1 ? "kill query id " + row.at(1) : "kill query " + id;
            if (row.isEmpty() && mysql_errno(probe) != 0) {
                mysql_close(probe); // a lost probe is made anew at the next look
                probe = nullptr;
            }
        }
        guard.lock();
        // Sent while the statement's end waits for it, so it reaches only the statement looked at.
        if (!endIt.isEmpty() && watching && round == looked && !quitting && probe
            && mysql_real_query(probe, endIt.constData(), (unsigned long)endIt.size()) == 0)
            ended = true;
        if (watching && !ended && !quitting)
            wake.wait_for(guard, LookEvery);
    }
    guard.unlock();
    if (probe)
        mysql_close(probe);
    mysql_thread_end();
}

} // namespace htsys::db
