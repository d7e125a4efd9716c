/*
 * Simulates the platform's catalogue downloads on a PlatformSimulator. The constructor registers
 * one handler for each version-file catalogue in the layout table, one for each paged query and
 * one for the 1901 dictionary, and each handler forwards the request's input to Private. Version
 * files are kept per catalogue in the order they were added; publish turns each one into a file
 * the simulator serves under its query number, and versionAnswer points a caller at the file after
 * the version it names. Paged rows, pending page refusals and dictionaries sit in maps beside
 * them, all guarded by one mutex. Generated lines and rows depend only on their arguments, so the
 * same calls produce the same data.
 */
#include "SimCatalogues.h"

#include "SimArchive.h"
#include "SimSupport.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

// The platform's version files: fields per line, where the version, the code and the
// names stand, and the fields that hold dates.
struct FileLayout
{
    // The catalogue number this layout belongs to, matched by fileLayout.
    const char *infno;
    // How many tab-separated fields each line of the catalogue's file has.
    int fields;
    // Zero-based field that carries the version name on every generated line.
    int version;
    // Zero-based field that gets the item code; generatedLine also writes a code at field 0, so a
    // layout with code 10 has it twice.
    int code;
    // Fields filled with two to four generated Chinese words.
    std::vector<int> names;
    // Fields filled with a generated date and time text.
    std::vector<int> dates;
    // Prefix of the generated codes.
    const char *codePrefix;
};

// Built once on first use; e.g. a 1307 line has 24 fields, with the version at 22 and codes at 0
// and 10.
const std::vector<FileLayout> &fileLayouts()
{
    static const std::vector<FileLayout> layouts = {
        {"1301", 91, 83, 0, {1, 3, 7, 53}, {36, 37, 80, 81}, "XA"},
        {"1302", 20, 18, 0, {1, 2}, {11, 12, 15, 16}, "T0"},
        {"1303", 20, 18, 0, {1}, {11, 12}, "ZJ"},
        {"1305", 30, 15, 0, {2, 9}, {11, 12}, "00"},
        {"1306", 72, 70, 0, {1, 6}, {71}, "C1"},
        {"1307", 24, 22, 10, {2, 4, 6, 8, 11}, {20, 21}, "A0"},
        {"1308", 25, 22, 0, {1, 3, 5}, {20, 21}, "00"},
        {"1309", 14, 11, 0, {1, 3, 5}, {9, 12}, "M0"},
        {"1310", 15, 12, 0, {1, 3}, {11, 13}, "BZ"},
        {"1311", 13, 10, 0, {1, 3}, {8, 9}, "RJ"},
        {"1313", 12, 9, 0, {1, 3}, {7, 8}, "M8"},
        {"1314", 14, 12, 0, {2, 4, 6}, {10, 11}, "A0"},
        {"1315", 14, 12, 0, {2, 4, 6}, {10, 11}, "B0"},
    };
    return layouts;
}

// Linear search of the table; nullptr for a number not in it, which fieldCount, versionField and
// generatedLine turn into 0, -1 and an empty line.
const FileLayout *fileLayout(const std::string &infno)
{
    for (const FileLayout &l : fileLayouts())
        if (infno == l.infno)
            return &l;
    return nullptr;
}

const char *const Words[] = {
    "阿莫西林", "胶囊", "颗粒", "片剂",   "注射液", "复方", "维生素", "口服液", "制药", "有限公司",
    "中药",     "饮片", "当归", "黄芪",   "甘草",   "人参", "感冒",   "清热",   "解毒", "消炎",
    "止咳",     "糖浆", "软膏", "滴眼液", "盐酸",   "硫酸", "缓释",   "肠溶",   "分散", "医疗器械"};
// The number of words, 30, used as the modulus that keeps every pick inside Words.
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

// Concatenates `words` picks at (index*7 + field*13 + w*5) % WordCount; e.g. index 1, field 2 with
// two words picks 33 % 30 = 3 and 38 % 30 = 8, giving 片剂 then 制药.
std::string chineseText(long index, int field, int words)
{
    std::string out;
    for (int w = 0; w < words; ++w)
        out += Words[(index * 7 + field * 13 + w * 5) % WordCount];
    return out;
}

std::string code(const char *prefix, long index)
{
    return numbered(prefix, static_cast<unsigned long long>(index), 18);
}

// Year 2018 to 2024, month 1 to 12 and day 1 to 28, so every date exists; hour and minute come
// from the field. E.g. index 30, field 36 gives 2020-07-03 12:12:00.
std::string dateText(long index, int field)
{
    char text[32];
    std::snprintf(text, sizeof text, "20%02ld-%02ld-%02ld %02d:%02d:00", 18 + index % 7,
                  1 + index % 12, 1 + index % 28, field % 24, (field * 7) % 60);
    return text;
}

bool contains(const std::vector<int> &list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The members the platform answers for each paged query, in its order.
const std::map<std::string, std::vector<std::string>> &pagedMembers()
{
    // A std::map, so the constructor and fillForDemonstration walk it in ascending number order
    // (1304 first); each vector gives the key order of a generated row, which ordered_json keeps.
    static const std::map<std::string, std::vector<std::string>> members = {
        {"1312", {"hilist_code",   "hilist_name",    "insu_admdvs",
                  "begndate",      "enddate",        "med_chrgitm_type",
                  "chrgitm_lv",    "lmt_used_flag",  "list_type",
                  "med_use_flag",  "matn_used_flag", "hilist_use_type",
                  "lmt_cpnd_type", "wubi",           "pinyin",
                  "memo",          "vali_flag",      "rid",
                  "updt_time",     "crter_id",       "crter_name",
                  "crte_time",     "crte_optins_no", "opter_id",
                  "opter_name",    "opt_time",       "optins_no",
                  "poolarea_no"}},
        {"1316",
         {"med_list_codg", "insu_admdvs", "list_type", "hilist_code", "hilist_name", "begndate",
          "enddate", "vali_flag", "rid", "updt_time", "memo"}},
        {"1317", {"fixmedins_code",   "medins_list_codg",
                  "medins_list_name", "insu_admdvs",
                  "list_type",        "med_list_codg",
                  "begndate",         "enddate",
                  "aprvno",           "dosform",
                  "exct_cont",        "item_cont",
                  "prcunt",           "spec",
                  "pacspec",          "memo",
                  "vali_flag",        "rid",
                  "updt_time",        "crter_id",
                  "crter_name",       "crte_time",
                  "crte_optins_no",   "opter_id",
                  "opter_name",       "opt_time",
                  "optins_no",        "poolarea_no"}},
        {"1318",
         {"hilist_code",
          "hilist_lmtpric_type",
          "overlmt_dspo_way",
          "insu_admdvs",
          "begndate",
          "enddate",
          "hilist_pric_uplmt_amt",
          "vali_flag",
          "rid",
          "updt_time",
          "crter_id",
          "crter_name",
          "crte_time",
          "crte_optins_no",
          "opter_id",
          "opter_name",
          "opt_time",
          "optins_no",
          "tabname",
          "poolarea_no"}},
        {"1319",
         {"hilist_code",
          "selfpay_prop_psn_type",
          "selfpay_prop_type",
          "insu_admdvs",
          "begndate",
          "enddate",
          "selfpay_prop",
          "vali_flag",
          "rid",
          "updt_time",
          "crter_id",
          "crter_name",
          "crte_time",
          "crte_optins_no",
          "opter_id",
          "opter_name",
          "opt_time",
          "optins_no",
          "tabname",
          "poolarea_no"}},
        {"1304",
         {"med_list_codg", "drug_prodname", "genname_codg", "drug_genname", "ethdrug_type",
          "chemname", "drug_dosform", "drug_spec", "prodentp_name", "aprvno", "begndate", "enddate",
          "vali_flag", "rid", "updt_time"}},
    };
    return members;
}

// Accepts a JSON integer or a numeric string; a missing member, another type, or a string
// std::stol rejects or cannot fit gives the fallback. std::stol reads only the leading digits, so
// "12abc" gives 12.
long number(const ordered_json &data, const char *name, long fallback)
{
    if (!data.is_object() || !data.contains(name))
        return fallback;
    const ordered_json &v = data[name];
    if (v.is_number_integer() || v.is_number_unsigned())
        return static_cast<long>(v.get<long long>());
    if (v.is_string()) {
        try {
            return std::stol(v.get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

} // namespace

// State shared by the handlers and the public setters; each of them takes the mutex before
// touching the maps.
struct CatalogueService::Private
{
    struct Version
    {
        std::string name;
        std::string text;
        // Name of the single entry inside the archive; addVersion sets infno_version.txt and
        // setArchiveEntryName can change it.
        std::string entryName;
        // Set by expireFile; publish then withdraws the file, and this flag takes precedence over
        // broken.
        bool expired = false;
        // Set by breakFile; publish then serves plain text in place of an archive.
        bool broken = false;
    };

    PlatformSimulator &simulator;
    std::mutex mutex;
    // Versions per catalogue in the order added; versionAnswer walks this order, not a sorted one.
    std::map<std::string, std::vector<Version>> versions;
    std::map<std::string, std::vector<ordered_json>> rows;
    // Remaining refusals per (catalogue, page), counted down by pageAnswer.
    std::map<std::pair<std::string, int>, int> pageFailures;
    // Entries per type as (value, label); types absent here get five generated entries.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> dictionaries;

    explicit Private(PlatformSimulator &s)
        : simulator(s)
    {}

    // Uses operator[], so asking about an unknown catalogue adds an empty list. The pointer stays
    // valid only until the next push_back into that list, so callers use it under the same lock.
    Version *find(const std::string &infno, const std::string &version)
    {
        for (Version &v : versions[infno])
            if (v.name == version)
                return &v;
        return nullptr;
    }
    // Called with the mutex held: what 9102 serves for the version.
    void publish(const std::string &infno, const Version &v)
    {
        // Files are served under the query number; e.g. version 13022023010100001 of 1302 is
        // served under FQ130213022023010100001.
        const std::string key = fileQueryNumber(infno, v.name);
        // Called again after each flag or entry-name change, so the served bytes follow the
        // version's current state.
        if (v.expired)
            simulator.removeFile(key);
        else
            simulator.addFile(key, v.broken ? std::string("this is no archive")
                                            : storedZip({{v.entryName, v.text}}));
    }
    ordered_json versionAnswer(const std::string &infno, const ordered_json &input);
    ordered_json pageAnswer(const std::string &infno, const ordered_json &input);
    ordered_json dictionaryAnswer(const ordered_json &input);
};

// The handlers capture this, so the service must stay alive as long as the simulator may call
// them.
CatalogueService::CatalogueService(PlatformSimulator &simulator)
    : d(std::make_unique<Private>(simulator))
{
    for (const FileLayout &layout : fileLayouts()) {
        // Copied and captured by value, since the handler runs long after this loop ends.
        const std::string infno = layout.infno;
        simulator.setHandler(infno, [this, infno](const Request &request) {
            return d->versionAnswer(infno, request.input());
        });
    }
    for (const auto &[infno, members] : pagedMembers()) {
        const std::string number = infno;
        simulator.setHandler(number, [this, number](const Request &request) {
            return d->pageAnswer(number, request.input());
        });
    }
    simulator.setHandler(
        "1901", [this](const Request &request) { return d->dictionaryAnswer(request.input()); });
}

CatalogueService::~CatalogueService() = default;

// 0 for a catalogue without a layout.
int CatalogueService::fieldCount(const std::string &infno)
{
    const FileLayout *l = fileLayout(infno);
    return l ? l->fields : 0;
}

// -1 for a catalogue without a layout, a position no field has.
int CatalogueService::versionField(const std::string &infno)
{
    const FileLayout *l = fileLayout(infno);
    return l ? l->version : -1;
}

// The catalogue number (for 1305, one of three item classes chosen by number % 3), a fixed date
// and the number padded to five digits; e.g. 1305 with 4 gives F0022023010100004. Numbers above
// 99999 just widen the text.
std::string CatalogueService::versionName(const std::string &infno, int number)
{
    char text[48];
    if (infno == "1305") {
        static const char *const classes[] = {"F001", "F002", "S001"};
        std::snprintf(text, sizeof text, "%s%s%05d", classes[number % 3], "20230101", number);
    } else {
        std::snprintf(text, sizeof text, "%s%s%05d", infno.c_str(), "20230101", number);
    }
    return text;
}

// Each field takes the first rule that fits: the code at field 0 and at the layout's code field,
// then the version, names and dates, then by (index + f): % 11 gives "null", % 5 one word, % 7 an
// empty field, else a number below 1000. E.g. at index 0 of 1302, field 5 is one word, field 7 is
// empty and field 3 gives 51.
std::string CatalogueService::generatedLine(const std::string &infno, long index,
                                            const std::string &version)
{
    const FileLayout *l = fileLayout(infno);
    if (!l)
        return {};
    std::string line;
    line.reserve(size_t(l->fields) * 12);
    for (int f = 0; f < l->fields; ++f) {
        // Tabs go before every field but the first, so a line has fields - 1 of them.
        if (f)
            line += '\t';
        if (f == l->code || f == 0)
            line += code(l->codePrefix, index);
        else if (f == l->version)
            line += version;
        else if (contains(l->names, f))
            line += chineseText(index, f, 2 + (index + f) % 3);
        else if (contains(l->dates, f))
            line += dateText(index, f);
        else if ((index + f) % 11 == 0)
            line += "null";
        else if ((index + f) % 5 == 0)
            line += chineseText(index, f, 1);
        else if ((index + f) % 7 == 0)
            line += "";
        else
            line += std::to_string((index * 31 + f * 17) % 1000);
    }
    // versionAnswer counts lines by their newline, so each line must end in one.
    line += '\n';
    return line;
}

std::string CatalogueService::fileName(const std::string &infno, const std::string &version)
{
    return infno + "_" + version + ".zip";
}

std::string CatalogueService::fileQueryNumber(const std::string &infno, const std::string &version)
{
    return "FQ" + infno + version;
}

void CatalogueService::addVersion(const std::string &infno, const std::string &version,
                                  std::string text)
{
    std::lock_guard lock(d->mutex);
    Private::Version v{version, std::move(text), infno + "_" + version + ".txt"};
    // Published before v is moved into the list, while v is still intact.
    d->publish(infno, v);
    d->versions[infno].push_back(std::move(v));
}

void CatalogueService::addGeneratedVersions(const std::string &infno, int files, int linesPerFile)
{
    int first = 0;
    {
        // Held only to read the count, because addVersion takes the same non-recursive mutex
        // itself.
        std::lock_guard lock(d->mutex);
        first = int(d->versions[infno].size());
    }
    for (int f = 0; f < files; ++f) {
        const std::string version = versionName(infno, first + f + 1);
        std::string text;
        for (int i = 0; i < linesPerFile; ++i)
            text += generatedLine(infno, long(first + f) * linesPerFile + i, version);
        addVersion(infno, version, std::move(text));
    }
}

// Applies only to a version already added; an unknown one is ignored.
void CatalogueService::setArchiveEntryName(const std::string &infno, const std::string &version,
                                           std::string entryName)
{
    std::lock_guard lock(d->mutex);
    if (Private::Version *v = d->find(infno, version)) {
        v->entryName = std::move(entryName);
        d->publish(infno, *v);
    }
}

// Nothing here clears the expired or broken flags, so a version stays expired or broken once set.
void CatalogueService::expireFile(const std::string &infno, const std::string &version)
{
    std::lock_guard lock(d->mutex);
    if (Private::Version *v = d->find(infno, version)) {
        v->expired = true;
        d->publish(infno, *v);
    }
}

void CatalogueService::breakFile(const std::string &infno, const std::string &version)
{
    std::lock_guard lock(d->mutex);
    if (Private::Version *v = d->find(infno, version)) {
        v->broken = true;
        d->publish(infno, *v);
    }
}

ordered_json CatalogueService::Private::versionAnswer(const std::string &infno,
                                                      const ordered_json &input)
{
    const ordered_json &data = member(input, "data");
    // ver must be a JSON string; a number such as 0 is refused, even though the text "0" is
    // accepted.
    if (!member(data, "ver").is_string())
        return refusal("入参data缺少版本号ver");
    const std::string asked = text(member(data, "ver"));
    // Locked only after reading the input, which touches no shared state.
    std::lock_guard lock(mutex);
    const std::vector<Version> &list = versions[infno];
    // The first file after the version asked: after the one of that name, else after the
    // names that sort before it.
    size_t next = 0;
    // An empty or "0" version asks for the first file, leaving next at 0.
    if (!asked.empty() && asked != "0") {
        const auto same = std::find_if(list.begin(), list.end(),
                                       [&](const Version &v) { return v.name == asked; });
        if (same != list.end()) {
            next = size_t(same - list.begin()) + 1;
        } else {
            // For a name not in the list, skip names that compare less or equal as text, in list
            // order; e.g. with A00001, A00002 and A00003 and A00002x asked, next stops at A00003.
            while (next < list.size() && list[next].name <= asked)
                ++next;
        }
    }
    // Past the last file the answer names no file and counts 0 lines.
    if (next >= list.size())
        return {{"output",
                 {{"file_qury_no", ""}, {"filename", ""}, {"dld_endtime", ""}, {"data_cnt", 0}}}};
    const Version &v = list[next];
    // data_cnt is the number of newlines, so a text whose last line lacks one reports a line
    // fewer.
    const long lines = long(std::count(v.text.begin(), v.text.end(), '\n'));
    return {{"output",
             {{"file_qury_no", fileQueryNumber(infno, v.name)},
              {"filename", fileName(infno, v.name)},
              {"dld_endtime", "2023-12-31 23:59:59"},
              {"data_cnt", lines}}}};
}

// Returns an empty object for a number without members. Each member takes the first rule that
// fits, so members containing "time" get a date before the name rule. Values are texts except the
// price limit and the proportion; e.g. rid of index 2 is (26 + 3) % 100 = 29.
ordered_json CatalogueService::generatedRow(const std::string &infno, long index)
{
    const auto it = pagedMembers().find(infno);
    if (it == pagedMembers().end())
        return ordered_json::object();
    ordered_json row = ordered_json::object();
    // enddate is 2199 on every fourth index and memo is null on every third; any other member
    // containing "name", such as tabname, gets Chinese text.
    for (const std::string &m : it->second) {
        if (m == "hilist_code" || m == "med_list_codg")
            row[m] = code(infno == "1304" ? "ZM" : "XA", index);
        else if (m == "medins_list_codg")
            row[m] = std::to_string(1000 + index);
        else if (m == "fixmedins_code")
            row[m] = "H33010500001";
        else if (m == "insu_admdvs" || m == "poolarea_no")
            row[m] = "330105";
        else if (m == "begndate")
            row[m] = "2023-01-01 00:00:00";
        else if (m == "enddate")
            row[m] = index % 4 == 0 ? "2199-12-31 00:00:00" : "2099-12-31 00:00:00";
        else if (m.find("time") != std::string::npos)
            row[m] = dateText(index, 3);
        else if (m == "hilist_pric_uplmt_amt")
            row[m] = double(index % 500) + 0.25;
        else if (m == "selfpay_prop")
            row[m] = double(index % 10) / 10.0;
        else if (m == "vali_flag")
            row[m] = "1";
        else if (m == "selfpay_prop_psn_type")
            row[m] = std::to_string(index % 3);
        else if (m == "memo")
            row[m] = index % 3 == 0 ? ordered_json() : ordered_json(chineseText(index, 9, 3));
        else if (m.find("name") != std::string::npos)
            row[m] = chineseText(index, int(m.size()), 2);
        else
            row[m] = std::to_string((index * 13 + long(m.size())) % 100);
    }
    return row;
}

// Replaces any rows the query had.
void CatalogueService::setRows(const std::string &infno, std::vector<ordered_json> list)
{
    std::lock_guard lock(d->mutex);
    d->rows[infno] = std::move(list);
}

void CatalogueService::addGeneratedRows(const std::string &infno, long count)
{
    std::lock_guard lock(d->mutex);
    std::vector<ordered_json> &list = d->rows[infno];
    // Indices continue after the existing rows, so repeated calls add new rows rather than copies.
    const long first = long(list.size());
    for (long i = 0; i < count; ++i)
        list.push_back(generatedRow(infno, first + i));
}

void CatalogueService::failPage(const std::string &infno, int page, int times)
{
    std::lock_guard lock(d->mutex);
    // Adds to any refusals still pending for that page.
    d->pageFailures[{infno, page}] += times;
}

ordered_json CatalogueService::Private::pageAnswer(const std::string &infno,
                                                   const ordered_json &input)
{
    const ordered_json &data = member(input, "data");
    if (!data.is_object())
        return refusal("入参缺少data节点");
    // Missing or unreadable numbers default to 0 and are refused below.
    const long page = number(data, "page_num", 0);
    const long size = number(data, "page_size", 0);
    if (page < 1 || size < 1)
        return refusal("page_num和page_size须为正整数");
    std::lock_guard lock(mutex);
    // Refusals are counted down before any row is read, so a failing page fails even when rows
    // exist; operator[] adds a zero counter for pages never set.
    if (int &left = pageFailures[{infno, int(page)}]; left > 0) {
        --left;
        return refusal("第" + std::to_string(page) + "页查询超时，请稍后再试");
    }
    const std::vector<ordered_json> &all = rows[infno];
    const long total = long(all.size());
    // Pages are rounded up: 25 rows of size 10 give 3 pages, page 3 returns rows 20 to 24, and
    // page 4 returns an empty list with size 0 rather than a refusal.
    const long pages = (total + size - 1) / size;
    ordered_json list = ordered_json::array();
    for (long i = (page - 1) * size; i < std::min(total, page * size); ++i)
        list.push_back(all[size_t(i)]);
    const long answered = long(list.size());
    return {{"output",
             {{"pageNum", page},
              {"pageSize", size},
              {"size", answered},
              {"recordCounts", total},
              {"pages", pages},
              {"data", std::move(list)}}}};
}

void CatalogueService::setDictionary(const std::string &type,
                                     std::vector<std::pair<std::string, std::string>> entries)
{
    std::lock_guard lock(d->mutex);
    d->dictionaries[type] = std::move(entries);
}

ordered_json CatalogueService::Private::dictionaryAnswer(const ordered_json &input)
{
    const ordered_json &data = member(input, "data");
    // An empty result, including a missing type, is refused.
    const std::string type = scalarText(member(data, "type"));
    if (type.empty())
        return refusal("字典类型type不能为空");
    std::lock_guard lock(mutex);
    auto it = dictionaries.find(type);
    std::vector<std::pair<std::string, std::string>> entries;
    if (it != dictionaries.end()) {
        entries = it->second;
    } else {
        // An unset type gets values 1 to 5, labelled with the type followed by 名称 and the value.
        for (int i = 1; i <= 5; ++i)
            entries.emplace_back(std::to_string(i), type + "名称" + std::to_string(i));
    }
    ordered_json list = ordered_json::array();
    for (const auto &[value, label] : entries)
        list.push_back({{"value", value}, {"label", label}, {"type", type}});
    return {{"output", {{"list", std::move(list)}}}};
}

// Each call locks on its own and appends to whatever versions and rows are already present.
void CatalogueService::fillForDemonstration(int files, int linesPerFile, long rowCount)
{
    for (const FileLayout &layout : fileLayouts())
        addGeneratedVersions(layout.infno, files, linesPerFile);
    for (const auto &[infno, members] : pagedMembers())
        addGeneratedRows(infno, rowCount);
}

} // namespace htsys::sim
