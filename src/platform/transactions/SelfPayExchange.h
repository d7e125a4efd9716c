// The self-pay exchange with the provincial gateway: the download of the gateway's self-pay
// visits (1000, kind "15") into YB_ZFXZ, and the upload of one visit in three steps, the
// visit (3410), its prescription lines (3420, in messages of 31 and then 30 lines) and its
// closing (3430). Every upload message is recorded in flight before it leaves; the visit is
// marked uploaded in one transaction with the closing of the 3430 record, only after the
// gateway accepted it.
#pragma once

#include "Query.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace htsys {

// The kind of download the self-pay visits are.
inline const QString SelfPayKind = QStringLiteral("15");
// Lines of the first 3420 message; the later ones carry one line fewer.
constexpr int SelfPayFirstBatchLines = 31;

// The download's reply: its record count (piece 0, 0 when not a number) and file (piece 1).
struct SelfPayFileReply
{
    int count = 0;
    QString file;
};
SelfPayFileReply parseSelfPayFileReply(const QString &reply);
// A line of the download file as the values of a visit: quotes and back quotes removed, split
// at TAB, padded with empty values to the table's columns.
QStringList selfPayLineValues(QString line);

// The day proposed for the next download: the kind's last download day, or today.
QDate proposedDownloadDay(db::Query &query, const QString &kind);

// Asks the gateway for the kind's file since the day (1000). The record count, with the
// file's name in fileName; -1 on a gateway failure (fileName holding the reason).
int RequestSelfPayFile(const QString &kind, const QDate &since, QString &fileName);

// The whole download from the given day: sends 1000, reads the file, adds the visits not yet
// present and records today's date, unless lines without an invoice number were left out (said
// in a box; the next download then starts from the same day). The visits added, 0 when the
// gateway sent none (its message shown), -1 when they could not be stored.
int DownloadSelfPay(db::Query &query, const QDate &since,
                    const std::function<void(int done, int total)> &progress = {});

// The data text of 3410 and the line of 3420 from their parts, as the gateway reads them.
struct SelfPayVisit
{
    QString invoice, personNo, medicalCategory, identityNo;
};

// Uploads one visit: 3410, the lines (3420), 3430; marks it in YB_ZFXZ when the gateway
// accepted its closing. 0 when uploaded and marked, -1 otherwise (checks shown in boxes).
int UploadSelfPayVisit(db::Query &query, const SelfPayVisit &visit);

// The data texts of the 3420 messages: the lines each followed by "$", the first message
// carrying SelfPayFirstBatchLines lines and every later one one fewer.
QStringList selfPayLineMessages(const QStringList &lines);

} // namespace htsys
