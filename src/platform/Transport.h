// The transport library that carries every request to the national platform. It is
// loaded by name on the first request and kept until the module is unloaded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace htsys {

enum TransportResult {
    TransportOk = 0,
    TransportMissing = 254, // the library or its export could not be loaded
    TransportFailed = 255,  // the call itself failed
};

// What became of a request, as the library reports it.
struct TransportStatus
{
    enum Kind {
        Unknown,  // a library that cannot tell
        NotSent,  // nothing of the request left: it may be sent again
        NoAnswer, // it left and no whole answer came back: the platform may have booked it
        Answered, // a whole answer with the HTTP status below
    };
    TransportStatus(Kind kind = Unknown, int http = 0)
        : kind(kind)
        , http(http)
    {}
    Kind kind = Unknown;
    int http = 0;

    // A whole answer with a 2xx status: the text is the platform's own, not a transport failure.
    bool platformAnswered() const { return kind == Answered && http >= 200 && http < 300; }
};

// One exchange through the library.
struct TransportExchange
{
    int result = TransportOk; // TransportResult
    QString reply;            // the reply text, or the library's failure text
    TransportStatus status;
    // A whole answer longer than the request takes (maxReplyBytes below): not read, reply empty.
    qint64 unreadBytes = 0;
};

// Sends one request. Method "POST" or "POST2" (file download, target the file name in "dl").
// A reply longer than the module's limit ("config.ini" [platform] max_reply_mb, 64 MiB by
// default, read when the library loads) is not taken: it counts as sent without an answer.
// One longer than maxReplyBytes (when above 0), the request's own limit, is answered but not
// read: neither copied nor decoded (unreadBytes).
TransportExchange sendThroughTransport(const QString &Method, const QString &KeyJson,
                                       const QString &Url, const QByteArray &Request,
                                       const QString &Target = QString(), qint64 maxReplyBytes = 0);

// The library call as the module's procedures know it: Answer holds the target file name of
// a download on entry and the reply text on return (on 254 "动态库文件不存在！").
int CallYbjk(const QString &Method, const QString &KeyJson, const QString &Url,
             const QByteArray &Request, QString &Answer);

// The status of the last request of this thread.
TransportStatus lastTransportStatus();

// Frees the library (module unload and tests); the next request loads it again.
void unloadTransport();

// The folders searched for the library, in order (tests); empty returns to the default:
// the base folder, then the folder of the module's own library.
void setTransportFolders(const QStringList &folders);

// Where the library was loaded from; empty while it is not loaded.
QString transportLibraryPath();

// Reply bytes as text: UTF-8 (the library hands every answer over as UTF-8), where each byte
// that is not part of a valid sequence becomes U+FFFD and spoils nothing around it.
QString decodeReplyBytes(const QByteArray &bytes);

} // namespace htsys
