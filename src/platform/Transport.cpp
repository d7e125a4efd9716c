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

TransportExchange exchangeThroughLibrary(const QString &Method, const QString &KeyJson,
                                         const QString &Url, const QByteArray &Request,
                                         const QString &Target)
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
            const QByteArray bytes(reply, qsizetype(n));
            l.ybjkFree(reply);
            return {TransportOk, decodeReplyBytes(bytes), status};
        }
        // The five buffers of the fixed interface; the library answers a reply that does
        // not fit its buffer with an error text rather than cutting it.
        std::vector<char> methodBuf(20, '\0'), keyBuf(4096, '\0'), urlBuf(1024, '\0');
        std::vector<char> requestBuf(size_t(Request.size()) * 2 + 1, '\0');
        std::vector<char> replyBuf(replyBufferSize, '\0');
        auto fill = [](std::vector<char> &buf, const QByteArray &text) {
            if (size_t(text.size()) >= buf.size())
                return false;
            std::memcpy(buf.data(), text.constData(), size_t(text.size()));
            return true;
        };
        if (!fill(methodBuf, method) || !fill(keyBuf, key) || !fill(urlBuf, url)
            || !fill(requestBuf, Request) || !fill(replyBuf, target))
            return failed(TransportFailed, callFailed, TransportStatus::NotSent);
        l.ybjk(methodBuf.data(), keyBuf.data(), urlBuf.data(), requestBuf.data(), replyBuf.data());
        std::fill(requestBuf.begin(), requestBuf.end(), '\0');
        const size_t len = strnlen(replyBuf.data(), replyBuf.size());
        return {TransportOk, decodeReplyBytes(QByteArray(replyBuf.data(), qsizetype(len))),
                statusOfLibrary(l)};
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
                                       const QString &Target)
{
    TransportExchange e = exchangeThroughLibrary(Method, KeyJson, Url, Request, Target);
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
