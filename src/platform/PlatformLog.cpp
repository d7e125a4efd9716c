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

// Text as the log's GBK: ASCII runs are their own bytes, only the runs beyond ASCII go
// through the codec (a request in the escaped form has none).
void appendGbk(QByteArray &out, QStringView text)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t *run = p;
        while (p < end && *p < 0x80)
            ++p;
        if (p > run) {
            const qsizetype at = out.size();
            out.resize(at + (p - run));
            char *o = out.data() + at;
            for (const char16_t *c = run; c < p; ++c)
                *o++ = char(*c);
        }
        run = p;
        while (p < end && *p >= 0x80)
            ++p;
        if (p > run)
            out += gbk::encode(QString(reinterpret_cast<const QChar *>(run), p - run));
    }
}

// The fixed parts of the lines, in GBK.
struct LineParts
{
    QByteArray bar39 = QByteArray(39, '='), bar44 = QByteArray(44, '=');
    QByteArray started = gbk::encode(QStringLiteral("交易开始")),
               ended = gbk::encode(QStringLiteral("交易结束")), general = QByteArrayLiteral("==> "),
               request = gbk::encode(QStringLiteral("==> 入参：\r\n")),
               reply = gbk::encode(QStringLiteral("==> 出参：")),
               elapsed = gbk::encode(QStringLiteral("==> 耗时："));
};

const LineParts &lineParts()
{
    static const LineParts parts;
    return parts;
}

// Appends the line of one kind with its text written by text(out); nothing for a kind that
// writes nothing.
template<typename Text>
void appendLine(QByteArray &out, const QString &kind, const QDateTime &moment, Text text)
{
    if (kind.isEmpty())
        return;
    const LineParts &parts = lineParts();
    const char16_t letter = QChar(kind.at(0)).toUpper().unicode();
    auto time = [&] {
        const QTime t = moment.time();
        const char digits[] = {char('0' + t.hour() / 10),   char('0' + t.hour() % 10),   ':',
                               char('0' + t.minute() / 10), char('0' + t.minute() % 10), ':',
                               char('0' + t.second() / 10), char('0' + t.second() % 10)};
        out.append(digits, sizeof digits); // "HH:mm:ss"
    };
    switch (letter) {
    case u'K':
    case u'E':
        out += parts.bar39;
        text(out);
        out += letter == u'K' ? parts.started : parts.ended;
        out += parts.bar44;
        break;
    case u'G':
    case u'I':
    case u'O':
    case u'H':
        time();
        out += letter == u'G'   ? parts.general
               : letter == u'I' ? parts.request
               : letter == u'O' ? parts.reply
                                : parts.elapsed;
        text(out);
        break;
    default:
        return;
    }
    out += "\r\n";
}

// The day file stays open between exchanges: opening it costs more than the lines of a
// request. It is opened again for a new day, a moved base folder, or a file that was
// removed meanwhile, which the open file tells without a look-up of its path.
struct DayFile
{
    std::mutex lock;
    std::unique_ptr<QFile> file;

    QString base, path;
    qint64 dayStart = 0, dayEnd = 0; // the day of the file name, in ms since the epoch

    QFile *open()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QString &baseDir = AppPaths::baseDir();
        if (now < dayStart || now >= dayEnd || baseDir != base) {
            const QDate today = QDate::currentDate();
            dayStart = today.startOfDay().toMSecsSinceEpoch();
            dayEnd = today.addDays(1).startOfDay().toMSecsSinceEpoch();
            base = baseDir;
            path = platformLogPath(today);
        }
        if (file && file->fileName() == path && !os::openFileRemoved(file->handle()))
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
    appendLine(bytes, Kind, Moment, [&Text](QByteArray &out) { appendGbk(out, Text); });
}

void PlatformLogBatch::addEncoded(const QString &Kind, QByteArrayView Text, const QDateTime &Moment)
{
    appendLine(bytes, Kind, Moment, [Text](QByteArray &out) { out += Text; });
}

void PlatformLogBatch::flush()
{
    DayFile &d = dayFile();
    std::lock_guard guard(d.lock);
    QFile *f = d.open();
    if (f && !bytes.isEmpty()) {
        f->write(bytes);
        f->flush(); // handed to the system before the request it describes is sent
    }
    bytes.clear();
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
    d.dayStart = d.dayEnd = 0;
}

} // namespace htsys
