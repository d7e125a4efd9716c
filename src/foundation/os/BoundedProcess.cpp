/*
 * Starts a helper program and collects its standard output under limits. On Unix the child sets
 * its address-space, CPU and core-file limits between fork and exec. Output is then gathered in
 * waits of at most 200 ms until the program ends, the deadline passes or the output bound is
 * exceeded; the last two kill it. A program that is not executable or does not start leaves the
 * result at NotStarted.
 */
#include "os/BoundedProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace htsys::os {

BoundedResult runBounded(const QString &program, const QStringList &args,
                         const ProcessLimits &limits)
{
    BoundedResult result;
    if (!QFileInfo(program).isExecutable())
        return result;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // Runs in the child between fork and exec: only async-signal-safe calls.
    const rlim_t memory = rlim_t(limits.memoryBytes);
    const rlim_t cpu = rlim_t(limits.cpuSeconds);
    process.setChildProcessModifier([memory, cpu] {
        const rlimit as{memory, memory};
        setrlimit(RLIMIT_AS, &as);
        const rlimit seconds{cpu, cpu};
        setrlimit(RLIMIT_CPU, &seconds);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
#endif
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted(qMin(limits.wallMs, 10000)))
        return result;
    const QDeadlineTimer deadline(limits.wallMs);
    const auto stop = [&process](BoundedExit why, BoundedResult &r) {
        process.kill();
        process.waitForFinished(2000);
        r.exit = why;
        r.exitCode = -1;
        return r;
    };
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return stop(BoundedExit::TimedOut, result);
        // The 200 ms cap lets the end of a silent program be noticed without waiting for output.
        process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        result.output += process.readAllStandardOutput();
        if (result.output.size() > limits.outputBytes)
            return stop(BoundedExit::OutputTooLarge, result);
    }
    // Output written just before exit is collected here.
    result.output += process.readAllStandardOutput();
    if (result.output.size() > limits.outputBytes)
        return stop(BoundedExit::OutputTooLarge, result);
    result.exit = BoundedExit::Finished;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

} // namespace htsys::os
