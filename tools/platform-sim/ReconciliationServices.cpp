/*
 * Simulates the insurance centre's side of reconciliation. Settlements registered through
 * addSettlement are kept in a mutex-guarded State that install's handlers capture by shared
 * pointer, so the handlers keep using it after the service object is gone. 3201 sums the
 * registered settlements that match a request's filters and compares the sums with the sent
 * totals. 9101 stores uploaded bytes under a new FQ number. 3202 takes such an upload, unzips its
 * first entry, checks its tab-separated lines against the sent totals, compares them settlement by
 * settlement and hands a zipped result file to the simulator under a new RQ number.
 */
#include "ReconciliationServices.h"

#include "SimSupport.h"

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace htsys::sim {

using nlohmann::ordered_json;

// Shared by every copy of the service and by the installed handlers, with every member read and
// written under mutex. counter numbers the 9101 uploads and results numbers the 3202 result files;
// lastLines holds the raw lines of the latest 3202 that passed its total checks.
struct ReconciliationServices::State
{
    mutable std::mutex mutex;
    std::vector<CentreSettlement> settlements;
    std::map<std::string, std::string> uploads; // file_qury_no -> bytes
    std::vector<std::string> lastLines;
    std::string resultEntryName;
    unsigned long long counter = 0, results = 0;
};

namespace {

// "12.50", "-3", "7.1" in hundredths; false for anything else.
bool parseCents(const std::string &text, long long &cents)
{
    if (text.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    // Digits before the point build whole and at most two digits after it build part; a second
    // point, a letter or a lone sign is refused.
    long long whole = 0, part = 0;
    int partDigits = 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!point)
                whole = whole * 10 + (c - '0');
            else if (partDigits < 2) {
                part = part * 10 + (c - '0');
                ++partDigits;
            } else if (c != '0') {
                return false; // more than two decimals
            }
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    // Pads the fraction to two digits. For "-3.5": whole 3, part 5 with one digit becomes 50, and
    // cents is -(300 + 50) = -350; "1." gives 100.
    while (partDigits < 2) {
        part *= 10;
        ++partDigits;
    }
    cents = (whole * 100 + part) * (negative ? -1 : 1);
    return true;
}

std::string centsText(long long cents)
{
    char buffer[40];
    // Prints the magnitude and adds the sign separately, so -5 becomes "-0.05" rather than a
    // negative remainder; 1234 becomes "12.34".
    const long long a = cents < 0 ? -cents : cents;
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "", a / 100, a % 100);
    return buffer;
}

// Keeps empty fields: "a\t\tb" gives three fields, a trailing tab gives an empty last field, and a
// line without tabs gives one field.
std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find('\t', from);
        if (at == std::string::npos) {
            fields.push_back(line.substr(from));
            return fields;
        }
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
}

bool inArea(const CentreSettlement &s, const std::string &setlOptins)
{
    // Compares the first four characters of each code, so "330100" and "330199" share an area.
    // Shorter codes are compared whole, and an empty setl_optins matches only settlements with an
    // empty clrOptins.
    return s.clrOptins.substr(0, 4) == setlOptins.substr(0, 4);
}

bool takenBy(const CentreSettlement &s, const std::string &refundFlag)
{
    // Flag "0" also drops settlements whose amount is zero or negative. Any flag other than "0" or
    // "1", including an empty one, takes every settlement.
    if (refundFlag == "0")
        return !s.refund && s.medfeeCents > 0;
    if (refundFlag == "1")
        return s.refund;
    return true;
}

// One line of a detail file as the institution writes it.
struct DetailLine
{
    std::string setlId, mdtrtId, psnNo, refundFlag;
    long long medfee = 0, fund = 0, acct = 0;
};

} // namespace

std::string zipOneFile(const std::string &entryName, const std::string &content)
{
    // The archive is built in a temporary file whose name joins the process id and a process-wide
    // counter, so concurrent calls use distinct paths. The file is read back and then removed. Any
    // libzip failure gives an empty string.
    static std::atomic<unsigned> made{0};
    const auto path
        = std::filesystem::temp_directory_path()
          / ("htsys-sim-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".zip");
    int error = 0;
    zip_t *za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return {};
    // With freep 0, libzip reads content in place rather than taking ownership. It must stay alive
    // until zip_close, which runs before this function returns.
    zip_source_t *src = zip_source_buffer(za, content.data(), content.size(), 0);
    if (!src || zip_file_add(za, entryName.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add refused still belongs to the caller, so it is freed here.
        zip_source_free(src);
        zip_discard(za);
        return {};
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    return bytes.str();
}

std::string firstFileOfZip(const std::string &archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // Reads the archive from memory without touching the disk, and only ever looks at entry 0.
    zip_source_t *src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!src)
        return {};
    zip_t *za = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!za) {
        // When zip_open_from_source fails, the source is still the caller's to free; on success,
        // zip_close below frees it along with the archive.
        zip_source_free(src);
        return {};
    }
    std::string content;
    zip_stat_t st;
    if (zip_get_num_entries(za, 0) > 0 && zip_stat_index(za, 0, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen_index(za, 0, 0)) {
            // Sizes the buffer from the entry's stat and then shrinks it to what zip_fread
            // actually returned; a read error (-1) leaves an empty result.
            content.resize(size_t(st.size));
            const zip_int64_t read = zip_fread(f, content.data(), st.size);
            content.resize(read > 0 ? size_t(read) : 0);
            zip_fclose(f);
        }
    }
    zip_close(za);
    return content;
}

ReconciliationServices::ReconciliationServices()
    : state(std::make_shared<State>())
{}

void ReconciliationServices::addSettlement(CentreSettlement settlement)
{
    std::lock_guard lock(state->mutex);
    state->settlements.push_back(std::move(settlement));
}

std::string ReconciliationServices::uploaded(const std::string &fileQuryNo) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->uploads.find(fileQuryNo);
    return it == state->uploads.end() ? std::string() : it->second;
}

std::vector<std::string> ReconciliationServices::lastDetailLines() const
{
    std::lock_guard lock(state->mutex);
    return state->lastLines;
}

void ReconciliationServices::setResultEntryName(std::string name)
{
    std::lock_guard lock(state->mutex);
    state->resultEntryName = std::move(name);
}

ReconciliationServices::Totals
ReconciliationServices::totals(const std::string &insutype, const std::string &clrType,
                               const std::string &setlOptins, const std::string &begin,
                               const std::string &end, const std::string &refundFlag) const
{
    Totals t;
    std::lock_guard lock(state->mutex);
    for (const CentreSettlement &s : state->settlements) {
        // An empty insutype or clrType means no filter on that field. Days are compared as
        // "yyyy-MM-dd" strings, whose text order is date order. Both ends of the period are
        // inclusive.
        if ((!insutype.empty() && s.insutype != insutype)
            || (!clrType.empty() && s.clrType != clrType) || !inArea(s, setlOptins) || s.day < begin
            || s.day > end || !takenBy(s, refundFlag))
            continue;
        t.medfeeCents += s.medfeeCents;
        t.fundCents += s.fundCents;
        t.acctCents += s.acctCents;
        ++t.count;
    }
    return t;
}

void ReconciliationServices::install(PlatformSimulator &simulator)
{
    const std::shared_ptr<State> st = state;
    // The copy shares the same State through its shared pointer, so 3201 sees every settlement
    // added later through any copy.
    ReconciliationServices self = *this;

    simulator.setHandler("3201", [self](const Request &request) -> ordered_json {
        const ordered_json &data = inputNode(request);
        long long medfee = 0, fund = 0, acct = 0, count = 0;
        if (!parseCents(text(member(data, "medfee_sumamt")), medfee)
            || !parseCents(text(member(data, "fund_pay_sumamt")), fund)
            || !parseCents(text(member(data, "acct_pay")), acct)
            || !parseCents(text(member(data, "fixmedins_setl_cnt")), count))
            return refusal("对账金额或笔数格式错误");
        const std::string begin = text(member(data, "stmt_begndate"));
        const std::string end = text(member(data, "stmt_enddate"));
        if (begin.empty() || end.empty())
            return refusal("对账开始日期和结束日期不能为空");
        const Totals t = self.totals(text(member(data, "insutype")), text(member(data, "clr_type")),
                                     text(member(data, "setl_optins")), begin, end,
                                     text(member(data, "refd_setl_flag")));
        ordered_json info;
        // When no settlement matches, the result is "1" whatever totals were sent.
        if (t.count == 0 && t.medfeeCents == 0) {
            info = {{"stmt_rslt", "1"}, {"stmt_rslt_dscr", "未检索到总对账信息"}};
        } else if (t.medfeeCents == medfee && t.fundCents == fund && t.acctCents == acct
                   && t.count * 100 == count) {
            info = {{"stmt_rslt", "0"}, {"stmt_rslt_dscr", "对账平"}};
        } else {
            // A mismatch reports the centre's own totals, so the caller can see which side
            // differs.
            info = {{"stmt_rslt", "1"},
                    {"stmt_rslt_dscr", "总额对账不平：中心医疗费总额" + centsText(t.medfeeCents)
                                           + "，基金支付" + centsText(t.fundCents) + "，个人账户"
                                           + centsText(t.acctCents) + "，笔数"
                                           + std::to_string(t.count)}};
        }
        return {{"output", {{"stmtinfo", info}}}};
    });

    simulator.setHandler("9101", [st](const Request &request) -> ordered_json {
        const ordered_json &in = inputNode(request, "fsuploadin");
        const ordered_json &bytes = member(in, "in");
        if (!bytes.is_array())
            return refusal("文件上传入参fsuploadin缺少in");
        if (text(member(in, "filename")).empty())
            return refusal("文件上传入参fsuploadin缺少filename");
        // The institution code inside fsuploadin must equal the one in the envelope.
        if (text(member(in, "fixmedins_code")) != text(member(request.json, "fixmedins_code")))
            return refusal("文件上传的定点医药机构编号与报文不符");
        std::string content;
        content.reserve(bytes.size());
        for (const ordered_json &b : bytes) {
            // Each element is one signed byte; -1 is stored as the byte 0xFF, so a zip uploaded
            // this way keeps its binary content.
            if (!b.is_number_integer() || b.get<long long>() < -128 || b.get<long long>() > 127)
                return refusal("文件内容in只能是-128到127的整数");
            content.push_back(char(static_cast<signed char>(b.get<int>())));
        }
        // The lock is taken only after validation. A refused upload therefore uses no counter
        // value, and each stored upload takes the next one.
        std::lock_guard lock(st->mutex);
        const std::string number = numbered("FQ", ++st->counter, 10);
        st->uploads[number] = std::move(content);
        return {{"output", {{"file_qury_no", number}, {"filename", text(member(in, "filename"))}}}};
    });

    PlatformSimulator *sim = &simulator;
    simulator.setHandler("3202", [st, sim](const Request &request) -> ordered_json {
        const ordered_json &data = inputNode(request);
        const std::string fileQuryNo = text(member(data, "file_qury_no"));
        std::string archive;
        {
            std::lock_guard lock(st->mutex);
            const auto it = st->uploads.find(fileQuryNo);
            if (it == st->uploads.end())
                return refusal("文件查询号不存在：" + fileQuryNo);
            archive = it->second;
        }
        // Requires at least four bytes beginning with "PK" before unzipping. A damaged archive
        // that passes this test yields no content and so no lines, which then must match zero
        // totals.
        if (archive.size() < 4 || archive.compare(0, 2, "PK") != 0)
            return refusal("上传的对账明细文件不是zip压缩包");
        const std::string content = firstFileOfZip(archive);
        // The lines of the institution's file.
        std::vector<DetailLine> lines;
        std::vector<std::string> raw;
        long long medfee = 0, fund = 0, cash = 0;
        std::istringstream in(content);
        std::string line;
        // Strips a trailing CR so CRLF files parse. Blank lines are skipped and not counted, so
        // the line number in a format refusal counts only non-blank lines.
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            raw.push_back(line);
            const std::vector<std::string> f = splitTabs(line);
            DetailLine d;
            // Each line has seven fields: setl_id, mdtrt_id, psn_no, medical fee, fund payment,
            // account payment and refund flag. For "S1\tM1\tP1\t100.00\t60.00\t10.00\t0", medfee
            // gains 10000, fund 6000 and cash 9000.
            if (f.size() != 7 || !parseCents(f[3], d.medfee) || !parseCents(f[4], d.fund)
                || !parseCents(f[5], d.acct))
                return refusal("对账明细文件第" + std::to_string(raw.size()) + "行格式错误");
            d.setlId = f[0];
            d.mdtrtId = f[1];
            d.psnNo = f[2];
            d.refundFlag = f[6];
            medfee += d.medfee;
            fund += d.fund;
            // Cash here is the medical fee minus the account payment only; the fund payment is not
            // subtracted.
            cash += d.medfee - d.acct;
            lines.push_back(d);
        }
        long long sentMedfee = 0, sentFund = 0, sentCash = 0;
        // Unlike 3201, the count here must be a JSON integer and is compared with the number of
        // lines directly, not in hundredths.
        const ordered_json &sentCount = member(data, "fixmedins_setl_cnt");
        if (!parseCents(text(member(data, "medfee_sumamt")), sentMedfee)
            || !parseCents(text(member(data, "fund_pay_sumamt")), sentFund)
            || !parseCents(text(member(data, "cash_payamt")), sentCash)
            || !sentCount.is_number_integer())
            return refusal("明细对账的汇总金额或笔数格式错误");
        if (sentMedfee != medfee || sentFund != fund || sentCash != cash
            || sentCount.get<long long>() != (long long)lines.size())
            return refusal("明细对账的汇总数据与对账明细文件不符");

        const std::string begin = text(member(data, "stmt_begndate"));
        const std::string end = text(member(data, "stmt_enddate"));
        const std::string clrType = text(member(data, "clr_type"));
        const std::string optins = text(member(data, "setl_optins"));
        const std::string flag = text(member(data, "refd_setl_flag"));
        std::string result, entryName;
        unsigned long long results = 0;
        {
            std::lock_guard lock(st->mutex);
            // lastLines is updated only once the sent totals agree with the file.
            st->lastLines = raw;
            std::set<std::string> seen;
            for (const CentreSettlement &s : st->settlements) {
                // Unlike totals, the clearing institution must match exactly and insutype is not
                // filtered. Only flag "0" narrows the selection; any other flag takes refunds and
                // non-refunds alike.
                if (s.clrType != clrType || s.clrOptins != optins || s.day < begin || s.day > end
                    || (flag == "0" && !takenBy(s, "0")))
                    continue;
                const DetailLine *local = nullptr;
                // When several lines carry the same setl_id, the last one is compared.
                for (const DetailLine &d : lines)
                    if (d.setlId == s.setlId)
                        local = &d;
                // Defaults describe a matching settlement. A settlement found only at the centre
                // gets result "1" and refund column "101"; an amount mismatch keeps the refund
                // column and sets result "1".
                std::string rslt = "0", refund = s.refund ? "1" : "0", memo = "null";
                if (!local) {
                    rslt = "1";
                    refund = "101";
                    memo = "中心有本地无，险种" + s.insutype;
                } else {
                    // A line counts as seen only when it matched a selected settlement. A line for
                    // a settlement filtered out above is therefore reported as local-only below.
                    seen.insert(s.setlId);
                    if (local->medfee != s.medfeeCents || local->fund != s.fundCents
                        || local->acct != s.acctCents) {
                        rslt = "1";
                        memo = "金额不符，中心医疗费总额" + centsText(s.medfeeCents);
                    }
                }
                // Each result line has ten tab-separated columns, with the centre's amounts in the
                // last three.
                result += s.psnNo + "\t" + s.mdtrtId + "\t" + s.setlId + "\t" + s.msgid + "\t"
                          + rslt + "\t" + refund + "\t" + memo + "\t" + centsText(s.medfeeCents)
                          + "\t" + centsText(s.fundCents) + "\t" + centsText(s.acctCents) + "\n";
            }
            // Lines with no selected centre settlement get "null" as msgid and result "1", and
            // carry the file's own refund flag and amounts.
            for (const DetailLine &d : lines)
                if (!seen.count(d.setlId))
                    result += d.psnNo + "\t" + d.mdtrtId + "\t" + d.setlId + "\tnull\t1\t"
                              + d.refundFlag + "\t本地有中心无\t" + centsText(d.medfee) + "\t"
                              + centsText(d.fund) + "\t" + centsText(d.acct) + "\n";
            // The result number and entry name are both taken under the lock, so concurrent 3202
            // calls get distinct numbers.
            results = ++st->results;
            entryName = st->resultEntryName;
        }
        const std::string number = numbered("RQ", results, 10);
        const std::string fileName = "STMT_RESULT_" + number + ".zip";
        // setResultEntryName overrides the inner file name; when it is empty, the name follows the
        // RQ number.
        if (entryName.empty())
            entryName = "STMT_RESULT_" + number + ".txt";
        // The zipped result is handed to the simulator under the RQ number that the answer reports
        // as file_qury_no.
        sim->addFile(number, zipOneFile(entryName, result));
        return {{"output",
                 {{"fileinfo",
                   {{"file_qury_no", number},
                    {"filename", fileName},
                    {"dld_endtime", "2099-12-31 23:59:59"}}}}}};
    });
}

} // namespace htsys::sim
