#include "Select.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "ModuleHooks.h"
#include "ThreadStop.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

namespace htsys {

namespace {

std::mutex loadsLock;

// The loads not yet deleted. Never destroyed (a load given up at exit may still end); their
// threads are stopped when it would have been.
std::set<TSelect *> &loads()
{
    static auto *set = new std::set<TSelect *>;
    static const db::StopAtExit stopAtExit(&TSelect::stopAll);
    return *set;
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &TSelect::stopAll), true);

} // namespace

TSelect *TSelect::Create(db::Query *query, ui::DataGrid *grid)
{
    return new TSelect(query, grid);
}

TSelect::TSelect(db::Query *query, ui::DataGrid *grid)
    : query(query)
    , grid(grid)
    , threadStop(std::make_shared<db::ThreadStop>())
{
    // Everything the thread needs is copied here, on the user-interface thread.
    if (query) {
        sql = query->sql();
        if (db::Connection *c = query->connection())
            connectionString = c->connectionString();
    }
    if (connectionString.isEmpty() && ctx().MainConnection)
        connectionString = ctx().MainConnection->connectionString();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    std::lock_guard guard(loadsLock);
    loads().insert(this);
}

TSelect::~TSelect()
{
    std::lock_guard guard(loadsLock);
    loads().erase(this);
}

void TSelect::stopAll()
{
    std::vector<std::pair<TSelect *, std::shared_ptr<db::ThreadStop>>> running;
    {
        std::lock_guard guard(loadsLock);
        for (TSelect *load : loads()) {
            load->threadStop->request(); // one not started yet connects to nothing
            if (load->isRunning())
                running.emplace_back(load, load->threadStop);
        }
    }
    // Loads are deleted on this thread only: the ones listed stay while they are waited for.
    const QDeadlineTimer until(qint64(db::ThreadStopBound.count()));
    for (const auto &[load, stop] : running)
        if (stop->stopWithin(std::chrono::milliseconds(until.remainingTime())))
            load->wait(QDeadlineTimer(std::max<qint64>(until.remainingTime(), 100)));
}

void TSelect::run()
{
    const db::ThreadStop::Scope scope(threadStop, "htsys-select");
    if (sql.isEmpty() || connectionString.isEmpty())
        return;
    QStringList names;
    QVector<QVector<QVariant>> rows;
    QVector<int> types;
    bool opened = false;
    QString failure;
    {
        // The screen's own connection stays with the user-interface thread.
        auto connection = std::make_unique<db::Connection>(connectionString);
        auto reopened = std::make_unique<db::Query>(connection.get());
        reopened->setSql(sql);
        opened = reopened->open();
        if (opened) {
            names = reopened->fieldNames();
            rows = reopened->allRows();
            types = reopened->fieldTypeIds();
        } else {
            failure = reopened->lastError().text;
        }
        // The connection closes on this thread; one given up at exit leaves it, as what frees
        // it may be gone.
        if (!threadStop->release([&] {
                reopened.reset();
                connection.reset();
            })) {
            (void)reopened.release();
            (void)connection.release();
        }
    }
    if (isInterruptionRequested() || threadStop->requested())
        return;
    if (!opened) {
        // The grid is left as it was; the operator is told why the list did not come.
        QMetaObject::invokeMethod(
            this, [this, failure] { fail(failure); }, Qt::QueuedConnection);
        return;
    }
    // This object lives on the user-interface thread: the call runs there, and is
    // dropped when the object has gone.
    QMetaObject::invokeMethod(
        this, [this, names, rows, types] { bind(names, rows, types); }, Qt::QueuedConnection);
}

void TSelect::fail(const QString &error)
{
    if (isInterruptionRequested() || !query || !grid)
        return;
    ShowApiMessageBox(error, QStringLiteral("错误"), MB_ICONERROR);
}

void TSelect::bind(const QStringList &fieldNames, const QVector<QVector<QVariant>> &rows,
                   const QVector<int> &fieldTypeIds)
{
    if (isInterruptionRequested() || !query || !grid)
        return;
    // The driver's field types go with the rows, so the grid aligns and exports as before.
    query->setRows(fieldNames, rows, fieldTypeIds);
    grid->setQuery(query);
    emit bound();
}

} // namespace htsys
