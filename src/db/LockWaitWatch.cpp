#include "LockWaitWatch.h"

#include <mysql.h>

#include <QStringList>

#include <utility>

namespace htsys::db {

namespace {

// A session of the watch's own, as the console's is made (socket or host and port, user,
// password), with short time-outs: the statement's end may wait on a look under way. InnoDB shows
// when a row-lock wait began in the server's own zone (its system time), so the session reads
// the time in that zone too, whatever the server's time_zone makes of it. Null with the server's
// error and its code when the session cannot be had.
MYSQL *openProbe(const ConnectionSettings &s, QString *error, unsigned int *code)
{
    MYSQL *m = mysql_init(nullptr);
    if (!m) {
        *error = QStringLiteral("out of memory");
        *code = 0;
        return nullptr;
    }
    const unsigned int connectSeconds = 3, ioSeconds = 5;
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

// What the user may do: read InnoDB's transactions (PROCESS, tried, so that a role's grant
// counts), see every account's sessions (PROCESS), and end another account's statement (SUPER or
// CONNECTION ADMIN, its own or an enabled role's; unknown counts as not). A server without InnoDB
// has no row-lock wait to read.
void readPrivileges(MYSQL *m, bool mariaDb, LockWaitWatch::Privileges &may)
{
    bool refused = false;
    firstRowOf(m, "select count(*) from information_schema.innodb_trx", &refused);
    const unsigned int code = refused ? mysql_errno(m) : 0;
    const bool denied = code == 1044 || code == 1142 || code == 1227;
    const QByteArray roles = mariaDb ? " or grantee in (select concat('''',role_name,'''') from "
                                       "information_schema.enabled_roles)"
                                     : "";
    const QList<QByteArray> row = firstRowOf(
        m, "select sum(privilege_type='PROCESS'), sum(privilege_type in ('SUPER',"
           "'CONNECTION ADMIN','CONNECTION_ADMIN')) from information_schema.user_privileges "
           "where grantee=concat('''',left(current_user(),char_length(current_user())-"
           "char_length(substring_index(current_user(),'@',-1))-1),'''@''',"
           "substring_index(current_user(),'@',-1),'''')"
               + roles);
    may.rowWaitsExist = !refused || denied;
    may.readsRowWaits = !refused;
    may.seesOthers = !refused || (!denied && row.value(0).toLongLong() > 0);
    may.endsOthers = row.value(1).toLongLong() > 0;
}

// Why the watch's session was refused, by the server's code.
QString refusalReason(unsigned int code, const QString &error)
{
    if (code == 1226)
        return QStringLiteral("数据库用户的会话数已到上限max_user_connections：%1").arg(error);
    if (code == 1040)
        return QStringLiteral("数据库的会话数已满max_connections，该用户没有SUPER或CONNECTION "
                              "ADMIN权限可多占一个：%1")
            .arg(error);
    return QStringLiteral("数据库答复：%1").arg(error);
}

// What such a wait then does, for the operator.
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

QString LockWaitWatch::prepare()
{
    // The worker is idle between statements: the session is made outside the lock, and handed
    // over under it.
    QString error;
    unsigned int code = 0;
    MYSQL *opened = openProbe(settings, &error, &code);
    if (opened && !privilegesRead) {
        readPrivileges(opened, mariaDb, may);
        privilegesRead = true;
    }
    {
        std::lock_guard guard(lock);
        if (probe)
            mysql_close(probe);
        probe = opened;
    }
    QStringList unseen;
    if (!opened && !(said & NoSession)) {
        said |= NoSession;
        unseen << QStringLiteral("“查询二”的锁等待监视无法为语句建立它自己的会话（%1）。这时，"
                                 "语句自己放宽了的锁等待（SET STATEMENT lock_wait_timeout=… 或 "
                                 "innodb_lock_wait_timeout=… FOR、会话的SET、存储过程或复合语句"
                                 "中的SET），以及函数、视图、触发器中命名锁（GET_LOCK）的等待，"
                                 "超过时限都无法结束。")
                          .arg(refusalReason(code, error))
                      + waitsThen();
    }
    if (opened && may.rowWaitsExist && !may.readsRowWaits && !(said & RowWaits)) {
        said |= RowWaits;
        unseen << QStringLiteral("数据库用户没有PROCESS权限，“查询二”的锁等待监视读不到行锁的"
                                 "等待：语句自己放宽了的行锁等待（innodb_lock_wait_timeout）超过"
                                 "时限无法结束。")
                      + waitsThen();
    }
    if (opened && !(may.seesOthers && may.endsOthers) && !(said & OtherAccounts)) {
        said |= OtherAccounts;
        unseen << QStringLiteral("另一个账户定义的（SQL SECURITY DEFINER）函数、存储过程或触发器"
                                 "执行期间，数据库把本会话列在定义者名下；数据库用户没有%1权限，"
                                 "“查询二”的锁等待监视%2其中的等待：其中命名锁（GET_LOCK）的"
                                 "等待、放宽了的锁等待超过时限都无法结束。")
                          .arg(may.seesOthers ? QStringLiteral("SUPER或CONNECTION ADMIN")
                                              : QStringLiteral("PROCESS"),
                               may.seesOthers ? QStringLiteral("不能结束")
                                              : QStringLiteral("看不到"))
                      + waitsThen();
    }
    if (unseen.isEmpty())
        return {};
    return unseen.join(QStringLiteral("\n\n"))
           + QStringLiteral("\n\n本会话中这些情况只提示这一次；其他等待仍在时限后结束。");
}

void LockWaitWatch::begin()
{
    {
        std::lock_guard guard(lock);
        due = std::chrono::steady_clock::now() + LookFrom;
        waitingSince.reset();
        rowWaitsSeen = may.readsRowWaits;
        reopened = false;
        endRefused = false;
        watching = true;
        ended = false;
        if (!worker.joinable() && probe)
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
        if (!watching || ended || !probe)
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
    const QByteArray id = QByteArray::number(qulonglong(session));
    const QByteArray query
        = mariaDb ? "select state, query_id from information_schema.processlist where id=" + id
                  : "select state from information_schema.processlist where id=" + id;
    QList<QByteArray> row = firstRowOf(probe, query);
    if (row.isEmpty() && mysql_errno(probe) != 0) {
        // A session lost under the statement is opened again once, not at every look: refused,
        // the rest of the statement goes unwatched, and the next statement tries its own before
        // it is sent (and says so when that is refused).
        mysql_close(probe);
        probe = nullptr;
        if (reopened)
            return;
        reopened = true;
        QString error;
        unsigned int code = 0;
        probe = openProbe(settings, &error, &code);
        if (!probe)
            return;
        row = firstRowOf(probe, query);
    }
    if (row.isEmpty())
        return; // not listed to this user (another account's routine runs), or ended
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
        // A row lock's wait as InnoDB times it (to the second, both in the server's zone),
        // given a second more.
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
    if (!tooLong || endRefused)
        return;
    // MariaDB ends the very statement looked at, whatever the session runs by then.
    const QByteArray endIt
        = mariaDb && row.size() > 1 ? "kill query id " + row.at(1) : "kill query " + id;
    ended = mysql_real_query(probe, endIt.constData(), (unsigned long)endIt.size()) == 0;
    // Another account's statement (a routine of its) is not this user's to end: not asked again.
    const unsigned int code = ended ? 0 : mysql_errno(probe);
    endRefused = code == 1095 || code == 1979;
}

} // namespace htsys::db
