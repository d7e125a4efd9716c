// Small services of the transaction layer: statements with the error shown, the HTTP
// helpers, the file list and the generic send of any platform transaction.
#pragma once

#include "ModuleContext.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// Executes Sql on Query (its own connection; the main one when it has none) and closes it.
// A failure is logged under "mysql" and shown in "错误"; a connection closed by the server
// only returns -1.
int ExecSqlShowError(db::Query &Query, const QString &Sql);
// Opens Sql on Query, routed as Idb::Open routes: plain reads to the read connection when
// there is one, anything else to the main connection. Errors as ExecSqlShowError.
int OpenQueryShowError(db::Query &Query, const QString &Sql);

// True when a connection to the address's host can be made (bounded to a few seconds).
bool CheckInternetConnection(const QString &Url);
// Synchronous POST of Body (UTF-8) with the given content type. True with the response text
// in Answer (which may be empty) when the server answered 2xx; false, Answer empty, when the
// request failed (an answer past MaxAnswerBytes too), so that a caller can tell a failure from
// an empty answer.
bool PostXmlHttp(const QString &Url, const QString &Body, const QString &ContentType,
                 QString &Answer);
// The most a download takes by default, and the most any other answer of a web server.
inline constexpr qint64 MaxDownloadBytes = qint64(512) * 1024 * 1024;
inline constexpr qint64 MaxAnswerBytes = qint64(16) * 1024 * 1024;
// "512MB", "64KB", "100字节": a bound as the operator reads it.
QString byteSizeText(qint64 bytes);

// GETs Url into the file at Path, written as it arrives (the long run is served meanwhile).
// True on a whole 2xx answer of at most MaxBytes; otherwise false with the reason in Error
// (an HTTP error status, no connection, a body cut short of its announced length, a body
// larger than MaxBytes, which ends the transfer) and Path removed.
bool DownloadToFile(const QString &Url, const QString &Path, QString &Error,
                    qint64 MaxBytes = MaxDownloadBytes);
// POSTs multipart/form-data: the fields in order, then the file under FileField (its name
// and content). True when the server answered 2xx; Answer holds its body, Error the reason
// of a failure. Bounded connect and total time-outs.
bool PostMultipartFile(const QString &Url, const QList<QPair<QString, QString>> &Fields,
                       const QString &FileField, const QString &FilePath, QString &Answer,
                       QString &Error);
// GETs a text (HTTP/1.1; UTF-8, or GBK when the answer says so or is not UTF-8). True when
// the server answered 2xx; Answer holds its body, Error the reason of a failure. Bounded
// connect and total time-outs, and at most MaxAnswerBytes.
bool GetHttpText(const QString &Url, QString &Answer, QString &Error);
// Appends Folder + name of each entry matching Mask: first the one the directory search
// returns first, then the others by name, descending. Folder ends with its own separator.
void ListFilesByMask(const QString &Folder, QStringList &List, const QString &Mask);

// Sends any transaction with the caller's input. 0 with the reply in LastResponse, -1 on a
// platform refusal (err_msg in LastErrMsg), or a non-zero CallPlatform code unchanged.
int SendTransaction(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Input,
                    const QString &InfNo);

// "yyyyMMddHHmmss" (shorter texts padded with "0", longer ones cut) as "yyyy-MM-dd HH:mm:ss";
// a text with "-" or "/" is already formatted and returned unchanged. Result is left alone
// when the digits are not a date and time.
void CompactTimeToText(const QString &Text, QString &Result);

} // namespace htsys
