// TSelect: reopens a query on a background thread, on a database connection of
// its own, and shows the rows in a grid when the open has finished.
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QPointer>
#include <QThread>

#include <memory>

namespace htsys {

namespace db {
class ThreadStop;
}

class TSelect : public QThread
{
    Q_OBJECT
public:
    // A suspended thread for the query's SQL as it stands now; start() resumes it.
    // The thread deletes itself when finished. The query and the grid may be
    // destroyed meanwhile: the rows are then dropped.
    static TSelect *Create(db::Query *query, ui::DataGrid *grid);
    ~TSelect() override;

    // Asks the thread to bind nothing (the screen is going away); the statement
    // already running is left to finish on its own connection.
    void stop() { requestInterruption(); }

    // Stops every load under way within db::ThreadStopBound, cutting its statement short, and
    // keeps the ones not started from connecting (the module's unload and the process's exit,
    // before the MySQL client library ends).
    static void stopAll();

signals:
    // The grid shows the reopened rows (emitted on the user-interface thread).
    void bound();

protected:
    // Execute: opens the statement and hands the rows to the user-interface thread.
    void run() override;

private:
    TSelect(db::Query *query, ui::DataGrid *grid);
    // Shows why the statement could not be opened, unless the screen has gone meanwhile.
    void fail(const QString &error);
    void bind(const QStringList &fieldNames, const QVector<QVector<QVariant>> &rows,
              const QVector<int> &fieldTypeIds);

    QPointer<db::Query> query;
    QPointer<ui::DataGrid> grid;
    QString sql;
    QString connectionString;
    const std::shared_ptr<db::ThreadStop> threadStop;
};

} // namespace htsys
