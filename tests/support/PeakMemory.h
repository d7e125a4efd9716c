// The growth of this process's peak resident memory over a stretch of a test: the peak is
// set back to the present size when made (Linux: /proc/self/clear_refs and VmHWM), so what a
// call held at its height is measured in-process, whatever ran before it.
#pragma once

#include <QFile>
#include <QtGlobal>

namespace htsys::test {

// The address sanitizer's build keeps freed memory in quarantine and pads every block:
// bounds are that much wider there.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 SanitizerFactor = 4;
#else
constexpr qint64 SanitizerFactor = 1;
#endif

class PeakMemory
{
public:
    PeakMemory()
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        start = status("VmRSS:");
    }
    // Bytes by which the peak rose above the size at the start.
    qint64 growth() const { return qMax<qint64>(0, status("VmHWM:") - start); }

    static constexpr qint64 MB(qint64 n) { return n * 1024 * 1024; }

private:
    static qint64 status(const char *key)
    {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong() * 1024;
        return 0;
    }
    qint64 start = 0;
};

} // namespace htsys::test
