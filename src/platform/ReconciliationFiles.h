// The files of the detail reconciliation: the detail file of the local settlements that is
// zipped and uploaded (9101), and the centre's result file that comes back zipped (9102).
// Both live in "dl" of the base folder.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// The first column of a row of the list (czbz left out) whose text holds a tab or a line
// break, which would shift the fields of its line; -1 when there is none.
int lineBreakingColumn(const db::Query &list, int row);

// Writes the lines of every row whose czbz is not -1 (CR LF after each, no header) to path,
// through a temporary file, and adds them up. progress(done, total) is called every few
// hundred rows. A row with a text that holds a tab or a line break is refused: nothing is
// written. False with the reason (naming the row) in error.
bool writeDetailFile(const db::Query &list, const QString &path, DetailFileTotals &totals,
                     QString *error, const std::function<void(int, int)> &progress = {});

// The amounts of a result row are at most this wide (14 whole digits, as an amount column).
constexpr double MaxResultAmount = 1e14;
// What the reader of the result file holds at most: its rows, a line, a piece of the file.
constexpr int MaxResultRows = 200000;
constexpr int MaxResultLineBytes = 64 * 1024;
constexpr int ResultReadBytes = 64 * 1024;

// One row of the centre's result list, from a line of the result file (UTF-8, tabs):
// psn_no, mdtrt_id, setl_id, msgid, stmt_rslt, refd_setl_flag, memo (texts; "null" in
// psn_no, mdtrt_id, setl_id and memo is empty) and the three amounts (0 when not a number).
// A short line reads as empty fields. False, with the field named in why, for an amount that
// is a number but not one an amount can be (not finite, or wider than MaxResultAmount).
bool detailResultRow(QByteArrayView line, QVector<QVariant> &row, QString *why = nullptr);

// Reads the unpacked result file as a stream, line by line: blank lines carry no row. A line
// longer than MaxResultLineBytes, a row refused by detailResultRow and more than
// MaxResultRows rows stop the reading: false with the reason, naming the line, in error, and
// no rows. progress(rows so far) is called after every piece read.
bool readDetailResultFile(const QString &path, QVector<QVector<QVariant>> &rows, QString *error,
                          const std::function<void(int)> &progress = {});

// A name the platform or an archive gave that may only name a file directly inside folder:
// no folder part, not "." or "..", not absolute, and not a link. False with the reason.
bool isPlainFileName(const QString &folder, const QString &name, QString *reason = nullptr);

} // namespace htsys
