/*
 * Runs the paged catalogue queries (1312, 1316, 1317, 1318, 1319, 1304) and the dictionary query
 * 1901 through one routine, QueryCataloguePage, which reads per-query rules from a fixed table.
 * Each public TxNNNN function packs its arguments into named fields and calls it through page,
 * which keeps only the result code. QueryCataloguePage checks sign-in and sends the non-blank
 * fields, plus those always sent, with the page number and size. It then sorts the answer into one
 * of these cases: refusal, failure, absent output, non-object output, dictionary codes, or
 * catalogue rows handed to CataloguePageStore. Paging counts and LastResponse live in the shared
 * module context, where callers read them after each page.
 */
#include "transactions/CatalogueQueries.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Settings.h"
#include "stores/CataloguePageStore.h"
#include "stores/DictionaryStore.h"
#include "transactions/SignIn.h"

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Appended after a tab to the answer when a ZeroWithNote rule meets missing output.
const QString DownloadFailed = QStringLiteral("下载程序出错，请重新下载");

// What a member does when the platform refuses (a non-zero infcode).
enum class OnRefusal {
    Box,           // the err_msg in a box; paging values kept
    ZeroThenBox,   // paging values zeroed, then the box
    ZeroKeepAnswer // paging values zeroed; LastResponse := the answer; no box
};
// What a member does with an answer whose output is absent or null.
enum class OnNoData {
    Zero,           // paging values zeroed
    ZeroWithNote,   // LastResponse := answer + tab + the download note; paging zeroed
    ZeroBoxNoData,  // paging zeroed; "未下载到数据" in a box
    ZeroKeepAnswer, // paging zeroed; LastResponse := the answer
    // Only the 1901 rules use this, for both absent and null output.
    Nothing,        // nothing stored; the page counts as done
};

// One row per CatalogueQuery kind: its interface number, the fields sent even when blank, and how
// a refusal and an answer with absent or null output are handled.
struct QueryRules
{
    CatalogueQuery which;
    // Kept as a C string; catalogueQueryNumber converts it with fromLatin1.
    const char *infNo;
    // Names listed here are sent even when blank or only spaces; every other field is sent only
    // when non-blank after trimming.
    QStringList alwaysSent;
    OnRefusal refusal;
    // Used when the answer root has no "output" member.
    OnNoData absent;
    // Used when "output" is present but is not a JSON object.
    OnNoData null;
};

// Built once, on first use. Hilist and HilistUpdateYbml share 1312 and the same rules; they differ
// only in storeRows.
const QList<QueryRules> &queryRules()
{
    static const QList<QueryRules> rules = {
        {CatalogueQuery::Hilist, "1312", {}, OnRefusal::Box, OnNoData::Zero, OnNoData::Zero},
        {CatalogueQuery::HilistUpdateYbml,
         "1312",
         {},
         OnRefusal::Box,
         OnNoData::Zero,
         OnNoData::Zero},
        {CatalogueQuery::MedListMap,
         "1317",
         {},
         OnRefusal::ZeroThenBox,
         OnNoData::ZeroWithNote,
         OnNoData::ZeroWithNote},
        {CatalogueQuery::MedinsHilistMap,
         "1316",
         {},
         OnRefusal::ZeroThenBox,
         OnNoData::ZeroWithNote,
         OnNoData::ZeroWithNote},
        {CatalogueQuery::Lmtprc,
         "1318",
         {"updt_time"},
         OnRefusal::ZeroKeepAnswer,
         OnNoData::ZeroWithNote,
         OnNoData::ZeroBoxNoData},
        {CatalogueQuery::Selfpay,
         "1319",
         {"updt_time"},
         OnRefusal::ZeroKeepAnswer,
         OnNoData::ZeroWithNote,
         OnNoData::ZeroKeepAnswer},
        {CatalogueQuery::NatyPrepared,
         "1304",
         {"updt_time"},
         OnRefusal::Box,
         OnNoData::ZeroWithNote,
         OnNoData::ZeroWithNote},
        {CatalogueQuery::DataDic,
         "1901",
         {"date"},
         OnRefusal::Box,
         OnNoData::Nothing,
         OnNoData::Nothing},
    };
    return rules;
}

// A linear search; a kind with no row falls back to the first row, the Hilist rules.
const QueryRules &rulesOf(CatalogueQuery which)
{
    for (const QueryRules &r : queryRules())
        if (r.which == which)
            return r;
    return queryRules().first();
}

// Clears the three paging values that callers read after a page, so a failed page does not leave
// the counts of an earlier one.
void zeroPaging()
{
    ModuleContext &c = ctx();
    c.PageRowCount = c.RecordCount = c.PageCount = 0;
}

void showError(const QString &text)
{
    ShowApiMessageBox(text, messageCaption(), MB_ICONERROR);
}

// Reads the member as text, trims it and converts it with toLongLong. A non-object, a missing
// member or a non-integer text all give 0: " 12 " gives 12, while "12.5" gives 0.
qint64 integerMember(const ordered_json &object, const char *name)
{
    if (!object.is_object() || !object.contains(name))
        return 0;
    return jsonText(object[name]).trimmed().toLongLong();
}

// Picks the store method by query kind, with a store made for the context's CatalogueSchema.
// DataDic stores nothing here, because QueryCataloguePage returns before storeRows for it.
int storeRows(db::Query &query, CatalogueQuery which, const db::CatalogueRows &rows,
              const QString &answer)
{
    db::CataloguePageStore store(query, ctx().CatalogueSchema);
    switch (which) {
    case CatalogueQuery::Hilist:
        return store.storeHilistPage(rows);
    case CatalogueQuery::HilistUpdateYbml:
        return store.updateMergedCatalogue(rows);
    case CatalogueQuery::MedListMap:
        return store.storeMatchPage(rows);
    case CatalogueQuery::MedinsHilistMap:
        return store.storeHilistMapRows(rows);
    case CatalogueQuery::Selfpay:
        return store.storeSelfPayPage(rows);
    case CatalogueQuery::NatyPrepared:
        return store.storePreparedDrugPage(rows);
    // Only the price-limit page logs on failure, writing the store's last insert and then the
    // whole answer under "JYRZ".
    case CatalogueQuery::Lmtprc: {
        const int rc = store.storePriceLimitPage(rows);
        if (rc != 0) {
            WriteTradeLog(store.lastInsert(), QStringLiteral("JYRZ"));
            WriteTradeLog(answer, QStringLiteral("JYRZ"));
        }
        return rc;
    }
    case CatalogueQuery::DataDic:
        break;
    }
    return 0;
}

// Every refusal returns -1 with the second member true, whatever the rule. Only Box leaves the
// paging values as they were.
PageOutcome refused(const QueryRules &rules, const PlatformReply &reply, const QString &answer)
{
    ModuleContext &c = ctx();
    switch (rules.refusal) {
    case OnRefusal::Box:
        showError(reply.errMsg);
        break;
    case OnRefusal::ZeroThenBox:
        zeroPaging();
        showError(reply.errMsg);
        break;
    case OnRefusal::ZeroKeepAnswer:
        zeroPaging();
        c.LastResponse = answer;
        break;
    }
    return {-1, true};
}

// Nothing returns {0, false} at once. ZeroBoxNoData zeroes and shows its own box. The other rules
// set LastResponse as listed and fall through to the zeroing at the end, and all of them return
// {-1, true}.
PageOutcome withoutData(OnNoData rule, const QString &answer)
{
    ModuleContext &c = ctx();
    switch (rule) {
    case OnNoData::Nothing:
        return {0, false};
    case OnNoData::Zero:
        break;
    case OnNoData::ZeroWithNote:
        // The answer text "A" becomes "A", then one tab, then the download note.
        c.LastResponse = answer + QLatin1Char('\t') + DownloadFailed;
        break;
    case OnNoData::ZeroBoxNoData:
        zeroPaging();
        ShowApiMessageBox(QStringLiteral("未下载到数据"), messageCaption(), MB_ICONERROR);
        return {-1, true};
    case OnNoData::ZeroKeepAnswer:
        c.LastResponse = answer;
        break;
    }
    zeroPaging();
    return {-1, true};
}

} // namespace

// Gives "1312" for both hilist kinds, since they share a rules row.
QString catalogueQueryNumber(CatalogueQuery which)
{
    return QString::fromLatin1(rulesOf(which).infNo);
}

PageOutcome QueryCataloguePage(db::Query &Query, const QString &OpterNo, CatalogueQuery Which,
                               const QueryFields &Fields, int PageNum, int PageSize)
{
    ModuleContext &c = ctx();
    const QueryRules &rules = rulesOf(Which);
    // A sign-in failure returns before anything is sent and before any paging value changes.
    if (CheckSignIn(Query, OpterNo) != 0)
        return {-1, false};
    ordered_json data = ordered_json::object();
    // For 1318, a blank updt_time is still sent as an empty string, while a blank hilist_code is
    // left out.
    for (const auto &[name, value] : Fields) {
        if (rules.alwaysSent.contains(name) || !value.trimmed().isEmpty())
            data[name.toStdString()] = value.toStdString();
    }
    // Paging members go out as JSON numbers; every field goes out as a string.
    data["page_num"] = PageNum;
    data["page_size"] = PageSize;
    // The dictionary carries the pooling area in the envelope, not a person's.
    if (Which == CatalogueQuery::DataDic)
        c.InsuredPerson.insuplc_admdvs.clear();

    // The rows of the page are read from the answer once, into what the store writes; the
    // dictionary's codes come from the answer's document.
    db::CatalogueRows rows;
    // Only non-dictionary queries pass a rows buffer for callPlatform to fill. 1901 passes nullptr
    // and reads its codes from the reply node instead. MaxPageBytes bounds the answer read.
    const PlatformOutcome sent
        = callPlatform(catalogueQueryNumber(Which), OpterNo, {{"data", data}}, MaxPageBytes,
                       Which == CatalogueQuery::DataDic ? nullptr : &rows);
    // An answer over MaxPageBytes is not read. The message names the interface, the page and both
    // byte counts, and the paging values are left untouched.
    if (sent.unreadBytes > 0) {
        c.LastResponse = QStringLiteral("%1第%2页的应答有%3字节，超过每页最多%4字节，未读取；"
                                        "请减小每页条数后重新下载")
                             .arg(catalogueQueryNumber(Which))
                             .arg(PageNum)
                             .arg(sent.unreadBytes)
                             .arg(MaxPageBytes);
        return {sent.code, false};
    }
    // A nonzero call code is returned as it is; LastResponse is not set here.
    if (sent.code != 0)
        return {sent.code, false};
    const QString &answer = sent.reply;
    const PlatformReply &reply = sent.answer;
    // A refusal is checked before success, so each query's own refusal rule decides the message.
    if (reply.refused())
        return refused(rules, reply, answer);
    // An answer that is neither refused nor successful puts the raw answer in LastResponse and
    // returns -1.
    if (!reply.succeeded()) {
        c.LastResponse = answer;
        return {-1, false};
    }
    // Absent and non-object output follow separate rules. For example, 1318 zeroes paging and adds
    // the note when output is absent, but shows a box when output is null.
    if (!reply.root.contains("output"))
        return withoutData(rules.absent, answer);
    const ordered_json &output = reply.node(QStringLiteral("output"));
    if (!output.is_object())
        return withoutData(rules.null, answer);

    if (Which == CatalogueQuery::DataDic) {
        QString type;
        // The "type" field names the dictionary. If Fields holds it more than once, the last value
        // wins; if it holds none, type stays empty.
        for (const auto &[name, value] : Fields)
            if (name == QLatin1String("type"))
                type = value;
        QList<QPair<QString, QString>> codes;
        // A missing or non-array "list" yields no codes. A missing value or label member is read
        // from a null JSON.
        const ordered_json list = output.value("list", ordered_json::array());
        if (list.is_array())
            for (const ordered_json &item : list)
                codes.append({jsonText(item.value("value", ordered_json())),
                              jsonText(item.value("label", ordered_json()))});
        // A dictionary answer counts as one page of as many rows as codes, so the result is 0 and
        // paging ends.
        c.PageRowCount = c.RecordCount = int(codes.size());
        c.PageCount = 1;
        // A nonzero store result gives -1 after the counts are already set.
        if (db::DictionaryStore(Query).addMissingCodes(type, codes) != 0)
            return {-1, false};
        return {0, false};
    }

    // The counts come from output's "size", "recordCounts" and "pages"; any missing member reads
    // 0.
    c.PageRowCount = int(integerMember(output, "size"));
    c.RecordCount = int(integerMember(output, "recordCounts"));
    const qint64 pages = integerMember(output, "pages");
    c.PageCount = int(pages);
    // 1318 keeps the whole answer in LastResponse even on success.
    if (Which == CatalogueQuery::Lmtprc)
        c.LastResponse = answer;
    // more is true while pages remain after this one: page 2 of 5 gives 1, page 5 of 5 gives 0. A
    // missing "pages" member reads 0, so the result is 0.
    const bool more = qint64(PageNum) < pages;
    // Rows are stored before the result is chosen; a store failure gives -1 even when more pages
    // remain.
    if (storeRows(Query, Which, rows, answer) != 0)
        return {-1, false};
    return {more ? 1 : 0, false};
}

namespace {

// Keeps only the result code: 1 means more pages, 0 means done, and -1 or a call code means
// failure. The second member of PageOutcome is dropped.
int page(db::Query &query, const QString &opterNo, CatalogueQuery which, const QueryFields &fields,
         int pageNum, int pageSize)
{
    return QueryCataloguePage(query, opterNo, which, fields, pageNum, pageSize).result;
}

// Builds the same 17 fields for both 1312 kinds. Since 1312 has no always-sent fields, the blank
// ones are dropped later.
QueryFields hilistFields(const QString &query_date, const QString &hilist_code,
                         const QString &insu_admdvs, const QString &begndate,
                         const QString &hilist_name, const QString &wubi, const QString &pinyin,
                         const QString &med_chrgitm_type, const QString &chrgitm_lv,
                         const QString &lmt_used_flag, const QString &list_type,
                         const QString &med_use_flag, const QString &matn_used_flag,
                         const QString &hilist_use_type, const QString &lmt_cpnd_type,
                         const QString &vali_flag, const QString &updt_time)
{
    return {{"query_date", query_date},
            {"hilist_code", hilist_code},
            {"insu_admdvs", insu_admdvs},
            {"begndate", begndate},
            {"hilist_name", hilist_name},
            {"wubi", wubi},
            {"pinyin", pinyin},
            {"med_chrgitm_type", med_chrgitm_type},
            {"chrgitm_lv", chrgitm_lv},
            {"lmt_used_flag", lmt_used_flag},
            {"list_type", list_type},
            {"med_use_flag", med_use_flag},
            {"matn_used_flag", matn_used_flag},
            {"hilist_use_type", hilist_use_type},
            {"lmt_cpnd_type", lmt_cpnd_type},
            {"vali_flag", vali_flag},
            {"updt_time", updt_time}};
}

} // namespace

// Rows go to storeHilistPage. A refusal shows a box and keeps the paging values, and missing
// output only zeroes them.
int Tx1312QueryHilist(db::Query &Query, const QString &OpterNo, const QString &query_date,
                      const QString &hilist_code, const QString &insu_admdvs,
                      const QString &begndate, const QString &hilist_name, const QString &wubi,
                      const QString &pinyin, const QString &med_chrgitm_type,
                      const QString &chrgitm_lv, const QString &lmt_used_flag,
                      const QString &list_type, const QString &med_use_flag,
                      const QString &matn_used_flag, const QString &hilist_use_type,
                      const QString &lmt_cpnd_type, const QString &vali_flag,
                      const QString &updt_time, int PageNum, int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::Hilist,
                hilistFields(query_date, hilist_code, insu_admdvs, begndate, hilist_name, wubi,
                             pinyin, med_chrgitm_type, chrgitm_lv, lmt_used_flag, list_type,
                             med_use_flag, matn_used_flag, hilist_use_type, lmt_cpnd_type,
                             vali_flag, updt_time),
                PageNum, PageSize);
}

// Sends the same request as Tx1312QueryHilist; the rows go to updateMergedCatalogue instead.
int Tx1312QueryHilistUpdateYbml(db::Query &Query, const QString &OpterNo, const QString &query_date,
                                const QString &hilist_code, const QString &insu_admdvs,
                                const QString &begndate, const QString &hilist_name,
                                const QString &wubi, const QString &pinyin,
                                const QString &med_chrgitm_type, const QString &chrgitm_lv,
                                const QString &lmt_used_flag, const QString &list_type,
                                const QString &med_use_flag, const QString &matn_used_flag,
                                const QString &hilist_use_type, const QString &lmt_cpnd_type,
                                const QString &vali_flag, const QString &updt_time, int PageNum,
                                int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::HilistUpdateYbml,
                hilistFields(query_date, hilist_code, insu_admdvs, begndate, hilist_name, wubi,
                             pinyin, med_chrgitm_type, chrgitm_lv, lmt_used_flag, list_type,
                             med_use_flag, matn_used_flag, hilist_use_type, lmt_cpnd_type,
                             vali_flag, updt_time),
                PageNum, PageSize);
}

// A refusal here zeroes paging and then shows a box, and missing output adds the download note.
// The rows go to storeMatchPage.
int Tx1317QueryMedListMapByPage(db::Query &Query, const QString &OpterNo, const QString &query_date,
                                const QString &fixmedins_code, const QString &medins_list_codg,
                                const QString &medins_list_name, const QString &insu_admdvs,
                                const QString &list_type, const QString &med_list_codg,
                                const QString &begndate, const QString &vali_flag,
                                const QString &updt_time, int PageNum, int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::MedListMap,
                {{"query_date", query_date},
                 {"fixmedins_code", fixmedins_code},
                 {"medins_list_codg", medins_list_codg},
                 {"medins_list_name", medins_list_name},
                 {"insu_admdvs", insu_admdvs},
                 {"list_type", list_type},
                 {"med_list_codg", med_list_codg},
                 {"begndate", begndate},
                 {"vali_flag", vali_flag},
                 {"updt_time", updt_time}},
                PageNum, PageSize);
}

int Tx1316QueryMedinsHilistMapByPage(db::Query &Query, const QString &OpterNo,
                                     const QString &query_date, const QString &insu_admdvs,
                                     const QString &list_type, const QString &med_list_codg,
                                     const QString &begndate, const QString &vali_flag,
                                     const QString &updt_time, int PageNum, int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::MedinsHilistMap,
                {{"query_date", query_date},
                 {"insu_admdvs", insu_admdvs},
                 {"list_type", list_type},
                 {"med_list_codg", med_list_codg},
                 {"begndate", begndate},
                 {"vali_flag", vali_flag},
                 {"updt_time", updt_time}},
                PageNum, PageSize);
}

// updt_time is always sent. A refusal puts the answer in LastResponse without a box, and a null
// output shows "未下载到数据" in a box.
int Tx1318QueryLmtprcByPage(db::Query &Query, const QString &OpterNo, const QString &hilist_code,
                            const QString &hilist_lmtpric_type, const QString &overlmt_dspo_way,
                            const QString &insu_admdvs, const QString &poolarea_no,
                            const QString &begndate, const QString &enddate, const QString &rid,
                            const QString &tabname, const QString &query_date,
                            const QString &vali_flag, const QString &updt_time, int PageNum,
                            int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::Lmtprc,
                {{"hilist_code", hilist_code},
                 {"hilist_lmtpric_type", hilist_lmtpric_type},
                 {"overlmt_dspo_way", overlmt_dspo_way},
                 {"insu_admdvs", insu_admdvs},
                 {"poolarea_no", poolarea_no},
                 {"begndate", begndate},
                 {"enddate", enddate},
                 {"rid", rid},
                 {"tabname", tabname},
                 {"query_date", query_date},
                 {"vali_flag", vali_flag},
                 {"updt_time", updt_time}},
                PageNum, PageSize);
}

// updt_time is always sent. A null output puts the answer in LastResponse without the note, and
// the rows go to storeSelfPayPage.
int Tx1319QuerySelfpayByPage(db::Query &Query, const QString &OpterNo, const QString &hilist_code,
                             const QString &query_date, const QString &selfpay_prop_psn_type,
                             const QString &selfpay_prop_type, const QString &insu_admdvs,
                             const QString &begndate, const QString &enddate,
                             const QString &vali_flag, const QString &rid, const QString &tabname,
                             const QString &poolarea_no, const QString &updt_time, int PageNum,
                             int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::Selfpay,
                {{"hilist_code", hilist_code},
                 {"query_date", query_date},
                 {"selfpay_prop_psn_type", selfpay_prop_psn_type},
                 {"selfpay_prop_type", selfpay_prop_type},
                 {"insu_admdvs", insu_admdvs},
                 {"begndate", begndate},
                 {"enddate", enddate},
                 {"vali_flag", vali_flag},
                 {"rid", rid},
                 {"tabname", tabname},
                 {"poolarea_no", poolarea_no},
                 {"updt_time", updt_time}},
                PageNum, PageSize);
}

// Sends only updt_time, even when blank. A refusal shows a box and keeps the paging values; the
// rows go to storePreparedDrugPage.
int Tx1304QueryNatyPreparedByPage(db::Query &Query, const QString &OpterNo,
                                  const QString &updt_time, int PageNum, int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::NatyPrepared, {{"updt_time", updt_time}}, PageNum,
                PageSize);
}

// date is sent even when blank. The insured person's insuplc_admdvs is cleared before sending, and
// the answer's codes go to the dictionary of type, not to a catalogue table.
int Tx1901QueryDataDic(db::Query &Query, const QString &OpterNo, const QString &type,
                       const QString &parent_value, const QString &admdvs, const QString &date,
                       const QString &vali_flag, int PageNum, int PageSize)
{
    return page(Query, OpterNo, CatalogueQuery::DataDic,
                {{"type", type},
                 {"parent_value", parent_value},
                 {"admdvs", admdvs},
                 {"date", date},
                 {"vali_flag", vali_flag}},
                PageNum, PageSize);
}

} // namespace htsys
