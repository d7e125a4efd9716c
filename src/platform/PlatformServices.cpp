/*
 * Performs the module's plain HTTP exchanges through libcurl, alongside thin database wrappers and
 * text helpers. Each network function makes its own easy handle through newCurl, which initialises
 * libcurl once per process and allows only HTTP and HTTPS; the handle is freed when the function
 * returns. collectTransfer gathers answers in memory and stops any reply that would pass
 * MaxAnswerBytes. DownloadToFile instead streams into a file under the caller's bound while
 * keeping the screens repainting. failureOf turns a transfer's end into operator text, and
 * byteSizeText words the bounds in those messages.
 */
#include "PlatformServices.h"

#include "Dialogs.h"
#include "Gbk.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Query.h"
#include "Settings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace htsys {

namespace {

void initCurl()
{
    // curl_global_init must run before any handle exists and is not thread-safe; call_once runs it
    // once, on whichever thread asks for the first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

CurlHandle newCurl()
{
    initCurl();
    CurlHandle c(curl_easy_init(), curl_easy_cleanup);
    if (c) {
        // NOSIGNAL stops libcurl from using signals for its timeouts, as it requires when
        // transfers may run on several threads.
        curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
        // A URL with any other scheme is refused by libcurl.
        curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    }
    return c;
}

// What a transfer received, bounded: a piece that would take it past the bound ends the
// transfer (the callback takes nothing of it).
struct Received
{
    QByteArray bytes;
    qint64 limit = 0;
    bool exceeded = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *received = static_cast<Received *>(target);
    // For example, with a limit of 1000 and 900 bytes held, a piece of 200 makes 1100, so the
    // piece is dropped. Returning a count other than the piece's size makes libcurl end the
    // transfer with a write error, which collectTransfer replaces with the size message.
    if (received->bytes.size() + qint64(size * count) > received->limit) {
        received->exceeded = true;
        return 0;
    }
    received->bytes.append(data, qsizetype(size * count));
    return size * count;
}

QString tooLarge(qint64 limit)
{
    return QStringLiteral("服务器返回的数据超过%1，已停止接收").arg(byteSizeText(limit));
}

// Why a finished transfer is no answer: the transfer library's failure or an HTTP status
// other than 2xx; empty when the server answered.
QString failureOf(CURLcode code, long status)
{
    // The transfer error takes precedence over the status; a status of 0, where no response was
    // read, also falls outside 2xx.
    if (code != CURLE_OK)
        return QString::fromUtf8(curl_easy_strerror(code));
    if (status < 200 || status >= 300)
        return QStringLiteral("HTTP %1").arg(status);
    return QString();
}

// A transfer the caller has set up, run with the connect limit and the given time limit, its
// reply collected.
struct Collected
{
    QByteArray reply;
    QString failure;     // see failureOf
    QString contentType; // lower-cased
    bool gbkLabelled() const
    {
        // Matched anywhere in the lower-cased header, so a parameter such as charset=GBK counts.
        return contentType.contains(QLatin1String("gbk"))
               || contentType.contains(QLatin1String("gb2312"))
               || contentType.contains(QLatin1String("gb18030"));
    }
};
Collected collectTransfer(CURL *c, long timeoutMs)
{
    Collected out;
    Received received;
    // Every collected answer has the same bound; no caller can raise it.
    received.limit = MaxAnswerBytes;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    // Connecting may take 10 s, and timeoutMs bounds the whole transfer, connecting included.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    char *contentType = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType);
    // The content-type string belongs to the handle, so it is copied here before the caller frees
    // the handle.
    out.contentType = contentType ? QString::fromLatin1(contentType).toLower() : QString();
    // A passed bound is reported in its own words instead of libcurl's write error, and the
    // partial reply is dropped.
    out.failure = received.exceeded ? tooLarge(received.limit) : failureOf(code, status);
    out.reply = received.exceeded ? QByteArray() : std::move(received.bytes);
    return out;
}

// A download written as it arrives, bounded like a collected answer.
struct Written
{
    QFile *file = nullptr;
    qint64 size = 0;
    qint64 limit = 0;
    bool exceeded = false;
};

size_t writeToFile(char *data, size_t size, size_t count, void *target)
{
    auto *written = static_cast<Written *>(target);
    const qint64 n = qint64(size * count);
    // The bound is checked before writing, so the file never grows past it. A short write to disk
    // also returns 0 and ends the transfer as a libcurl write error.
    if (written->size + n > written->limit) {
        written->exceeded = true;
        return 0;
    }
    written->size += n;
    return written->file->write(data, n) == n ? size * count : 0;
}

// Between two pieces of a transfer: the screens repaint a few times a second.
int serveTransfer(void *timer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *sinceServed = static_cast<QElapsedTimer *>(timer);
    // libcurl calls this many times a second, but serveLongRun runs at most once per 100 ms;
    // returning 0 lets the transfer go on.
    if (sinceServed->elapsed() >= 100) {
        serveLongRun();
        sinceServed->restart();
    }
    return 0;
}

} // namespace

int ExecSqlShowError(db::Query &Query, const QString &Sql)
{
    return Idb::instance().Exec(Query, Sql);
}

int OpenQueryShowError(db::Query &Query, const QString &Sql)
{
    return openShowingError(Query, Sql, statementErrorPrefix());
}

bool CheckInternetConnection(const QString &Url)
{
    CurlHandle c = newCurl();
    if (!c)
        return false;
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    // Only the connection is made (for https, the TLS handshake as well) and no request is sent,
    // so any reachable server counts, whatever it would answer.
    curl_easy_setopt(c.get(), CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Allows 5 s to connect and 8 s in all; a handle that cannot be made, or any failure, gives
    // false.
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, 8000L);
    return curl_easy_perform(c.get()) == CURLE_OK;
}

bool PostXmlHttp(const QString &Url, const QString &Body, const QString &ContentType,
                 QString &Answer)
{
    Answer.clear();
    CurlHandle c = newCurl();
    if (!c)
        return false;
    const QByteArray url = Url.toUtf8();
    // The body goes as UTF-8 with its true byte length, as the charset header announces.
    const QByteArray body = Body.toUtf8();
    const QByteArray type = QByteArrayLiteral("Content-Type: ") + ContentType.toUtf8();
    // The header list and the body must live until collectTransfer returns, because libcurl reads
    // them during the transfer and does not copy the body.
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, type.constData());
    headers = curl_slist_append(headers, "charset: UTF-8");
    // An empty Expect header stops libcurl from waiting for a 100-continue answer before sending a
    // larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers);
    const Collected got = collectTransfer(c.get(), 60000L);
    curl_slist_free_all(headers);
    if (!got.failure.isEmpty())
        return false;
    // Only a GBK-labelled answer is decoded as GBK; any other is read as UTF-8, with no fallback
    // for invalid UTF-8 as GetHttpText has.
    Answer = got.gbkLabelled() ? gbk::decode(got.reply) : QString::fromUtf8(got.reply);
    return true;
}

QString byteSizeText(qint64 bytes)
{
    constexpr qint64 KiB = 1024, MiB = 1024 * KiB;
    // For example, 1048576 gives "1MB" and 2048 gives "2KB"; 1536 is no whole KiB, so it gives
    // "1536字节".
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1MB").arg(bytes / MiB);
    if (bytes >= KiB && bytes % KiB == 0)
        return QStringLiteral("%1KB").arg(bytes / KiB);
    return QStringLiteral("%1字节").arg(bytes);
}

bool DownloadToFile(const QString &Url, const QString &Path, QString &Error, qint64 MaxBytes)
{
    Error.clear();
    QFile file(Path);
    // The file is truncated before any byte is fetched, so an earlier file at Path is lost even
    // when the download fails; each failure after this point removes the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error = QStringLiteral("无法写入文件：") + Path;
        return false;
    }
    CurlHandle c = newCurl();
    if (!c) {
        Error = QStringLiteral("无法初始化网络连接");
        file.close();
        file.remove();
        return false;
    }
    QElapsedTimer sinceServed;
    sinceServed.start();
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    // The callback enforces MaxBytes on the body itself, which also catches a body that announced
    // no length.
    Written written{&file, 0, MaxBytes};
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &written);
    // A length announced past the bound ends the transfer before the body.
    curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(MaxBytes));
    curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, serveTransfer);
    curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &sinceServed);
    // Progress must be switched on, or libcurl never calls serveTransfer.
    curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // A large file may take long; a transfer that stalls for a minute is given up.
    curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    const CURLcode code = curl_easy_perform(c.get());
    long status = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &status);
    // Flushing before close lets a failed write of buffered bytes be seen, since close reports
    // nothing.
    const bool flushed = file.flush();
    file.close();
    // Blame is taken in order: the size bound first, then the transfer or HTTP status, then the
    // flush.
    Error = written.exceeded || code == CURLE_FILESIZE_EXCEEDED
                ? QStringLiteral("文件超过%1，已停止下载").arg(byteSizeText(MaxBytes))
                : failureOf(code, status);
    if (Error.isEmpty() && !flushed)
        Error = QStringLiteral("无法写入文件：") + Path;
    if (Error.isEmpty())
        return true;
    file.remove();
    return false;
}

bool PostMultipartFile(const QString &Url, const QList<QPair<QString, QString>> &Fields,
                       const QString &FileField, const QString &FilePath, QString &Answer,
                       QString &Error)
{
    Answer.clear();
    Error.clear();
    const QFileInfo file(FilePath);
    if (!file.isFile()) {
        Error = QStringLiteral("文件不存在：") + FilePath;
        return false;
    }
    CurlHandle c = newCurl();
    if (!c) {
        Error = QStringLiteral("无法初始化网络连接");
        return false;
    }
    // libcurl copies the parts' names and data, so the temporary UTF-8 arrays may be released; the
    // file itself is read during the transfer from its absolute path.
    curl_mime *mime = curl_mime_init(c.get());
    for (const auto &field : Fields) {
        curl_mimepart *part = curl_mime_addpart(mime);
        curl_mime_name(part, field.first.toUtf8().constData());
        curl_mime_data(part, field.second.toUtf8().constData(), CURL_ZERO_TERMINATED);
    }
    curl_mimepart *part = curl_mime_addpart(mime);
    curl_mime_name(part, FileField.toUtf8().constData());
    curl_mime_filedata(part, QFile::encodeName(file.absoluteFilePath()).constData());
    curl_mime_filename(part, file.fileName().toUtf8().constData());

    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime);
    const Collected got = collectTransfer(c.get(), 120000L);
    // The mime structure is freed only after the transfer that reads it.
    curl_mime_free(mime);
    // Answer is filled even on failure, for example with an error page's body after a non-2xx
    // status, but stays empty when the size bound was passed; it is always read as UTF-8.
    Answer = QString::fromUtf8(got.reply);
    Error = got.failure;
    return Error.isEmpty();
}

bool GetHttpText(const QString &Url, QString &Answer, QString &Error)
{
    Answer.clear();
    Error.clear();
    CurlHandle c = newCurl();
    if (!c) {
        Error = QStringLiteral("无法初始化网络连接");
        return false;
    }
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    // Asks for HTTP/1.1 rather than any newer version libcurl might negotiate.
    curl_easy_setopt(c.get(), CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    const Collected got = collectTransfer(c.get(), 60000L);
    Error = got.failure;
    if (!Error.isEmpty())
        return false;
    // A reply that is not UTF-8 is read as GBK, labelled or not.
    Answer = got.gbkLabelled() || !QByteArrayView(got.reply).isValidUtf8()
                 ? gbk::decode(got.reply)
                 : QString::fromUtf8(got.reply);
    return true;
}

void ListFilesByMask(const QString &Folder, QStringList &List, const QString &Mask)
{
    // Folder is joined to each name as it stands, so it must end with a separator; names are
    // appended to List, which is not cleared.
    QDir dir(Folder);
    const QStringList found = dir.entryList(
        QStringList{Mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    if (found.isEmpty())
        return;
    // The first entry keeps its place from the directory's unsorted listing, and only the rest are
    // sorted by name in descending order. For example, a listing of b, a, c gives b, c, a.
    List.append(Folder + found.first());
    QStringList rest = found.mid(1);
    std::sort(rest.begin(), rest.end(), [](const QString &a, const QString &b) { return a > b; });
    for (const QString &name : rest)
        List.append(Folder + name);
}

int SendTransaction(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Input,
                    const QString &InfNo)
{
    Q_UNUSED(Query); // the caller's query; this procedure runs no statement of its own
    ModuleContext &c = ctx();
    c.LastErrMsg.clear();
    const PlatformOutcome sent = callPlatform(InfNo, OpterNo, Input);
    // A call that gave no readable answer returns its code unchanged and leaves LastErrMsg empty.
    if (sent.code != 0)
        return sent.code;
    // Replaces the text callPlatform put in LastResponse with the raw reply.
    c.LastResponse = sent.reply;
    if (!sent.answer.refused())
        return 0;
    // A refused answer stores the platform's error message and gives -1.
    c.LastErrMsg = sent.answer.errMsg;
    return -1;
}

void CompactTimeToText(const QString &Text, QString &Result)
{
    // Text that already holds date separators is returned untouched.
    if (Text.contains(QLatin1Char('-')) || Text.contains(QLatin1Char('/'))) {
        Result = Text;
        return;
    }
    // Trimmed, then padded with zeros or cut to 14 digits: an eight-digit day becomes that day at
    // 00:00:00, and a 12-digit value gains 00 seconds.
    const QString digits = Text.trimmed().leftJustified(14, QLatin1Char('0'), true);
    const QDateTime t = QDateTime::fromString(digits, QStringLiteral("yyyyMMddHHmmss"));
    // A value that cannot be parsed leaves Result as the caller had it.
    if (t.isValid())
        Result = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace htsys
