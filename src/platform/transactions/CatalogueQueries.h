// The paged catalogue and dictionary queries: the local catalogue (1312, into the catalogue
// table or as an update of the merged catalogue), the relation of the catalogues (1316),
// the uploaded matches (1317), price limits (1318), self-pay proportions (1319), the
// ethnic-medicine preparations (1304) and the code dictionary (1901), each fetching one
// page and storing its rows; and the plain file download 9102. The caller owns the page
// loop (PagedDownload): it asks page 1, 2, ... while the result is 1 and reads the paging
// values (PageRowCount, RecordCount, PageCount) left in the module context.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// The text inputs of a query by the JSON member that carries them, in the order sent. A
// member goes into "data" when its value, trimmed, is not empty (the value is sent as it
// is), or always for the members the query always sends.
using QueryFields = QList<QPair<QString, QString>>;

enum class CatalogueQuery {
    Hilist,           // 1312 into the catalogue table yb_ka02
    HilistUpdateYbml, // 1312 as an update of the merged catalogue yb_ybml
    MedListMap,       // 1317 yb_ppml
    MedinsHilistMap,  // 1316 yb_ypml_ybml
    Lmtprc,           // 1318 yb_over_price
    Selfpay,          // 1319 yb_zlbl
    NatyPrepared,     // 1304 yb_drug_mzy
    DataDic,          // 1901 yb_dmzd_new (codes not stored yet)
};

// The transaction number of a query ("1312" ...).
QString catalogueQueryNumber(CatalogueQuery which);

// The most a page's answer may hold. A longer one is refused before it is read (with a
// line that asks for smaller pages), which bounds what a page costs whatever it holds.
constexpr qint64 MaxPageBytes = 4 * 1024 * 1024;

// What one page came to.
struct PageOutcome
{
    int result = -1; // 1 more pages follow, 0 the last page, -1 or a call-wrapper code
    // The platform answered this page with a refusal or without data: asking the same
    // page again may succeed. False for anything not answered (nothing is asked twice
    // after a failure of the exchange) and for a page whose rows could not be stored.
    bool refused = false;
};

// Fetches page PageNum of PageSize rows: the sign-in gate, the request, the call, the
// judgement of the answer (the message boxes of the query's failure rules), the paging
// values and the rows stored. A page whose rows cannot be stored gives -1.
PageOutcome QueryCataloguePage(db::Query &Query, const QString &OpterNo, CatalogueQuery Which,
                               const QueryFields &Fields, int PageNum, int PageSize);

// The named procedures: each builds its fields from its inputs and fetches one page.
int Tx1312QueryHilist(db::Query &Query, const QString &OpterNo, const QString &query_date,
                      const QString &hilist_code, const QString &insu_admdvs,
                      const QString &begndate, const QString &hilist_name, const QString &wubi,
                      const QString &pinyin, const QString &med_chrgitm_type,
                      const QString &chrgitm_lv, const QString &lmt_used_flag,
                      const QString &list_type, const QString &med_use_flag,
                      const QString &matn_used_flag, const QString &hilist_use_type,
                      const QString &lmt_cpnd_type, const QString &vali_flag,
                      const QString &updt_time, int PageNum, int PageSize);
int Tx1312QueryHilistUpdateYbml(db::Query &Query, const QString &OpterNo, const QString &query_date,
                                const QString &hilist_code, const QString &insu_admdvs,
                                const QString &begndate, const QString &hilist_name,
                                const QString &wubi, const QString &pinyin,
                                const QString &med_chrgitm_type, const QString &chrgitm_lv,
                                const QString &lmt_used_flag, const QString &list_type,
                                const QString &med_use_flag, const QString &matn_used_flag,
                                const QString &hilist_use_type, const QString &lmt_cpnd_type,
                                const QString &vali_flag, const QString &updt_time, int PageNum,
                                int PageSize);
int Tx1317QueryMedListMapByPage(db::Query &Query, const QString &OpterNo, const QString &query_date,
                                const QString &fixmedins_code, const QString &medins_list_codg,
                                const QString &medins_list_name, const QString &insu_admdvs,
                                const QString &list_type, const QString &med_list_codg,
                                const QString &begndate, const QString &vali_flag,
                                const QString &updt_time, int PageNum, int PageSize);
int Tx1316QueryMedinsHilistMapByPage(db::Query &Query, const QString &OpterNo,
                                     const QString &query_date, const QString &insu_admdvs,
                                     const QString &list_type, const QString &med_list_codg,
                                     const QString &begndate, const QString &vali_flag,
                                     const QString &updt_time, int PageNum, int PageSize);
int Tx1318QueryLmtprcByPage(db::Query &Query, const QString &OpterNo, const QString &hilist_code,
                            const QString &hilist_lmtpric_type, const QString &overlmt_dspo_way,
                            const QString &insu_admdvs, const QString &poolarea_no,
                            const QString &begndate, const QString &enddate, const QString &rid,
                            const QString &tabname, const QString &query_date,
                            const QString &vali_flag, const QString &updt_time, int PageNum,
                            int PageSize);
int Tx1319QuerySelfpayByPage(db::Query &Query, const QString &OpterNo, const QString &hilist_code,
                             const QString &query_date, const QString &selfpay_prop_psn_type,
                             const QString &selfpay_prop_type, const QString &insu_admdvs,
                             const QString &begndate, const QString &enddate,
                             const QString &vali_flag, const QString &rid, const QString &tabname,
                             const QString &poolarea_no, const QString &updt_time, int PageNum,
                             int PageSize);
int Tx1304QueryNatyPreparedByPage(db::Query &Query, const QString &OpterNo,
                                  const QString &updt_time, int PageNum, int PageSize);
// 0 success (the caller's loop runs once), -1 or a call-wrapper code.
int Tx1901QueryDataDic(db::Query &Query, const QString &OpterNo, const QString &type,
                       const QString &parent_value, const QString &admdvs, const QString &date,
                       const QString &vali_flag, int PageNum, int PageSize);

} // namespace htsys
