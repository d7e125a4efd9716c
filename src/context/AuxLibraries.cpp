/*
 * Loads the archive library Bundlix and the card reader library ReadCardInfo on demand through
 * QLibrary and calls their exports by resolved name. Texts go to the archive library as UTF-8 and
 * to the reader as GBK. Both handles live in one function-local LoadedLibraries that all wrappers
 * share. The archive handle is dropped after each archive call but kept after a pinyin call, and
 * the reader handle is kept until a call raises. Exceptions from the exports are caught and turned
 * into result codes or texts, and releaseAuxLibraries, handed to addModuleLoadHook at static
 * initialisation, frees whatever is still loaded.
 */
#include "AuxLibraries.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "TextRoutines.h"
#include "os/SharedLibrary.h"

#include "bundlix.h"

#include <QByteArray>
#include <QDir>
#include <QLibrary>

#include <exception>

namespace htsys {

namespace {

using ZipExport = int (*)(const char *, const char *, char *, const char *);
using ZipLimitExport = void (*)(unsigned long long);
using PinyinExport = int (*)(char *);
// The reader's export: text buffer (request in, answer out), function code and the
// voucher service address (null when the caller has none).
using ReadCardExport = int (*)(char *, char *, const char *);

// The libraries stay loaded between calls where the wrappers say so; the
// wrappers run on the user-interface thread only.
struct LoadedLibraries
{
    QLibrary *archive = nullptr;
    QLibrary *reader = nullptr;

    ~LoadedLibraries() { release(); }

    // Unloads and deletes the handle and nulls the caller's pointer, so the next wrapper call
    // loads the library afresh; a null handle is left alone.
    static void drop(QLibrary *&lib)
    {
        if (!lib)
            return;
        lib->unload();
        delete lib;
        lib = nullptr;
    }
    void release()
    {
        drop(archive);
        drop(reader);
    }
};

// Function-local static: made on first use, and its destructor releases both libraries at static
// destruction.
LoadedLibraries &libraries()
{
    static LoadedLibraries libs;
    return libs;
}

// Runs at static initialisation of this file and hands releaseAuxLibraries to the module's hooks;
// the bool itself is never read.
const bool hooked = [] {
    addModuleLoadHook(nullptr, releaseAuxLibraries);
    return true;
}();

// Null when the library cannot be found or fails to load; otherwise the caller owns the loaded
// handle.
QLibrary *loadLibrary(const QString &name)
{
    const QString path = os::findLibrary(name);
    if (path.isEmpty())
        return nullptr;
    auto *lib = new QLibrary(path);
    if (!lib->load()) {
        delete lib;
        return nullptr;
    }
    return lib;
}

// Folders of the callers come in the form ".\dl\"; relative ones lie in the base folder.
QString nativeFolder(const QString &folder)
{
    // Example: ".\dl\" becomes "./dl/", which is relative and so goes through AppPaths::file
    // before cleanPath removes the "./" and the trailing slash; an empty folder means the base
    // folder itself.
    QString f = folder;
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (f.isEmpty())
        return AppPaths::baseDir();
    if (QDir::isRelativePath(f))
        f = AppPaths::file(f);
    return QDir::cleanPath(f);
}

QString exceptionText(const std::exception &e)
{
    // what() is taken as GBK bytes, the reader's code page.
    return gbk::decode(QByteArray(e.what()));
}

} // namespace

int CallZipLibrary(const QString &operation, const QString &name, QString &message,
                   const QString &folder)
{
    LoadedLibraries &libs = libraries();
    if (!libs.archive)
        libs.archive = loadLibrary(QStringLiteral("Bundlix"));
    if (!libs.archive)
        return ZipLibraryMissing;

    // The unpacked size is capped: "config.ini" [limits] unzip_mb, the library's own
    // default (2 GiB) when not set.
    if (auto limit = reinterpret_cast<ZipLimitExport>(libs.archive->resolve("zip_limit"))) {
        // The shift is done in 64 bits: 2048 gives 2048 << 20 = 2147483648 bytes, while 0 or a
        // negative value passes 0, which leaves the library's default.
        const int mb = ReadIniInteger(QStringLiteral("limits"), QStringLiteral("unzip_mb"),
                                      QStringLiteral("config.ini"));
        limit(mb > 0 ? static_cast<unsigned long long>(mb) << 20 : 0);
    }
    // Stays ZipLibraryMissing when the export "zip" cannot be resolved.
    int result = ZipLibraryMissing;
    if (auto call = reinterpret_cast<ZipExport>(libs.archive->resolve("zip"))) {
        const QByteArray op = operation.toUtf8();
        QByteArray file = name.toUtf8();
        file.replace('\\', '/');
        const QByteArray dir = QDir::toNativeSeparators(nativeFolder(folder)).toUtf8();
        QByteArray buffer(BUNDLIX_MESSAGE_SIZE, '\0');
        const QByteArray in = message.toUtf8();
        // At most BUNDLIX_MESSAGE_SIZE - 1 bytes are copied, so the buffer keeps a terminating
        // NUL; the message is input as well as output.
        memcpy(buffer.data(), in.constData(), size_t(qMin(in.size(), BUNDLIX_MESSAGE_SIZE - 1)));
        try {
            result = call(op.constData(), file.constData(), buffer.data(), dir.constData());
            // Only BUNDLIX_OK replaces the message; on a failure code the caller's text is left as
            // it was.
            if (result == BUNDLIX_OK)
                message = QString::fromUtf8(textInBuffer(buffer));
        } catch (...) {
            result = ZipCallRaised;
        }
    }
    // The archive library is unloaded after every archive call, whatever the result, so each call
    // loads it anew.
    LoadedLibraries::drop(libs.archive);
    return result;
}

int ZipFile(const QString &fileName, QString &archiveName, const QString &folder)
{
    return CallZipLibrary(QStringLiteral("zip"), fileName, archiveName, folder);
}

int UnzipFile(const QString &archiveName, QString &unpackedName, const QString &folder)
{
    return CallZipLibrary(QStringLiteral("unzip"), archiveName, unpackedName, folder);
}

QString HanziToPinyin(const QString &text)
{
    LoadedLibraries &libs = libraries();
    if (!libs.archive)
        libs.archive = loadLibrary(QStringLiteral("Bundlix"));
    if (!libs.archive)
        return QString();
    auto call = reinterpret_cast<PinyinExport>(libs.archive->resolve("hz2py"));
    if (!call)
        return QString();
    // The library rewrites the text in place; its answer is never longer.
    QByteArray buffer = text.toUtf8();
    // The explicit NUL ends the input for the library; the rewritten answer is read back up to its
    // first NUL.
    buffer.append('\0');
    try {
        if (call(buffer.data()) != BUNDLIX_OK)
            return QString();
    } catch (...) {
        return QString();
    }
    return QString::fromUtf8(textInBuffer(buffer));
}

namespace {

// Shared by both reader wrappers; address is null or points to bytes owned by the caller for the
// length of the call.
int callReader(QString &text, const QString &code, const QByteArray *address)
{
    LoadedLibraries &libs = libraries();
    if (!libs.reader)
        libs.reader = loadLibrary(QStringLiteral("ReadCardInfo"));
    if (!libs.reader) {
        text = QStringLiteral("加载动态库【") + QStringLiteral("ReadCardInfo")
               + QStringLiteral(".dll】失败或未进行初始化！");
        return -1;
    }
    auto call = reinterpret_cast<ReadCardExport>(libs.reader->resolve("ReadCardInfo"));
    if (!call) {
        text = QStringLiteral("读卡动态库中没有ReadCardInfo函数！");
        return -1;
    }

    // The reader speaks the system's Chinese code page.
    const QByteArray request = gbk::encode(text);
    const QByteArray function = gbk::encode(code);
    // The request must leave at least one NUL in its buffer: with 8192 bytes, a GBK request of
    // 8191 bytes is accepted and one of 8192 refused.
    if (request.size() >= ReadCardTextBufferSize || function.size() >= ReadCardCodeBufferSize) {
        text = QStringLiteral("读卡请求内容过长！");
        return -1;
    }
    QByteArray textBuffer(ReadCardTextBufferSize, '\0');
    QByteArray codeBuffer(ReadCardCodeBufferSize, '\0');
    memcpy(textBuffer.data(), request.constData(), size_t(request.size()));
    memcpy(codeBuffer.data(), function.constData(), size_t(function.size()));

    QString failure;
    try {
        const int result
            = call(textBuffer.data(), codeBuffer.data(), address ? address->constData() : nullptr);
        // The answer ends at its first NUL; one that fills the whole buffer ends there.
        text = gbk::decode(textInBuffer(textBuffer));
        // On a normal return the reader stays loaded for the next call.
        return result;
    } catch (const std::exception &e) {
        failure = exceptionText(e);
    } catch (...) {
        failure = QStringLiteral("未知错误");
    }
    // After an exception the reason ends in ":交易错误！" and the reader is dropped, so the next call
    // loads it again.
    text = failure + QStringLiteral(":交易错误！");
    LoadedLibraries::drop(libs.reader);
    return -1;
}

} // namespace

int InvokeReadCardInfo(QString &text, const QString &code)
{
    return callReader(text, code, nullptr);
}

int CallReadCardInfo(QString &text, const QString &code)
{
    // VoucherUrl goes over as UTF-8, not GBK; the local array lives until callReader returns.
    const QByteArray address = ctx().VoucherUrl.toUtf8();
    return callReader(text, code, &address);
}

void releaseAuxLibraries()
{
    libraries().release();
}

} // namespace htsys
