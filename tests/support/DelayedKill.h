// Kills a server session from a connection of its own after a delay, so that the session is cut
// while it runs a statement (as a restart or an administrator's KILL does). Joins when destroyed.
#pragma once

#include "Query.h"

#include <QThread>

#include <thread>

namespace htsys::test {

class DelayedKill
{
public:
    DelayedKill(const QString &connectionString, const QString &sessionId, int delayMs)
        : worker([=] {
            QThread::msleep(delayMs);
            db::Connection killer(connectionString);
            db::Query q(&killer);
            q.setSql(QStringLiteral("KILL CONNECTION ") + sessionId);
            q.exec();
        })
    {}
    ~DelayedKill() { worker.join(); }
    DelayedKill(const DelayedKill &) = delete;
    DelayedKill &operator=(const DelayedKill &) = delete;

private:
    std::thread worker;
};

} // namespace htsys::test
