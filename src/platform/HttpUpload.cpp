/*
 * Sends one multipart/form-data POST through libcurl and collects the reply. Each form field
 * becomes a text part, in the given order, and the file becomes the last part under FileField,
 * carrying its own file name. The write callback gathers the response body into a std::string. The
 * MIME structure and the easy handle are freed before the outcome is judged, so every return after
 * the request has nothing left allocated.
 */
#include "platform/HttpUpload.h"

#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>

namespace htsys {

namespace {
// libcurl's write callback appends each received block to the std::string given as
// CURLOPT_WRITEDATA. It reports the whole block as taken; a smaller count would make curl abort
// the transfer.
size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}
} // namespace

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
    CURL *curl = curl_easy_init();
    if (!curl) {
        Error = QStringLiteral("无法初始化网络连接");
        return false;
    }
    curl_mime *mime = curl_mime_init(curl);
    for (const auto &field : Fields) {
        curl_mimepart *part = curl_mime_addpart(mime);
        curl_mime_name(part, field.first.toUtf8().constData());
        curl_mime_data(part, field.second.toUtf8().constData(), CURL_ZERO_TERMINATED);
    }
    curl_mimepart *part = curl_mime_addpart(mime);
    curl_mime_name(part, FileField.toUtf8().constData());
    // curl reads the file part from disk during the transfer, opening it by the path in the file
    // system's encoding. The name sent to the server is the bare file name in UTF-8.
    curl_mime_filedata(part, QFile::encodeName(file.absoluteFilePath()).constData());
    curl_mime_filename(part, file.fileName().toUtf8().constData());

    std::string body;
    const QByteArray url = Url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 120000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The status is read and the body is kept even when the transfer failed, so Answer holds
    // whatever body arrived, next to Error.
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_mime_free(mime);
    curl_easy_cleanup(curl);
    Answer = QString::fromUtf8(body.data(), int(body.size()));
    if (rc != CURLE_OK) {
        Error = QString::fromUtf8(curl_easy_strerror(rc));
        return false;
    }
    // A transfer that succeeds with a non-2xx status fails with an Error such as "HTTP 404", while
    // Answer keeps the server's body.
    if (status < 200 || status >= 300) {
        Error = QStringLiteral("HTTP %1").arg(status);
        return false;
    }
    return true;
}

} // namespace htsys
