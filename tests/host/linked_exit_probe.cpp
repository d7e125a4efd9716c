// A program linked directly against the module, not loaded by dlopen as the host does,
// that ends by exit() while its application object and the module are still alive (a host
// that quits without tearing down). The process must end cleanly: exit code 0, no crash.
//
// Given a connection string, what hangs ("reserve": the reservation of message ids ahead;
// "beat": the beat of a request being sent; "select": a screen's load in the background;
// "select-slow-end": the same load, whose thread is slow to end once it has left the module, as on
// a busy machine; "connect": a screen's load connecting to a server that takes the connection and
// never greets)
// and how the host ends ("exit": exit() with the application alive; "quit": the application object
// destroyed, then the end of main), it first holds a lock on the rows that thread writes next from
// a session of its own (or listens without greeting), waits until the thread's statement waits for
// it, says "ending" and ends. It exits 3 when the MySQL client library is ended while a thread of
// the module still runs in a statement; a thread left in a connect (which nothing can cut short)
// is said and let be, as the process ends meanwhile.
#include "AppPaths.h"
#include "DbSession.h"
#include "MessageIds.h"
#include "ModuleContext.h"
#include "Query.h"
#include "RequestRecords.h"
#include "Select.h"
#include "stores/MessageIdStore.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The names the module gives its own threads while they may use a session (or Qt gives them
// after the module's classes, before that).
QString moduleThreadRunning()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name.startsWith(QStringLiteral("htsys")))
                return name;
        }
    }
    return QString();
}

bool run(htsys::db::Connection &session, const QString &sql)
{
    htsys::db::Query q(&session);
    q.setSql(sql);
    if (q.exec())
        return true;
    std::fprintf(stderr, "linked exit probe: %s: %s\n", qPrintable(sql),
                 qPrintable(q.lastError().text));
    return false;
}

// Holds the row the reservation ahead writes a minute from now, then has the module take an
// id, which starts the reservation.
bool holdTheReservation(htsys::db::Connection &blocker)
{
    const QString code = QStringLiteral("P33010500999");
    const QString second = QDateTime::currentDateTime().addSecs(60).toString("yyyyMMddHHmmss");
    if (!run(blocker, htsys::db::MessageIdStore::tableDdl())
        || !run(blocker, QStringLiteral("start transaction"))
        || !run(blocker, QStringLiteral("insert into yb_msgid_counter values('%1','%2',1) on "
                                        "duplicate key update used=used+1")
                             .arg(code, second)))
        return false;
    return !htsys::NewMsgId(code).isEmpty();
}

// Records a request as being sent, whose beat then renews its row, and holds that row.
bool holdTheBeat(htsys::db::Connection &blocker)
{
    htsys::setRequestBeatInterval(std::chrono::milliseconds(200));
    // An item of its own: one recorded by an earlier run stays open.
    const nlohmann::ordered_json input = {{"probe", QDateTime::currentMSecsSinceEpoch()}};
    auto *record = new htsys::RequestRecord("3505", htsys::itemOfInput("3505", input));
    if (record->open(QStringLiteral("001"), QStringLiteral("M1"), input) != 0) {
        std::fprintf(stderr, "linked exit probe: the request was not recorded: %s\n",
                     qPrintable(record->failedText()));
        return false;
    }
    return run(blocker, QStringLiteral("start transaction"))
           && run(blocker, QStringLiteral("select id from yb_inflight_request for update"));
}

// Made on a load's thread as it starts, destroyed last as it ends: the thread outlives the
// module's part of it by half a second.
struct SlowEnd
{
    ~SlowEnd() { QThread::msleep(500); }
};

// Locks a row of a table of its own, then starts a screen's load that reads it for update.
bool holdTheLoad(htsys::db::Connection &blocker, htsys::db::Connection &mainConnection,
                 bool slowToEnd)
{
    if (!run(blocker, QStringLiteral("create table if not exists probe_load(id int primary key)"))
        || !run(blocker, QStringLiteral("insert ignore into probe_load values(1)"))
        || !run(blocker, QStringLiteral("start transaction"))
        || !run(blocker, QStringLiteral("select id from probe_load for update")))
        return false;
    auto *query = new htsys::db::Query(&mainConnection);
    query->setSql(QStringLiteral("select id from probe_load for update"));
    htsys::TSelect *load = htsys::TSelect::Create(query, nullptr);
    if (slowToEnd)
        QObject::connect(
            load, &QThread::started, load,
            [] {
                thread_local SlowEnd slowEnd;
                (void)slowEnd;
            },
            Qt::DirectConnection);
    load->start();
    return true;
}

bool leftInConnect = false;

// Listens on a loopback port and never greets, then starts a screen's load on a session to it.
// The socket the load's connect waits on; -1 when it could not listen.
int holdTheConnect()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::listen(listener, 4) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "linked exit probe: cannot listen\n");
        return -1;
    }
    auto *silent = new htsys::db::Connection(
        QStringLiteral("Provider Name=MySQL;Server=127.0.0.1;Port=%1;Database=x;User ID=u;"
                       "Password=p")
            .arg(ntohs(address.sin_port)));
    auto *query = new htsys::db::Query(silent);
    query->setSql(QStringLiteral("select 1"));
    htsys::TSelect::Create(query, nullptr)->start();
    return listener;
}

// Until the load's connection waits to be greeted (the kernel took it for the listener).
bool waitForAConnect(int listener)
{
    pollfd pending{listener, POLLIN, 0};
    if (::poll(&pending, 1, 20000) == 1)
        return true;
    std::fprintf(stderr, "linked exit probe: nothing connects\n");
    return false;
}

bool waitForALockWait(htsys::db::Connection &watcher)
{
    for (int i = 0; i < 200; ++i) {
        htsys::db::Query q(&watcher);
        q.setSql(QStringLiteral(
            "select count(*) from information_schema.innodb_trx where trx_state='LOCK WAIT'"));
        if (q.open() && q.value(0).toInt() > 0)
            return true;
        QThread::msleep(100);
    }
    std::fprintf(stderr, "linked exit probe: no statement waits for the lock\n");
    return false;
}

} // namespace

// Qt's MySQL driver ends the client library through this at the application's destruction.
extern "C" __attribute__((visibility("default"))) void mysql_server_end()
{
    const QString running = moduleThreadRunning();
    if (!running.isEmpty() && leftInConnect) {
        std::fprintf(stderr, "linked exit probe: %s is left in its connect\n", qPrintable(running));
    } else if (!running.isEmpty()) {
        std::fprintf(stderr, "linked exit probe: the client library ends while %s runs\n",
                     qPrintable(running));
        std::fflush(stderr);
        _exit(3);
    }
    if (auto *end = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "mysql_server_end")))
        end();
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir home;
    htsys::AppPaths::setBaseDir(home.path());
    auto *app = new QApplication(argc, argv); // destroyed only when the host quits

    htsys::ensureModuleLoaded();
    htsys::db::Query q(htsys::dbSession().SqliteConnection);
    q.setSql(QStringLiteral("select count(*) from ybrz.ybrz"));
    if (!q.open()) {
        std::fprintf(stderr, "linked exit probe: the local store did not open\n");
        return 1;
    }
    if (argc == 4) {
        const QString connection = QString::fromLocal8Bit(argv[1]);
        htsys::ModuleContext &c = htsys::ctx();
        auto *mainConnection = new htsys::db::Connection(connection);
        c.MainConnection = mainConnection;
        c.DbKind = htsys::GetDBKind(c.MainConnection->providerName());
        auto *blocker = new htsys::db::Connection(connection);
        if (std::strcmp(argv[2], "connect") == 0) {
            const int listener = holdTheConnect();
            if (listener < 0 || !waitForAConnect(listener))
                return 1;
            leftInConnect = true;
        } else {
            htsys::db::Connection watcher(connection);
            const bool held = std::strcmp(argv[2], "beat") == 0 ? holdTheBeat(*blocker)
                              : std::strncmp(argv[2], "select", 6) == 0
                                  ? holdTheLoad(*blocker, *mainConnection,
                                                std::strcmp(argv[2], "select-slow-end") == 0)
                                  : holdTheReservation(*blocker);
            if (!held || !waitForALockWait(watcher))
                return 1;
        }
        std::printf("linked exit probe: a statement of the module waits; ending\n");
        std::fflush(stdout);
        if (std::strcmp(argv[3], "quit") == 0) {
            delete app;
            // The module's detach forgot the connections; the host frees them.
            delete blocker;
            delete mainConnection;
            return 0;
        }
    } else {
        std::printf("linked exit probe: the module is loaded; exiting\n");
        std::fflush(stdout);
    }
    std::exit(0);
}
