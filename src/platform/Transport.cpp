#include "Transport.h"

#include "AppPaths.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "os/SharedLibrary.h"

#include "ferrylink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <cstring>
#include <memory>
#include <vector>

namespace htsys {

namespace {

using YbjkFn = void (*)(char *, char *, char *, char *, char *);
using YbjkExFn
    = long long (*)(const char *, const char *, const char *, const char *, const char *, char **);
using YbjkFreeFn = void (*)(char *);
using LastStatusFn = int (*)();

const int replyBufferSize = 2097152;
const qint64 defaultMaxReplyBytes = 64LL * 1024 * 1024;

struct Library
{
    std::unique_ptr<QLibrary> lib;
    YbjkFn ybjk = nullptr;
    YbjkExFn ybjkEx = nullptr;
    YbjkFreeFn ybjkFree = nullptr;
    LastStatusFn lastStatus = nullptr;
    qint64 maxReplyBytes = defaultMaxReplyBytes;
};

thread_local TransportStatus lastStatus;

Library &library()
{
    static Library l;
    return l;
}

QStringList &folderOverride()
{
    static QStringList folders;
    return folders;
}

QString libraryFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Ferrylink.dll");
#else
    return QStringLiteral("libferrylink.so");
#endif
}

// The base folder first, as the host's own libraries lie there; then beside the module.
bool loadLibrary()
{
    Library &l = library();
    if (l.lib && l.lib->isLoaded())
        return l.ybjk || l.ybjkEx;
    const QStringList folders = folderOverride().isEmpty()
                                    ? QStringList{AppPaths::baseDir(), os::moduleDir()}
                                    : folderOverride();
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(libraryFileName());
        if (!QFileInfo::exists(path))
            continue;
        auto lib = std::make_unique<QLibrary>(path);
        if (!lib->load())
            continue;
        l.ybjk = reinterpret_cast<YbjkFn>(lib->resolve("ybjk"));
        l.ybjkEx = reinterpret_cast<YbjkExFn>(lib->resolve("ybjk_ex"));
        l.ybjkFree = reinterpret_cast<YbjkFreeFn>(lib->resolve("ybjk_free"));
        l.lastStatus = reinterpret_cast<LastStatusFn>(lib->resolve("ferrylink_last_status"));
        if (!l.ybjkFree)
            l.ybjkEx = nullptr; // a reply that cannot be freed is not taken
        if (!l.ybjk && !l.ybjkEx) {
            lib->unload();
            l = Library{};
            continue;
        }
        l.lib = std::move(lib);
        const int megabytes
            = ReadIniInteger(QStringLiteral("platform"), QStringLiteral("max_reply_mb"),
                             QStringLiteral("config.ini"));
        l.maxReplyBytes = megabytes > 0 ? qint64(megabytes) * 1024 * 1024 : defaultMaxReplyBytes;
        return true;
    }
    return false;
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &unloadTransport), true);

// What the reply buffer of the five-buffer call holds where the library wrote nothing: a
// byte that no UTF-8 text contains.
constexpr char unwritten = char(0xFF);

// The length of the reply the library wrote over the target name: up to its terminating NUL,
// the last NUL before the unwritten part, so that a NUL inside the reply leaves what follows
// it in view of the reply's reader. A reply no longer than the target name may be followed
// by the name's rest: that rest is no part of it.
size_t replyLength(const std::vector<char> &buffer, const QByteArray &target)
{
    size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == unwritten)
        --end;
    if (end == 0)
        return 0;
    const size_t length = buffer[end - 1] == '\0' ? end - 1 : end;
    if (length > size_t(target.size()))
        return length;
    const size_t first = strnlen(buffer.data(), length);
    if (first < length
        && std::memcmp(buffer.data() + first + 1, target.constData() + first + 1,
                       length - first - 1)
               == 0)
        return first;
    return length;
}

// The library's word on the exchange that just ended.
TransportStatus statusOfLibrary(const Library &l)
{
    if (!l.lastStatus)
        return TransportStatus{};
    const int status = l.lastStatus();
    if (status == FERRYLINK_STATUS_NOT_SENT)
        return {TransportStatus::NotSent};
    if (status < 0)
        return {TransportStatus::NoAnswer};
    return {TransportStatus::Answered, status};
}

TransportExchange failed(int result, const QString &text, TransportStatus::Kind kind)
{
    return {result, text, {kind}};
}

// A whole answer longer than the request takes.
TransportExchange unread(qint64 bytes, const TransportStatus &status)
{
    TransportExchange e{TransportOk, QString(), status};
    e.unreadBytes = bytes;
    return e;
}

TransportExchange exchangeThroughLibrary(const QString &Method, const QString &KeyJson,
                                         const QString &Url, const QByteArray &Request,
                                         const QString &Target, qint64 requestLimit)
{
    if (!loadLibrary())
        return failed(TransportMissing, QStringLiteral("动态库文件不存在！"),
                      TransportStatus::NotSent);
    Library &l = library();
    const QByteArray method = Method.toLatin1();
    const QByteArray key = KeyJson.toUtf8();
    const QByteArray url = Url.toUtf8();
    // The library saves a download under these bytes: the file system's own encoding, so the
    // module finds the file under the name it asked for.
    const QByteArray target = QFile::encodeName(Target);
    const QString callFailed = QStringLiteral("动态库调用失败！");
    try {
        if (l.ybjkEx) {
            char *reply = nullptr;
            const long long n = l.ybjkEx(method.constData(), key.constData(), url.constData(),
                                         Request.constData(), target.constData(), &reply);
            const TransportStatus status = statusOfLibrary(l);
            if (n < 0 || !reply) {
                if (reply)
                    l.ybjkFree(reply);
                // An answer that could not be handed over is no answer.
                return failed(TransportFailed, callFailed,
                              status.kind == TransportStatus::Answered ? TransportStatus::NoAnswer
                                                                       : status.kind);
            }
            if (n > l.maxReplyBytes) {
                l.ybjkFree(reply);
                // The platform answered; what it booked cannot be read from this reply.
                return failed(TransportOk,
                              QStringLiteral("Socket Error: reply too large (%1 bytes; the module "
                                             "takes at most %2, config.ini [platform] "
                                             "max_reply_mb)")
                                  .arg(n)
                                  .arg(l.maxReplyBytes),
                              TransportStatus::NoAnswer);
            }
            if (requestLimit > 0 && n > requestLimit) {
                l.ybjkFree(reply);
                return unread(n, status);
            }
            const QByteArray bytes(reply, qsizetype(n));
            l.ybjkFree(reply);
            return {TransportOk, decodeReplyBytes(bytes), status};
        }
        // The five buffers of the fixed interface; the library answers a reply that does
        // not fit its buffer with an error text rather than cutting it. The reply buffer is
        // filled beyond the target name, so the reply's length shows whatever it holds.
        std::vector<char> methodBuf(20, '\0'), keyBuf(4096, '\0'), urlBuf(1024, '\0');
        std::vector<char> requestBuf(size_t(Request.size()) * 2 + 1, '\0');
        std::vector<char> replyBuf(replyBufferSize, unwritten);
        auto fill = [](std::vector<char> &buf, const QByteArray &text) {
            if (size_t(text.size()) >= buf.size())
                return false;
            std::memcpy(buf.data(), text.constData(), size_t(text.size()));
            return true;
        };
        if (!fill(methodBuf, method) || !fill(keyBuf, key) || !fill(urlBuf, url)
            || !fill(requestBuf, Request) || !fill(replyBuf, target))
            return failed(TransportFailed, callFailed, TransportStatus::NotSent);
        replyBuf[size_t(target.size())] = '\0';
        l.ybjk(methodBuf.data(), keyBuf.data(), urlBuf.data(), requestBuf.data(), replyBuf.data());
        std::fill(requestBuf.begin(), requestBuf.end(), '\0');
        const size_t len = replyLength(replyBuf, target);
        const TransportStatus status = statusOfLibrary(l);
        if (requestLimit > 0 && qint64(len) > requestLimit)
            return unread(qint64(len), status);
        return {TransportOk, decodeReplyBytes(QByteArray(replyBuf.data(), qsizetype(len))), status};
    } catch (...) {
        return failed(TransportFailed, callFailed, TransportStatus::Unknown);
    }
}

} // namespace

QString decodeReplyBytes(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

TransportExchange sendThroughTransport(const QString &Method, const QString &KeyJson,
                                       const QString &Url, const QByteArray &Request,
                                       const QString &Target, qint64 maxReplyBytes)
{
    TransportExchange e
        = exchangeThroughLibrary(Method, KeyJson, Url, Request, Target, maxReplyBytes);
    // A library that cannot tell what became of a request still says so in its text.
    if (e.result == TransportOk && e.status.kind == TransportStatus::Unknown
        && (e.reply.startsWith(QLatin1String(FERRYLINK_TEXT_NO_ANSWER))
            || e.reply.startsWith(QLatin1String(FERRYLINK_TEXT_TOO_LARGE))))
        e.status = TransportStatus{TransportStatus::NoAnswer};
    lastStatus = e.status;
    return e;
}

int CallYbjk(const QString &Method, const QString &KeyJson, const QString &Url,
             const QByteArray &Request, QString &Answer)
{
    const TransportExchange e = sendThroughTransport(Method, KeyJson, Url, Request, Answer);
    Answer = e.reply;
    return e.result;
}

TransportStatus lastTransportStatus()
{
    return lastStatus;
}

void unloadTransport()
{
    Library &l = library();
    if (l.lib)
        l.lib->unload();
    l = Library{};
}

void setTransportFolders(const QStringList &folders)
{
    folderOverride() = folders;
}

QString transportLibraryPath()
{
    const Library &l = library();
    return l.lib ? l.lib->fileName() : QString();
}

} // namespace htsys
