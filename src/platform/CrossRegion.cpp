/*
 * Builds the 1505 reconciliation objects from the rows of a cross-region list and drives two
 * exchanges with the provincial service. ReconcileCrossRegion indexes the list's rows by setlSn,
 * lets sendRowBatches turn rows into batches through crossRegionObject, and after each
 * Tx1505Medicine reads ctx().LastResponse to call mark on the matching rows. DownloadUnreconciled
 * repeats Tx1812Medicine page by page, hands each element to append, and carries the highest
 * loclDataVer back in version for the next request. Both read the service's answer only through
 * parsePlatformReply, after the transaction has left it in LastResponse.
 */
#include "CrossRegion.h"

#include "Envelope.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "RowObjects.h"
#include "transactions/RecordUploads.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

namespace htsys {

using nlohmann::ordered_json;

namespace {

QString text(const db::Query &row, const char *field)
{
    return row.field(QLatin1String(field)).asString();
}

// A settlement time as the service reads it: a date-time value, or a text of the list
// ("yyyy-MM-dd HH:mm:ss", a fraction allowed).
QString compactTime(const db::Query &row)
{
    const db::Field field = row.field(QStringLiteral("mdtrtSetlTime"));
    QDateTime time = field.asDateTime();
    // The text fallback keeps the first 19 characters, so "yyyy-MM-dd HH:mm:ss.123" loses its
    // fraction. A value that still does not parse gives an empty text in the object.
    if (!time.isValid())
        time = QDateTime::fromString(field.asString().left(19),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

// The elements of output.data; none when it is absent, null or the text "null".
const ordered_json &answerData(const PlatformReply &reply)
{
    // Static, so the returned reference stays valid when output.data is not an array. A reference
    // into the reply is valid only while that reply lives.
    static const ordered_json none = ordered_json::array();
    const ordered_json &data = reply.node(QStringLiteral("output.data"));
    return data.is_array() ? data : none;
}

bool noData(const PlatformReply &reply)
{
    const ordered_json &data = reply.node(QStringLiteral("output.data"));
    // node gives null for a missing path, so an absent output.data also counts as no data.
    return data.is_null() || (data.is_string() && data.get<std::string>() == "null");
}

const BatchRecord &crossRegionBatchRecord()
{
    // Built once and handed to sendRowBatches; its lambda reads each row's setlSn.
    static const BatchRecord record{
        QStringLiteral("1505"),
        [](const db::Query &row) { return row.field(QStringLiteral("setlSn")).asString(); },
        QString(), QStringLiteral("异地结算对账"), false};
    return record;
}

} // namespace

ordered_json crossRegionObject(const db::Query &row)
{
    ordered_json object = ordered_json::object();
    const auto put = [&](const char *name, const QString &value) {
        object[name] = value.toStdString();
    };
    put("mdtrtareaAdmdvs", text(row, "mdtrtareaAdmdvs"));
    put("insuplcAdmdvs", text(row, "insuplcAdmdvs"));
    put("fixmedinsNo", text(row, "fixmedinsNo"));
    put("psnNo", text(row, "psnNo"));
    put("medfeeSumamt", formatDecimal(row.value(QStringLiteral("medfeeSumamt")), 2));
    put("optinsPaySumamt", formatDecimal(row.value(QStringLiteral("optinsPaySumamt")), 2));
    put("mdtrtSetlTime", compactTime(row));
    put("trnsType", text(row, "trnsType"));
    put("mdtrtSeq", text(row, "mdtrtSeq"));
    put("setlSn", text(row, "setlSn"));
    return object;
}

CrossRegionRun
ReconcileCrossRegion(db::Query &list, const QString &workNo,
                     const std::function<void(int, const QString &, const QString &)> &mark,
                     const std::function<void(const QString &)> &log, int batchSize)
{
    CrossRegionRun run;
    // The rows of each settlement id, read once.
    QHash<QString, QList<int>> rowsOf;
    const int setlSn = list.fieldIndex(QStringLiteral("setlSn"));
    for (int r = 0; r < list.recordCount(); ++r)
        rowsOf[list.valueAt(r, setlSn).toString()] << r;
    // A separate query carries the requests; list is only read.
    db::Query work(ctx().MainConnection);
    run.held = sendRowBatches(
        list, batchSize, crossRegionObject,
        [&](const ordered_json &batch) {
            ++run.batches;
            ModuleContext &c = ctx();
            // A refused batch is counted and its text logged, and its rows stay unmarked.
            if (Tx1505Medicine(work, workNo, batch) != 0) {
                ++run.refused;
                log(c.LastResponse);
                return;
            }
            // Only ids sent in this batch are marked, so an element naming another batch's setlSn
            // does nothing here.
            QSet<QString> sent;
            for (const ordered_json &object : batch)
                sent.insert(jsonText(object["setlSn"]));
            // Every batch's answer marks its own rows.
            const PlatformReply reply = parsePlatformReply(c.LastResponse);
            for (const ordered_json &element : answerData(reply)) {
                const QString id = jsonText(
                    element.is_object() ? element.value("setlSn", ordered_json()) : ordered_json());
                if (!sent.contains(id))
                    continue;
                for (const int row : rowsOf.value(id)) {
                    mark(row, jsonText(element.value("succFlag", ordered_json())),
                         jsonText(element.value("prmmsg", ordered_json())));
                    // Counts rows, not elements: one element whose setlSn three rows share adds 3.
                    ++run.marked;
                }
            }
        },
        &crossRegionBatchRecord());
    return run;
}

UnreconciledDownload DownloadUnreconciled(db::Query &query, const QString &workNo,
                                          const QString &fixmedinsNo, const QString &begndate,
                                          const QString &enddate, qint64 &version,
                                          const std::function<void(const ordered_json &)> &append)
{
    UnreconciledDownload download;
    for (int page = 0;; ++page) {
        // Checked before the request, so at most CrossRegionPageLimit requests are sent.
        if (page == CrossRegionPageLimit) {
            download.status = UnreconciledDownload::PageLimit;
            return download;
        }
        // The version sent is kept for the progress test after the page.
        const qint64 asked = version;
        download.code
            = Tx1812Medicine(query, workNo, QString::number(asked), fixmedinsNo, begndate, enddate);
        if (download.code != 0) {
            download.status = UnreconciledDownload::Failed;
            return download;
        }
        const PlatformReply reply = parsePlatformReply(ctx().LastResponse);
        // A failed or refused answer ends as Unreadable; NoData is only tested on an accepted
        // answer.
        if (!reply.succeeded()) {
            download.status = UnreconciledDownload::Unreadable;
            return download;
        }
        if (noData(reply)) {
            download.status = UnreconciledDownload::NoData;
            return download;
        }
        const ordered_json &data = reply.node(QStringLiteral("output.data"));
        if (!data.is_array()) {
            download.status = UnreconciledDownload::Unreadable;
            return download;
        }
        for (const ordered_json &element : data) {
            // Elements that are no objects are neither handed on nor counted in rows.
            if (!element.is_object())
                continue;
            append(element);
            ++download.rows;
            bool ok = false;
            const qint64 v = jsonText(element.value("loclDataVer", ordered_json())).toLongLong(&ok);
            // A loclDataVer that is missing or not an integer is ignored, and version only ever
            // rises.
            if (ok && v > version)
                version = v;
        }
        // Only a page of exactly CrossRegionPageSize elements asks for more: 99 elements end with
        // Done, and so do 101.
        if (int(data.size()) != CrossRegionPageSize) {
            download.status = UnreconciledDownload::Done;
            return download;
        }
        // A full page that did not move the version on would be asked again for ever.
        if (version <= asked) {
            download.status = UnreconciledDownload::NoProgress;
            return download;
        }
        // Runs only between pages, not after the last one.
        serveLongRun();
    }
}

} // namespace htsys
