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

// Sends one request through the library. Method "POST" or "POST2" (file download);
// Answer holds the target file name of a download on entry and the reply text on return
// (on 254 the text "动态库文件不存在！").
int CallYbjk(const QString &Method, const QString &KeyJson, const QString &Url,
             const QByteArray &Request, QString &Answer);

// The HTTP status of the last request (0 when no response came), or -1 when the library
// cannot tell.
int lastTransportStatus();

// Frees the library (module unload and tests); the next request loads it again.
void unloadTransport();

// The folders searched for the library, in order (tests); empty returns to the default:
// the base folder, then the folder of the module's own library.
void setTransportFolders(const QStringList &folders);

// Where the library was loaded from; empty while it is not loaded.
QString transportLibraryPath();

// Reply bytes as text: UTF-8 when they are valid UTF-8, else GBK.
QString decodeReplyBytes(const QByteArray &bytes);

} // namespace htsys
