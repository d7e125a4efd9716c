#include "PlatformLog.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "ModuleHooks.h"
#include "os/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace htsys {

namespace {

const QString crlf = QStringLiteral("\r\n");

// The line of one kind, empty for a kind that writes nothing.
QString platformLogLine(const QString &kind, const QString &text, const QDateTime &moment)
{
    if (kind.isEmpty())
        return QString();
    const QTime t = moment.time();
    const char16_t digits[]
        = {char16_t(u'0' + t.hour() / 10),   char16_t(u'0' + t.hour() % 10),   u':',
           char16_t(u'0' + t.minute() / 10), char16_t(u'0' + t.minute() % 10), u':',
           char16_t(u'0' + t.second() / 10), char16_t(u'0' + t.second() % 10)};
    const QString time = QString::fromUtf16(digits, 8); // "HH:mm:ss"
    const QString bar39(39, QLatin1Char('=')), bar44(44, QLatin1Char('='));
    switch (kind.at(0).toUpper().unicode()) {
    case u'K':
        return bar39 + text + QStringLiteral("交易开始") + bar44;
    case u'G':
        return time + QStringLiteral("==> ") + text;
    case u'I':
        return time + QStringLiteral("==> 入参：") + crlf + text;
    case u'O':
        return time + QStringLiteral("==> 出参：") + text;
    case u'H':
        return time + QStringLiteral("==> 耗时：") + text;
    case u'E':
        return bar39 + text + QStringLiteral("交易结束") + bar44;
    default:
        return QString();
    }
}

// The day file stays open between exchanges: opening it costs more than the lines of a
// request. It is opened again for a new day, a moved base folder, or a file that was
// removed meanwhile.
struct DayFile
{
    std::mutex lock;
    std::unique_ptr<QFile> file;

    QDate day;
    QString base, path;

    QFile *open()
    {
        const QDate today = QDate::currentDate();
        const QString baseDir = AppPaths::baseDir();
        if (today != day || baseDir != base) {
            day = today;
            base = baseDir;
            path = platformLogPath(today);
        }
        if (file && file->fileName() == path && QFileInfo::exists(path))
            return file.get();
        file.reset();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!QFileInfo::exists(path) && !CreateEmptyFile(path))
            return nullptr;
        auto opened = std::make_unique<QFile>(path);
        if (!opened->open(QIODevice::WriteOnly | QIODevice::Append))
            return nullptr;
        file = std::move(opened);
        return file.get();
    }
};

DayFile &dayFile()
{
    static DayFile d;
    return d;
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &closePlatformLog), true);

} // namespace

QString platformLogPath(const QDate &day)
{
    return QDir(AppPaths::file(QStringLiteral("LOG")))
        .filePath(QStringLiteral("new_") + day.toString(QStringLiteral("yyMMdd"))
                  + QStringLiteral(".log"));
}

bool CreateEmptyFile(const QString &FileName)
{
    if (QFileInfo::exists(FileName) && !QFile::remove(FileName))
        return false;
    return os::ensurePrivateFile(FileName);
}

void PlatformLogBatch::add(const QString &Kind, const QString &Text, const QDateTime &Moment)
{
    const QString line = platformLogLine(Kind, Text, Moment);
    if (!line.isEmpty())
        text += line + crlf;
}

void PlatformLogBatch::flush()
{
    DayFile &d = dayFile();
    std::lock_guard guard(d.lock);
    QFile *f = d.open();
    if (f && !text.isEmpty()) {
        f->write(gbk::encode(text));
        f->flush(); // handed to the system before the request it describes is sent
    }
    text.clear();
}

void WritePlatformLog(const QString &Kind, const QString &Text, const QDateTime &Moment)
{
    PlatformLogBatch batch;
    batch.add(Kind, Text, Moment);
    batch.flush();
}

void closePlatformLog()
{
    DayFile &d = dayFile();
    std::lock_guard guard(d.lock);
    d.file.reset();
    d.day = QDate();
}

} // namespace htsys
