// The files of the detail reconciliation: the detail file of the local settlements that is
// zipped and uploaded (9101), and the centre's result file that comes back zipped (9102).
// Both live in "dl" of the base folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace htsys {

namespace db {
class Query;
}

// The folder of both files, below the base folder.
inline const QString ReconciliationFolder = QStringLiteral("dl");

// Institution code + "3202" + the two days as "yyyyMMdd": the detail file is base + ".txt",
// its archive base + ".zip".
QString detailFileBaseName(const QString &institutionCode, const QString &fromDay,
                           const QString &toDay);

// What the detail file adds up: the fee, the fund payment and the cash (fee minus account
// payment) in hundredths, and the lines written.
struct DetailFileTotals
{
    qint64 medfeeCents = 0, fundCents = 0, cashCents = 0;
    int count = 0;
};

// An amount of a list (an exact decimal text, as the driver gives a DECIMAL, or a number) in
// hundredths; 0 for null.
qint64 amountCents(const QVariant &value);

// The line of a row of the local detail list: every column but the last (czbz), each by its
// type (texts as they stand or "null", integers in decimal or "0", amounts "%0.2f" or "0",
// date-times "yyyy-MM-dd HH:mm:ss" or "null"), joined by tabs. No line end.
QByteArray detailFileLine(const db::Query &list, int row);

// Writes the lines of every row whose czbz is not -1 (CR LF after each, no header) to path,
// through a temporary file, and adds them up. progress(done, total) is called every few
// hundred rows. False with the reason in error.
bool writeDetailFile(const db::Query &list, const QString &path, DetailFileTotals &totals,
                     QString *error, const std::function<void(int, int)> &progress = {});

// One row of the centre's result list, from a line of the result file (UTF-8, tabs):
// psn_no, mdtrt_id, setl_id, msgid, stmt_rslt, refd_setl_flag, memo (texts; "null" in
// psn_no, mdtrt_id, setl_id and memo is empty) and the three amounts (0 when not a number).
// A short line reads as empty fields.
QVector<QVariant> detailResultRow(const QByteArray &line);

// Reads every line of the unpacked result file. False with the reason in error.
bool readDetailResultFile(const QString &path, QVector<QVector<QVariant>> &rows, QString *error,
                          const std::function<void(int)> &progress = {});

// A name the platform or an archive gave that may only name a file directly inside folder:
// no folder part, not "." or "..", not absolute, and not a link. False with the reason.
bool isPlainFileName(const QString &folder, const QString &name, QString *reason = nullptr);

} // namespace htsys
