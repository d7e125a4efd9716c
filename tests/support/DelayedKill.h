// Kills a server session from a connection of its own after a delay, so that the session is cut
// while it runs a statement (as a restart or an administrator's KILL does), or, called off when
// destroyed first, so that a statement that would wait on the session for a day ends and the
// test fails instead of hanging. Joins when destroyed.
#pragma once

#include "Query.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>

namespace htsys::test {

class DelayedKill
{
public:
    enum When { Always, UnlessDestroyedFirst };
    DelayedKill(const QString &connectionString, const QString &sessionId, int delayMs,
                When when = Always)
        : callOffWhenDestroyed(when == UnlessDestroyedFirst)
        , worker([=, this] {
            for (int waited = 0; waited < delayMs && !calledOff; waited += 50)
                QThread::msleep(quint64(qMin(50, delayMs - waited)));
            if (calledOff)
                return;
            db::Connection killer(connectionString);
            db::Query q(&killer);
            q.setSql(QStringLiteral("KILL CONNECTION ") + sessionId);
            q.exec();
        })
    {}
    ~DelayedKill()
    {
        if (callOffWhenDestroyed)
            calledOff = true;
        worker.join();
    }
    DelayedKill(const DelayedKill &) = delete;
    DelayedKill &operator=(const DelayedKill &) = delete;

private:
    std::atomic<bool> calledOff{false};
    const bool callOffWhenDestroyed;
    std::thread worker;
};

// Runs the statements on the session, which holds what they took (locks, a transaction) until
// it goes; the server's id of the session.
inline QString holdOn(db::Connection &session, const QStringList &statements)
{
    db::Query q(&session);
    for (const QString &statement : statements) {
        q.setSql(statement);
        EXPECT_TRUE(q.exec()) << q.lastError().text.toStdString();
    }
    q.setSql(QStringLiteral("select connection_id()"));
    EXPECT_TRUE(q.open()) << q.lastError().text.toStdString();
    return q.value(0).toString();
}

} // namespace htsys::test
