#include "LockWaitWatch.h"

#include <mysql.h>

#include <QStringList>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace htsys::db {

namespace {

// A session of the watch's own, as the console's is made (socket or host and port, user,
// password), with short time-outs: the statement's end may wait on an end being sent. InnoDB
// shows when a row-lock wait began in the server's own zone (its system time), so the session
// reads the time in that zone too, whatever the server's time_zone makes of it. Null with the
// server's error and its code when the session cannot be had.
MYSQL *openProbe(const ConnectionSettings &s, QString *error, unsigned int *code)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m) {
        *error = QStringLiteral("out of memory");
        *code = 0;
        return nullptr;
    }
    const unsigned int connectSeconds = LockWaitWatch::ConnectSeconds, ioSeconds = 5;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &ioSeconds);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &ioSeconds);
    mysql_options(m, MYSQL_INIT_COMMAND, "set session time_zone='SYSTEM'");
    const bool socket = s.viaSocket();
    const QByteArray host = s.hostName().toUtf8(), path = s.server.toUtf8();
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8();
    if (!mysql_real_connect(m, socket ? nullptr : host.constData(), user.constData(),
                            password.constData(), nullptr, (unsigned int)qMax(0, s.port),
                            socket ? path.constData() : nullptr, 0)) {
        *error = QString::fromUtf8(mysql_error(m));
        *code = mysql_errno(m);
        mysql_close(m);
        return nullptr;
    }
    return m;
}

bool denied(unsigned int code)
{
    return code == 1044 || code == 1142 || code == 1227;
}

// The first row of a query, or false when it failed (a refusal, or a session lost while its rows
// came); a query that found nothing gives an empty row.
bool readRow(MYSQL *m, QByteArrayView query, QList<QByteArray> &row)
{
    bool refused = false;
    row = firstRowOf(m, query, &refused);
    return !refused && mysql_errno(m) == 0;
}

// What the user may do: read InnoDB's transactions and see every account's sessions (PROCESS,
// tried, so that a role's grant counts), and end another account's statement (SUPER or
// CONNECTION ADMIN, its own or an enabled role's, which SHOW GRANTS lists alike). False, with the
// server's error, when a read failed for another reason than a denial: nothing is known then.
bool readPrivileges(MYSQL *m, LockWaitWatch::Privileges &may, QString *error, unsigned int *code)
{
    QList<QByteArray> row;
    const bool reads = readRow(m, "select count(*) from information_schema.innodb_trx", row);
    if (!reads && !denied(mysql_errno(m))) {
        *error = QString::fromUtf8(mysql_error(m));
        *code = mysql_errno(m);
        return false;
    }
    MYSQL_RES *grants
        = mysql_real_query(m, "show grants", 11) == 0 ? mysql_store_result(m) : nullptr;
    if (!grants) {
        *error = QString::fromUtf8(mysql_error(m));
        *code = mysql_errno(m);
        return false;
    }
    bool ends = false;
    while (MYSQL_ROW line = mysql_fetch_row(grants))
        ends = ends || (line[0] && grantEndsOthers(line[0]));
    mysql_free_result(grants);
    may.readsWaits = reads;
    may.endsOthers = ends;
    return true;
}

// The resources of a user's limits (error 1226 names the one used up), in the operator's words.
QString limitName(const QString &error)
{
    static const std::pair<const char *, const char *> limits[] = {
        {"max_user_connections", "会话数"},
        {"max_connections_per_hour", "每小时的连接数"},
        {"max_queries_per_hour", "每小时的语句数"},
        {"max_updates_per_hour", "每小时的更新数"},
    };
    for (const auto &[name, words] : limits)
        if (error.contains(QLatin1Char('\'') + QLatin1String(name) + QLatin1Char('\'')))
            return QString::fromUtf8(words) + QLatin1String(name);
    return QStringLiteral("资源");
}

// Why the watch's session was refused, by the server's code.
QString refusalReason(unsigned int code, const QString &error)
{
    if (code == 1226)
        return QStringLiteral("数据库用户的%1已到上限：%2").arg(limitName(error), error);
    if (code == 1040)
        return QStringLiteral("数据库的会话数已满max_connections，该用户没有SUPER或CONNECTION "
                              "ADMIN权限可多占一个：%1")
            .arg(error);
    return QStringLiteral("数据库答复：%1").arg(error);
}

// The waits the watch cannot end without a session, and what such a wait then does.
QString raisedWaits()
{
    return QStringLiteral("语句自己放宽了的锁等待（SET STATEMENT lock_wait_timeout=… 或 "
                          "innodb_lock_wait_timeout=… FOR、会话的SET、存储过程或复合语句中的SET），"
                          "以及函数、视图、触发器中命名锁（GET_LOCK）的等待，超过时限都无法结束。");
}
QString waitsThen()
{
    return QStringLiteral(
        "这样的语句会一直等到另一个会话放开锁、或到它所设的时限，其间界面不能操作。");
}

} // namespace

bool waitsOnLock(QByteArrayView state)
{
    return (state.startsWith("Waiting for ") && state.endsWith(" lock"))
           || state == "Waiting for table flush" || state == "User lock";
}

bool grantEndsOthers(QByteArrayView grant)
{
    // "GRANT A, B ON *.* TO ...": the privileges between GRANT and the global ON.
    const QByteArray line = grant.toByteArray();
    const qsizetype on = line.indexOf(" ON *.* TO ");
    if (!line.startsWith("GRANT ") || on < 0)
        return false;
    for (QByteArray privilege : line.mid(6, on - 6).split(',')) {
        privilege = privilege.trimmed().toUpper();
        if (privilege == "ALL PRIVILEGES" || privilege == "ALL" || privilege == "SUPER"
            || privilege == "CONNECTION ADMIN" || privilege == "CONNECTION_ADMIN")
            return true;
    }
    return false;
}

struct LockWaitWatch::Seen
{
    bool failed = false;     // the session failed under the look
    QString error;           // its error
    bool listed = false;     // the server lists the session to this user
    QByteArray state;        // what it lists the session doing
    QByteArray queryId;      // of its statement (MariaDB)
    bool rowsDenied = false; // InnoDB's waits refused (PROCESS taken away)
    QByteArray rowWait;      // InnoDB's transaction in LOCK WAIT and the wait's start, or empty
    qint64 rowWaited = 0;    // how long InnoDB says it has waited, in seconds
};

LockWaitWatch::LockWaitWatch(const ConnectionSettings &settings, unsigned long session,
                             bool mariaDb, std::optional<int> rowWait, int lockWait)
    : settings(settings)
    , session(session)
    , mariaDb(mariaDb)
    , rowWaitSeconds(rowWait)
    , lockWaitSeconds(lockWait)
{}

LockWaitWatch::~LockWaitWatch()
{
    {
        // A read under way returns at once, as on a lost session: the end waits at most for a
        // connect under way (its time-out).
        std::lock_guard guard(lock);
        quitting = true;
        if (talkingOn >= 0)
            ::shutdown(talkingOn, SHUT_RDWR);
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

QString LockWaitWatch::prepare()
{
    std::unique_lock guard(lock);
    wanted = true;
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
    else
        wake.notify_all();
    // The first statement waits for the first try, so that what it finds is said before it.
    if (!tried)
        wake.wait_for(guard, std::chrono::seconds(ConnectSeconds) + std::chrono::milliseconds(500),
                      [this] { return tried; });
    return say(unsaid());
}

void LockWaitWatch::begin()
{
    {
        std::lock_guard guard(lock);
        ++statement;
        began = seenAt = Clock::now();
        answered = due = began + LookFrom;
        lockSince.reset();
        rowWaitFound.clear();
        blind = 0;
        endRefused = false;
        ended = false;
        endMaybe = false;
        watching = true;
        wanted = true;
        checkProbe = true;
    }
    wake.notify_all();
}

bool LockWaitWatch::end(QString *unwatched)
{
    std::unique_lock guard(lock);
    watching = false;
    wanted = false;
    // An end on its way is given a moment for its answer, then its session is shut down (had
    // again for the next statement) and the end taken as made where the statement's own error
    // says so. None is sent after this.
    if (ending && !wake.wait_for(guard, EndAnswerWait, [this] { return !ending; })) {
        ::shutdown(talkingOn, SHUT_RDWR);
        endMaybe = true;
        wake.wait(guard, [this] { return !ending; });
    }
    ended = ended || std::exchange(endMaybe, false);
    // A wait could have gone past its bound unseen only in a statement that ran past the least
    // and was not ended.
    const int least = rowWaitSeconds ? std::min(*rowWaitSeconds, lockWaitSeconds) : lockWaitSeconds;
    const auto now = Clock::now();
    const bool pastBound = now - began > std::chrono::seconds(least + 1);
    // Looks without an answer for a while: that stretch went unwatched, though the session was
    // not (yet) found lost.
    if (pastBound && !ended && everHad && now - answered > AnswerWithin) {
        if (probe)
            noSessionWhy = QStringLiteral("它的会话没有及时答复");
        blind |= SessionLost;
    }
    *unwatched = say(unsaid() | (pastBound && !ended ? blind : 0u));
    return std::exchange(ended, false);
}

unsigned LockWaitWatch::unsaid() const
{
    unsigned causes = 0;
    if (tried && !everHad)
        causes |= NoSession;
    if (everHad && rowWaitSeconds && !may.readsWaits)
        causes |= RowWaits;
    if (everHad && !(may.readsWaits && may.endsOthers))
        causes |= OtherAccounts;
    return causes & ~said;
}

QString LockWaitWatch::say(unsigned causes)
{
    causes &= ~said;
    said |= causes;
    QStringList unseen;
    if (causes & NoSession)
        unseen << QStringLiteral("“查询二”的锁等待监视无法为语句建立它自己的会话（%1）。这时，")
                          .arg(noSessionWhy)
                      + raisedWaits() + waitsThen();
    if (causes & SessionLost)
        unseen << QStringLiteral("本次语句执行期间，“查询二”的锁等待监视失去了它自己的会话，未能"
                                 "及时重新建立（%1）。这期间，")
                          .arg(noSessionWhy)
                      + raisedWaits() + waitsThen();
    if (causes & RowWaits)
        unseen << QStringLiteral("数据库用户没有PROCESS权限，“查询二”的锁等待监视读不到行锁的"
                                 "等待：语句自己放宽了的行锁等待（innodb_lock_wait_timeout）超过"
                                 "时限无法结束。")
                      + waitsThen();
    if (causes & OtherAccounts)
        unseen << QStringLiteral("另一个账户定义的（SQL SECURITY DEFINER）函数、存储过程或触发器"
                                 "执行期间，数据库把本会话列在定义者名下；数据库用户没有%1权限，"
                                 "“查询二”的锁等待监视%2其中的等待：其中命名锁（GET_LOCK）的"
                                 "等待、放宽了的锁等待超过时限都无法结束。")
                          .arg(may.readsWaits ? QStringLiteral("SUPER或CONNECTION ADMIN")
                                              : QStringLiteral("PROCESS"),
                               may.readsWaits ? QStringLiteral("不能结束")
                                              : QStringLiteral("看不到"))
                      + waitsThen();
    if (unseen.isEmpty())
        return {};
    return unseen.join(QStringLiteral("\n\n"))
           + QStringLiteral("\n\n本会话中这些情况只提示这一次；其他等待仍在时限后结束。");
}

void LockWaitWatch::run()
{
    mysql_thread_init();
    std::unique_lock guard(lock);
    while (!quitting) {
        if (checkProbe) {
            checkProbe = false;
            if (probe) {
                // A ping where the socket has something to read: with the lock let go.
                beginTalk(guard, probe);
                const bool gone = sessionGone(probe);
                guard.lock();
                endTalk();
                if (gone)
                    dropProbe(QStringLiteral("会话已被数据库结束"));
                continue;
            }
        }
        const auto now = Clock::now();
        const bool looking = watching && !ended;
        if (wanted && !probe && now >= nextTry)
            tryOpen(guard);
        else if (looking && now >= due)
            look(guard);
        else if (wanted && !probe)
            wake.wait_until(guard, looking ? std::min(due, nextTry) : nextTry);
        else if (looking)
            wake.wait_until(guard, due);
        else
            wake.wait(guard);
    }
    guard.unlock();
    if (probe)
        mysql_close(probe);
    probe = nullptr;
    mysql_thread_end();
}

void LockWaitWatch::tryOpen(std::unique_lock<std::mutex> &guard)
{
    guard.unlock();
    QString error;
    unsigned int code = 0;
    Privileges found;
    MYSQL *opened = openProbe(settings, &error, &code);
    if (opened)
        beginTalk(guard, opened);
    // A failed read is no fact about the user: the session goes, and the next try reads again.
    if (opened && !readPrivileges(opened, found, &error, &code)) {
        mysql_close(opened);
        opened = nullptr;
    }
    guard.lock();
    endTalk();
    const auto at = Clock::now();
    tried = true;
    if (opened) {
        probe = opened;
        everHad = true;
        may = found;
        nextTry = at + FirstRetry; // a session lost at once is not tried again at once
        retryPause = FirstRetry;
    } else {
        noSessionWhy = refusalReason(code, error);
        nextTry = at + retryPause;
        retryPause = std::min(retryPause * 2, LastRetry);
    }
    wake.notify_all();
}

void LockWaitWatch::beginTalk(std::unique_lock<std::mutex> &guard, st_mysql *session)
{
    if (!guard.owns_lock())
        guard.lock();
    // A duplicate of the session's socket, so that shutting it down never reaches a descriptor
    // the client library closed and the system handed to another file.
    const int socket = int(mysql_get_socket(session));
    if (quitting)
        ::shutdown(socket, SHUT_RDWR);
    else
        talkingOn = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    guard.unlock();
}

void LockWaitWatch::endTalk()
{
    if (talkingOn >= 0)
        ::close(talkingOn);
    talkingOn = -1;
}

void LockWaitWatch::dropProbe(const QString &why)
{
    mysql_close(probe);
    probe = nullptr;
    noSessionWhy = why;
}

LockWaitWatch::Seen LockWaitWatch::read(bool readsRowWaits) const
{
    Seen seen;
    const QByteArray id = QByteArray::number(qulonglong(session));
    const QByteArray query
        = mariaDb ? "select state, query_id from information_schema.processlist where id=" + id
                  : "select state from information_schema.processlist where id=" + id;
    QList<QByteArray> row;
    if (!readRow(probe, query, row)) {
        seen.failed = true;
        seen.error = QString::fromUtf8(mysql_error(probe));
        return seen;
    }
    if (row.isEmpty())
        return seen; // not listed to this user (another account's routine runs), or ended
    seen.listed = true;
    seen.state = row.value(0);
    seen.queryId = row.value(1);
    if (waitsOnLock(seen.state) || !rowWaitSeconds || !readsRowWaits)
        return seen;
    // A row lock's wait: the server lists the statement as at work, InnoDB has it in LOCK WAIT.
    if (!readRow(probe,
                 "select concat(trx_id,'@',trx_wait_started), timestampdiff(second, "
                 "trx_wait_started, now()) from information_schema.innodb_trx where "
                 "trx_state='LOCK WAIT' and trx_mysql_thread_id="
                     + id,
                 row)) {
        seen.rowsDenied = denied(mysql_errno(probe));
        seen.failed = !seen.rowsDenied;
        seen.error = QString::fromUtf8(mysql_error(probe));
        return seen;
    }
    seen.rowWait = row.value(0);
    seen.rowWaited = row.value(1).toLongLong();
    return seen;
}

void LockWaitWatch::look(std::unique_lock<std::mutex> &guard)
{
    const auto at = Clock::now();
    due = at + LookEvery;
    if (!probe) {
        // Unwatched until a session is had again; said when the statement returns, where it ran
        // past the bound (a session never had was said before it).
        if (everHad)
            blind |= SessionLost;
        return;
    }
    const quint64 looked = statement;
    const bool readsRowWaits = may.readsWaits;
    beginTalk(guard, probe);
    const Seen seen = read(readsRowWaits);
    guard.lock();
    endTalk();
    if (seen.failed) {
        // Had again at once where the pause allows, else at the next look.
        dropProbe(refusalReason(0, seen.error));
        return;
    }
    if (statement == looked)
        answered = Clock::now();
    if (seen.rowsDenied)
        may.readsWaits = false;
    if (!watching || ended || statement != looked || !seen.listed)
        return;
    const auto lastSeen = std::exchange(seenAt, at);
    bool tooLong = false;
    if (waitsOnLock(seen.state)) {
        // Timed from the first look that found it waiting, which is never before the wait
        // began: a wait the server bounds itself is ended by the server first.
        rowWaitFound.clear();
        if (!lockSince)
            lockSince = at;
        tooLong = at - *lockSince > std::chrono::seconds(lockWaitSeconds + 1);
    } else {
        lockSince.reset();
        if (seen.rowWait.isEmpty()) {
            rowWaitFound.clear();
        } else {
            if (seen.rowWait != rowWaitFound) {
                // A wait first found: credited what InnoDB says it waited (in the server's
                // clock, to the second), but never more than since the look before, which did
                // not find it; a clock turned either way moves neither end.
                rowWaitFound = seen.rowWait;
                const auto credit = std::clamp<Clock::duration>(
                    std::chrono::seconds(seen.rowWaited), Clock::duration::zero(), at - lastSeen);
                rowSince = at - credit;
            }
            tooLong = at - rowSince >= std::chrono::seconds(*rowWaitSeconds + 2);
        }
    }
    if (!tooLong || endRefused)
        return;
    // MariaDB ends the very statement looked at, whatever the session runs by then.
    const QByteArray endIt = mariaDb && !seen.queryId.isEmpty()
                                 ? "kill query id " + seen.queryId
                                 : "kill query " + QByteArray::number(qulonglong(session));
    // Sent with the lock let go; the statement's return waits for its answer (end()).
    ending = true;
    beginTalk(guard, probe);
    const bool sent = mysql_real_query(probe, endIt.constData(), (unsigned long)endIt.size()) == 0;
    const unsigned int code = sent ? 0 : mysql_errno(probe);
    const QString error = sent ? QString() : QString::fromUtf8(mysql_error(probe));
    guard.lock();
    endTalk();
    ending = false;
    wake.notify_all();
    if (sent) {
        ended = true;
        return;
    }
    if (code == 1095 || code == 1979) {
        // Another account's statement (a routine of its) is not this user's to end: not asked
        // again, and said when the statement returns.
        endRefused = true;
        may.endsOthers = false;
    } else if (code != 1094 && code != 1957) { // the session or the statement ended meanwhile
        // Lost on the way back (2013), the end may have reached the server: the statement's
        // own error tells.
        endMaybe = endMaybe || code == 2013;
        dropProbe(refusalReason(code, error));
    }
}

} // namespace htsys::db
