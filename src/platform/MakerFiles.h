// The maker's server and its text files. Every file entry of the catalogue tab runs through one
// frame: the file is the local copy under "txt" when the entry reads one and it is there, else
// it is fetched from the maker's download server after a reachability check; the whole file is
// checked before anything is written (an empty body, a web page, lines that are no catalogue
// lines); then its lines are written in one transaction, line after line with the wait form's
// progress text and the tab's progress bar, in statements of a batch of lines with bound
// values. The first failure undoes the run. Files are GBK text unless the whole file is UTF-8
// (gbk::EncodingDecider decides once per file); a file or a line past its bound is refused
// whole. The layouts and their statements are db::MakerFilePlan's.
#pragma once

#include "PlatformServices.h"
#include "Progress.h"

#include <QString>

namespace htsys {

namespace db {
class Query;
}

// The maker's web server (reachability check, drug service, log upload): config.ini [maker]
// web, "http://127.0.0.1" when not set.
QString makerWebServer();
// The maker's download server: config.ini [maker] download; by default the web server's host
// on port 81.
QString makerDownloadServer();
// A file on the download server: "/upload/" and the form-encoded UTF-8 name.
QString makerFileUrl(const QString &fileName);
// Before anything is fetched from the maker: true when the web server can be reached or the
// operator chose to go on regardless.
bool confirmMakerServerReachable();

// The longest line a maker's file may hold.
inline constexpr qint64 MaxMakerLineBytes = 1024 * 1024;

struct MakerRunOptions
{
    Progress progress;      // the tab's bar: maximum the lines of the file, position the line
    qint64 packetLimit = 0; // bytes a statement may carry; 0: the server's own limit
    qint64 maxFileBytes = MaxDownloadBytes;  // a file, downloaded or local
    qint64 maxLineBytes = MaxMakerLineBytes; // a line, its end left out
};

// What a file entry did.
struct MakerImport
{
    enum class Result {
        Done,
        NotRun, // no file to read, or the operator chose not to go on
        Failed, // shown; nothing of the file was written
    };
    Result result = Result::NotRun;
    bool downloaded = false;
    qint64 lines = 0;   // lines of the file
    qint64 written = 0; // lines taken and written
    int batches = 0;    // batches of lines sent (each one statement per statement of the layout)
    QString message;    // the failure, or what was written

    bool done() const { return result == Result::Done; }
};

// "1、直接从Qvora服务器下载限价目录": the served "price.txt", price limits above 0 with their
// remarks and the negotiated-drug flags.
MakerImport ImportPriceLimits(db::Query &query, const MakerRunOptions &options);
// "3、新系统导入支付价": the local "price.txt" (catalogue layout) into yb_ybml, else the served
// one (every non-herbal code, any price) into the price limits.
MakerImport ImportPaymentPrices(db::Query &query, const MakerRunOptions &options);
// "3、导入中药饮片支付价": "zhongyao.txt", a code's price limit or a herbal piece's price by name.
MakerImport ImportHerbalPrices(db::Query &query, const MakerRunOptions &options);
// "下载/导入最近变更目录": "chageprice.txt" into the change table (created when missing).
MakerImport ImportCatalogueChanges(db::Query &query, const MakerRunOptions &options);
// "导入医保目录限制及备注信息": the remarks of "price.txt" into yb_ka02.memo.
MakerImport ImportRestrictions(db::Query &query, const MakerRunOptions &options);
// "导入诊疗项目": the local "xiangmu.txt" into yb_ybml, else the served "price.txt" as
// ImportPaymentPrices takes it.
MakerImport ImportTreatmentItems(db::Query &query, const MakerRunOptions &options);
// "导入临时目录": the local "price.txt" into yb_ybml_tmp (emptied first), merged into yb_ybml
// with the withdrawals of the change table (created when missing).
MakerImport ImportTemporaryCatalogue(db::Query &query, const MakerRunOptions &options);
// "差异化导入西成药品目录" (the local file) and "从Qvora服务器上下载差异化西成药品目录" (the
// served one): the codes of "yb_drug_ml.txt" the drug catalogue lacks.
MakerImport ImportDrugList(db::Query &query, const MakerRunOptions &options, bool fromServer);

// "1、清空支付价": asks first. 0 when cleared, 1 when the operator declined, -1 on failure.
int ClearPaymentPrices(db::Query &query);
// "1、清空中药饮片支付价": asks first; as ClearPaymentPrices.
int ClearHerbalPrices(db::Query &query);

} // namespace htsys
