// Running a helper program whose input may make it misbehave (a damaged file read by an
// outside library): its memory and CPU time are limited, it is killed after a wall-clock
// time-out, and what it writes is read up to a bound.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace htsys::os {

struct ProcessLimits
{
    qint64 memoryBytes = 512ll << 20; // address space of the program
    int cpuSeconds = 20;
    int wallMs = 30000;
    qint64 outputBytes = 64ll << 20; // standard output kept; more stops the program
};

enum class BoundedExit {
    Finished,      // ended by itself; exitCode and output hold what it gave
    NotStarted,    // missing or not runnable
    TimedOut,      // still running after wallMs: killed
    OutputTooLarge // wrote more than outputBytes: killed
};

struct BoundedResult
{
    BoundedExit exit = BoundedExit::NotStarted;
    int exitCode = -1; // -1 when it crashed or was killed (a limit reached)
    QByteArray output; // standard output (standard error is dropped)
};

BoundedResult runBounded(const QString &program, const QStringList &args,
                         const ProcessLimits &limits = {});

} // namespace htsys::os
