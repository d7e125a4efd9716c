#include "Select.h"

#include "ModuleContext.h"

namespace htsys {

TSelect *TSelect::Create(db::Query *query, ui::DataGrid *grid)
{
    return new TSelect(query, grid);
}

TSelect::TSelect(db::Query *query, ui::DataGrid *grid)
    : query(query)
    , grid(grid)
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
}

void TSelect::run()
{
    if (sql.isEmpty() || connectionString.isEmpty())
        return;
    QStringList names;
    QVector<QVector<QVariant>> rows;
    QVector<int> types;
    {
        // The screen's own connection stays with the user-interface thread.
        db::Connection connection(connectionString);
        db::Query reopened(&connection);
        reopened.setSql(sql);
        if (!reopened.open())
            return;
        names = reopened.fieldNames();
        rows = reopened.allRows();
        types = reopened.fieldTypeIds();
    }
    if (isInterruptionRequested())
        return;
    // This object lives on the user-interface thread: the call runs there, and is
    // dropped when the object has gone.
    QMetaObject::invokeMethod(
        this, [this, names, rows, types] { bind(names, rows, types); }, Qt::QueuedConnection);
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
