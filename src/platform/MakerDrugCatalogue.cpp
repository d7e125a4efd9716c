/*
 * Downloads the drug catalogue from the maker's web server page by page and bulk-inserts each page
 * into the table described by the DrugList layout plan. Each request is a JSON POST of page
 * number, page size and institution code. The answer must be an object with code 1, an optional
 * data array of drug objects and a "you" flag saying whether more pages follow. Drug objects
 * become rows column by column in the plan's order, and a set of codes seen during this walk
 * decides whether a page brought anything new.
 */
#include "MakerDrugCatalogue.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "LongRun.h"
#include "MakerFiles.h"
#include "ModuleContext.h"
#include "PlatformServices.h"
#include "Query.h"
#include "Settings.h"
#include "stores/MakerFileStore.h"

#include <nlohmann/json.hpp>

#include <QSet>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Sent as pageSize with every request.
constexpr int PageSize = 40;
const QString KeyColumn = QStringLiteral("MED_LIST_CODG");

// An element's value as a column's: a missing key is the empty text, null or the text "null"
// leaves the column unset (NULL), any other value its text. A column that holds no texts (a
// date) is left unset for an empty value, which it cannot hold.
void addValue(db::BulkRows &rows, const ordered_json &element, const QString &column,
              bool textColumn)
{
    const auto it = element.find(column.toStdString());
    if (it == element.end()) {
        if (textColumn)
            rows.addUtf8("");
        else
            rows.addNull();
        return;
    }
    if (it->is_null()) {
        rows.addNull();
        return;
    }
    // A value that is not a string keeps its JSON text, e.g. the number 12.5 becomes "12.5" and
    // true becomes "true".
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text == "null" || (text.empty() && !textColumn))
        rows.addNull();
    else
        rows.addUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

// Reads the code used for the walk's progress check: the trimmed text of the key column, or empty
// when the key is absent or null, which makes the caller skip the element entirely.
QString codeOf(const ordered_json &element, const QString &keyColumn)
{
    const auto it = element.find(keyColumn.toStdString());
    if (it == element.end() || it->is_null())
        return QString();
    return QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump()).trimmed();
}

} // namespace

MakerDrugDownload DownloadMakerDrugCatalogue(db::Query &query,
                                             const std::function<void(const QString &)> &log,
                                             const MakerDrugRun &run)
{
    MakerDrugDownload out;
    if (!confirmMakerServerReachable())
        return out;
    ModuleContext &c = ctx();
    // Writes go through the main connection: a query with no connection, or one on the query
    // connection, is moved to it.
    if (!query.connection() || query.connection() == c.QueryConnection)
        query.setConnection(c.MainConnection);
    db::MakerFilePlan plan(db::MakerLayout::DrugList);
    if (!plan.prepare(query, c.CatalogueSchema, currentDialect())) {
        out.result = MakerDrugDownload::Result::Failed;
        log(QStringLiteral("药品目录下载失败：无法读取药品目录表"));
        return out;
    }
    const QStringList columns = plan.columns();
    // The search runs from the last column back and ignores case, so the plan's own spelling of
    // MED_LIST_CODG is the JSON key read later.
    qsizetype key = columns.size() - 1;
    while (key >= 0 && columns[key].compare(KeyColumn, Qt::CaseInsensitive) != 0)
        --key;
    if (key < 0) {
        out.result = MakerDrugDownload::Result::Failed;
        log(QStringLiteral("药品目录下载失败：药品目录表没有%1列").arg(KeyColumn));
        return out;
    }
    const QString url = makerWebServer() + QStringLiteral("/yibao/get_yb_zxy.php");
    QSet<QString> seen;
    for (int page = 1;; ++page) {
        serveLongRun();
        // The stop callback is not asked before page 1, so a walk always asks for one page unless
        // pageLimit is below 1.
        if (page > 1 && run.stopRequested && run.stopRequested()) {
            out.result = MakerDrugDownload::Result::Stopped;
            log(QStringLiteral("已停止下载（已下载 %1 页），药品目录未下载完成").arg(page - 1));
            return out;
        }
        if (page > run.pageLimit) {
            out.result = MakerDrugDownload::Result::Stopped;
            log(QStringLiteral("已下载 %1 页，达到上限，停止下载，药品目录未下载完成")
                    .arg(run.pageLimit));
            return out;
        }
        out.pages = page;
        const ordered_json request = {
            {"page", page}, {"pageSize", PageSize}, {"hoscode", c.InstitutionCode.toStdString()}};
        QString answer;
        PostXmlHttp(url, QString::fromStdString(request.dump()), QStringLiteral("application/json"),
                    answer);
        // Each failure sets Failed, logs the page and the reason, and returns the counts gathered
        // so far, including rows inserted from earlier pages.
        const auto failed = [&](const QString &why) {
            out.result = MakerDrugDownload::Result::Failed;
            log(QStringLiteral("第 %1 页下载失败：%2，药品目录未下载完成").arg(page).arg(why));
            return out;
        };
        if (answer.isEmpty())
            return failed(QStringLiteral("服务器没有应答"));
        // Parsing does not throw: text that is not JSON yields a discarded value, which fails the
        // object check below.
        const ordered_json reply = ordered_json::parse(answer.toStdString(), nullptr, false);
        if (!reply.is_object())
            return failed(QStringLiteral("服务器的应答不是药品数据"));
        const ordered_json &code = reply.contains("code") ? reply["code"] : ordered_json();
        if (!code.is_number_integer() || code.get<long long>() != 1)
            return failed(
                QStringLiteral("服务器返回 code=%1").arg(QString::fromStdString(code.dump())));
        const ordered_json &data = reply.contains("data") ? reply["data"] : ordered_json();
        // A missing or null data is not a failure. With you=0 the walk then completes; with you=1
        // it stops because the page brought no new drugs.
        if (!data.is_null() && !data.is_array())
            return failed(QStringLiteral("服务器的应答不是药品数据"));

        db::BulkRows rows(int(columns.size()));
        bool progress = false;
        if (data.is_array()) {
            for (const ordered_json &element : data) {
                if (!element.is_object())
                    continue;
                const QString drug = codeOf(element, columns[key]);
                if (drug.isEmpty())
                    continue;
                // Only a code not seen earlier in this walk counts as progress, but every element
                // with a code is handed to the insert statement, repeated ones too.
                if (!seen.contains(drug)) {
                    seen.insert(drug);
                    progress = true;
                }
                for (int i = 0; i < columns.size(); ++i)
                    addValue(rows, element, columns[i], plan.isTextColumn(i));
            }
        }
        if (!rows.isEmpty()) {
            if (!query.execBulk(plan.statement(0), rows)) {
                ShowMessageBox(QStringLiteral("数据执行错误,") + query.lastError().text,
                               QStringLiteral("错误"), QStringLiteral("error"), 1);
                return failed(QStringLiteral("数据库未能写入本页药品"));
            }
            // Adds the number of rows the database reports as affected by this page's bulk
            // statement.
            out.inserted += query.rowsAffected();
        }
        const ordered_json &total
            = reply.contains("totalCount") ? reply["totalCount"] : ordered_json();
        // The count logged is the answer's totalCount, or 0 when that is missing or not an
        // integer; it is not the number of elements in data.
        log(QStringLiteral("下载第 %1 页完成  ， 本页下载条数 %2 ")
                .arg(page)
                .arg(total.is_number_integer() ? total.get<long long>() : 0));
        const ordered_json &more = reply.contains("you") ? reply["you"] : ordered_json();
        // you=0 ends the walk as complete and you=1 asks for the next page; any other value or
        // type stops the walk at the check below.
        if (more.is_number_integer() && more.get<long long>() == 0) {
            out.result = MakerDrugDownload::Result::Complete;
            log(QStringLiteral("药品目录已下载完成"));
            return out;
        }
        if (!more.is_number_integer() || more.get<long long>() != 1) {
            out.result = MakerDrugDownload::Result::Stopped;
            log(QStringLiteral("第 %1 页的分页标志不正确（you=%2），停止下载")
                    .arg(page)
                    .arg(QString::fromStdString(more.dump())));
            return out;
        }
        if (!progress) {
            // A server that keeps saying "more" without new drugs would be asked forever.
            out.result = MakerDrugDownload::Result::Stopped;
            log(QStringLiteral("第 %1 页没有新的药品数据，停止下载，药品目录未下载完成").arg(page));
            return out;
        }
    }
}

} // namespace htsys
