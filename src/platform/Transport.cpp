#include "Transport.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "os/SharedLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>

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

struct Library
{
    std::unique_ptr<QLibrary> lib;
    YbjkFn ybjk = nullptr;
    YbjkExFn ybjkEx = nullptr;
    YbjkFreeFn ybjkFree = nullptr;
    LastStatusFn lastStatus = nullptr;
};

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
        return true;
    }
    return false;
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &unloadTransport), true);

} // namespace

QString decodeReplyBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return gbk::decode(bytes);
}

int CallYbjk(const QString &Method, const QString &KeyJson, const QString &Url,
             const QByteArray &Request, QString &Answer)
{
    if (!loadLibrary()) {
        Answer = QStringLiteral("动态库文件不存在！");
        return TransportMissing;
    }
    Library &l = library();
    const QByteArray method = Method.toLatin1();
    const QByteArray key = KeyJson.toUtf8();
    const QByteArray url = Url.toUtf8();
    const QByteArray target = gbk::encode(Answer);
    try {
        if (l.ybjkEx) {
            // No size limit: the library allocates the reply.
            char *reply = nullptr;
            const long long n = l.ybjkEx(method.constData(), key.constData(), url.constData(),
                                         Request.constData(), target.constData(), &reply);
            if (n < 0 || !reply) {
                if (reply)
                    l.ybjkFree(reply);
                Answer = QStringLiteral("动态库调用失败！");
                return TransportFailed;
            }
            const QByteArray bytes(reply, qsizetype(n));
            l.ybjkFree(reply);
            Answer = decodeReplyBytes(bytes);
            return TransportOk;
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
            || !fill(requestBuf, Request) || !fill(replyBuf, target)) {
            Answer = QStringLiteral("动态库调用失败！");
            return TransportFailed;
        }
        l.ybjk(methodBuf.data(), keyBuf.data(), urlBuf.data(), requestBuf.data(), replyBuf.data());
        std::fill(requestBuf.begin(), requestBuf.end(), '\0');
        const size_t len = strnlen(replyBuf.data(), replyBuf.size());
        Answer = decodeReplyBytes(QByteArray(replyBuf.data(), qsizetype(len)));
        return TransportOk;
    } catch (...) {
        Answer = QStringLiteral("动态库调用失败！");
        return TransportFailed;
    }
}

int lastTransportStatus()
{
    Library &l = library();
    return l.lib && l.lastStatus ? l.lastStatus() : -1;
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
