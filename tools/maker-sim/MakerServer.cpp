#include "MakerServer.h"

#include <httplib.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

// The stand-in's own sample items: code stem, name, dosage form, specification, unit, maker,
// price limit, level. Generated lines cycle through them with a running number in the code.
struct Sample
{
    const char *stem;
    const char *name;
    const char *form;
    const char *spec;
    const char *unit;
    const char *maker;
    const char *price;
    const char *level;
};

// Rows are picked by index modulo SampleCount, so the sixth generated line reuses the first sample
// with a new running number.
const Sample Samples[] = {
    {"XJ01CRA001A01", "阿莫西林胶囊", "胶囊剂", "0.25g*24粒", "盒", "华东制药有限公司", "12.5",
     "甲类"},
    {"XN02BEB001A01", "对乙酰氨基酚片", "片剂", "0.5g*12片", "盒", "江南药业股份有限公司", "3",
     "甲类"},
    {"XM01AEB001A02", "布洛芬缓释胶囊", "胶囊剂", "0.3g*20粒", "盒", "中山医药集团", "15.8",
     "乙类"},
    {"XA10BAB001A01", "盐酸二甲双胍片", "片剂", "0.5g*48片", "盒", "北方制药厂", "8.62",
     "国谈药品"},
    {"XR05CBB001A03", "复方甘草口服溶液", "口服溶液剂", "100ml", "瓶", "西湖药业", "6.4", "乙类"},
};
// Derived from the array size, so adding a sample needs no other change.
constexpr int SampleCount = int(sizeof Samples / sizeof Samples[0]);

// Indexed with i % 5 in priceFile, which matches the five entries here; the empty entry gives a
// blank remark column.
const char *const Remarks[] = {"限门诊使用", "", "限儿童", "限二级及以上医疗机构", "无"};

// Appends the 1-based index padded to five digits, e.g. stem "XJ01CRA001A01" with i = 0 gives
// "XJ01CRA00001A0100001"; indexes past 99999 just get more digits, which still fit the buffer.
std::string code(const Sample &s, int i)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i + 1);
    return std::string(s.stem) + number;
}

// Empty fields still add their tab, so column positions stay fixed even when most fields are
// blank.
std::string join(const std::vector<std::string> &fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += fields[i];
    }
    return line + "\r\n";
}

// Shared by the 404 answer and by the failure modes that answer status 200 with this HTML instead
// of data.
std::string html404()
{
    return "<!DOCTYPE html>\r\n<html><head><title>404 Not Found</title></head>\r\n<body>\r\n"
           "<h1>Not Found</h1>\r\n<p>The requested URL was not found on this server.</p>\r\n"
           "</body></html>\r\n";
}

} // namespace

// Converts to GBK and falls back to returning the input unchanged if iconv cannot open the
// conversion. The buffer gives two bytes per input byte plus slack; on E2BIG the loop stops and
// only what was converted so far is returned.
std::string utf8ToGbk(const std::string &text)
{
    iconv_t cd = iconv_open("GBK//TRANSLIT", "UTF-8");
    if (cd == iconv_t(-1))
        return text;
    std::string out(text.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *to = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1)) {
            if (errno == E2BIG)
                break;
            // A character GBK lacks (or a broken byte): a question mark instead.
            ++in;
            --inLeft;
            while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
            if (outLeft > 0) {
                *to++ = '?';
                --outLeft;
            }
        }
    }
    iconv_close(cd);
    // outLeft is the unused tail, so this trims the string to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return out;
}

// mutex guards files, fileFailures, drugs, pageFailures and requests, which are touched both by
// handler threads and by the test thread.
struct MakerServer::Private
{
    struct Served
    {
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
        int port = 0;
    };
    Served web, download;
    mutable std::mutex mutex;
    // Stored already encoded; serveFile sends these bytes without further conversion.
    std::map<std::string, std::string> files; // bytes as sent
    std::map<std::string, FileFailure> fileFailures;
    std::vector<ordered_json> drugs;
    // Key 0 acts as a fallback for any page without its own entry.
    std::map<int, PageFailure> pageFailures;
    std::vector<Request> requests;

    void record(const char *server, const httplib::Request &in)
    {
        std::lock_guard lock(mutex);
        // Every handler calls this first, so a request is logged even when its answer is a
        // failure.
        requests.push_back({server, in.method, in.path, in.body});
    }

    void serveFile(const char *server, const httplib::Request &in, httplib::Response &out);
    void servePage(const httplib::Request &in, httplib::Response &out);
    bool listen(Served &served, int port, const std::function<void(httplib::Server &)> &routes);
    static void close(Served &served);
};

void MakerServer::Private::serveFile(const char *server, const httplib::Request &in,
                                     httplib::Response &out)
{
    record(server, in);
    // The first regex capture of "/upload/(.+)" is the file name; an empty name is looked up like
    // any other.
    const std::string name = in.matches.size() > 1 ? std::string(in.matches[1]) : std::string();
    std::string body;
    FileFailure failure = FileFailure::None;
    bool known = false;
    {
        std::lock_guard lock(mutex);
        if (auto it = files.find(name); it != files.end()) {
            // Copies the body while locked, so the response is built without holding the mutex.
            body = it->second;
            known = true;
        }
        if (auto it = fileFailures.find(name); it != fileFailures.end())
            failure = it->second;
    }
    // A name with no bytes and no failure set is a 404; a name with no bytes but a failure set
    // still gets that failure, e.g. Endless then repeats the default line.
    if (!known && failure == FileFailure::None)
        failure = FileFailure::NotFound;
    switch (failure) {
    case FileFailure::None:
        out.set_content(body, "text/plain");
        return;
    case FileFailure::HtmlPage:
        out.set_content(html404(), "text/html");
        return;
    case FileFailure::EmptyBody:
        out.set_content("", "text/plain");
        return;
    case FileFailure::NotFound:
        out.status = 404;
        out.set_content(html404(), "text/html");
        return;
    case FileFailure::Endless: {
        // Writes the same line repeatedly; sent is checked before each write, so the total can
        // overshoot EndlessFileBytes by up to one line before done() ends the stream.
        auto line = std::make_shared<std::string>(body.empty() ? "X01\t1\t\t\r\n" : body);
        out.set_chunked_content_provider(
            "text/plain", [line, sent = size_t(0)](size_t, httplib::DataSink &sink) mutable {
                if (sent >= EndlessFileBytes) {
                    sink.done();
                    return true;
                }
                sent += line->size();
                return sink.write(line->data(), line->size());
            });
        return;
    }
    case FileFailure::Truncated: {
        // Announces the full length but sends only the first half, e.g. a 10-byte body declares 10
        // and delivers bytes 0 to 4, then returning false closes the connection.
        auto whole = std::make_shared<std::string>(body);
        const size_t half = whole->size() / 2;
        out.set_content_provider(
            whole->size(), "text/plain",
            [whole, half](size_t offset, size_t length, httplib::DataSink &sink) {
                if (offset >= half)
                    return false; // the connection closes short of the announced length
                sink.write(whole->data() + offset, std::min(length, half - offset));
                return true;
            });
        return;
    }
    }
}

void MakerServer::Private::servePage(const httplib::Request &in, httplib::Response &out)
{
    record("web", in);
    // Parsing with exceptions off turns a malformed body into a non-object, so bad input falls
    // back to page 1 with 40 items.
    const ordered_json request = ordered_json::parse(in.body, nullptr, false);
    int page = 1, size = 40;
    if (request.is_object()) {
        if (request.contains("page") && request["page"].is_number_integer())
            page = request["page"].get<int>();
        if (request.contains("pageSize") && request["pageSize"].is_number_integer())
            size = std::max(1, request["pageSize"].get<int>());
    }
    PageFailure failure = PageFailure::None;
    std::vector<ordered_json> all;
    {
        std::lock_guard lock(mutex);
        // Copies the list so slicing happens after the lock is released.
        all = drugs;
        // An exact page entry wins over the key-0 fallback.
        if (auto it = pageFailures.find(page); it != pageFailures.end())
            failure = it->second;
        else if (auto every = pageFailures.find(0); every != pageFailures.end())
            failure = every->second;
    }
    // Example with 95 drugs and size 40: page 3 gives from = 80, items 80 to 94, more is false
    // because 120 is not below 95.
    const size_t from = size_t(std::max(0, page - 1)) * size_t(size);
    ordered_json data = ordered_json::array();
    for (size_t i = from; i < all.size() && i < from + size_t(size); ++i)
        data.push_back(all[i]);
    const bool more = from + size_t(size) < all.size();
    ordered_json answer
        = {{"code", 1}, {"you", more ? 1 : 0}, {"totalCount", int(data.size())}, {"data", data}};
    switch (failure) {
    case PageFailure::None:
        break;
    case PageFailure::NoAnswer:
        // Returns before the JSON is written, so the client gets status 500 and an empty body.
        out.status = 500;
        out.set_content("", "text/plain");
        return;
    case PageFailure::HtmlPage:
        out.set_content(html404(), "text/html");
        return;
    case PageFailure::CodeZero:
        answer = {{"code", 0}, {"msg", "机构未授权"}};
        break;
    case PageFailure::MoreWithEmptyData:
        answer = {{"code", 1}, {"you", 1}, {"totalCount", 0}, {"data", ordered_json::array()}};
        break;
    case PageFailure::RepeatFirstPage: {
        ordered_json first = ordered_json::array();
        for (size_t i = 0; i < all.size() && i < size_t(size); ++i)
            first.push_back(all[i]);
        answer = {{"code", 1}, {"you", 1}, {"totalCount", int(first.size())}, {"data", first}};
        break;
    }
    case PageFailure::BadMoreFlag:
        // Keeps this page's data but sets the flag to a value other than 0 or 1.
        answer["you"] = 2;
        break;
    // Codes keep rising with the page, e.g. page 2 with size 40 gives YE00000041 to YE00000080,
    // and the more flag stays 1 until page reaches EndlessPages.
    case PageFailure::EndlessNewCodes: {
        ordered_json fresh = ordered_json::array();
        for (int i = 0; i < size; ++i) {
            char number[24];
            std::snprintf(number, sizeof number, "YE%08d", (page - 1) * size + i + 1);
            fresh.push_back({{"MED_LIST_CODG", number}, {"chemname", "无尽药品"}});
        }
        answer = {{"code", 1},
                  {"you", page < EndlessPages ? 1 : 0},
                  {"totalCount", size},
                  {"data", fresh}};
        break;
    }
    }
    out.set_content(answer.dump(), "application/json;charset=utf-8");
}

bool MakerServer::Private::listen(Served &served, int port,
                                  const std::function<void(httplib::Server &)> &routes)
{
    // Routes are installed before binding, so the server never accepts a request without handlers.
    served.server = std::make_unique<httplib::Server>();
    routes(*served.server);
    // Port 0 asks for any free port and takes the one bound; a non-positive result, or a failed
    // fixed-port bind, means failure.
    if (port == 0)
        port = served.server->bind_to_any_port("127.0.0.1");
    else if (!served.server->bind_to_port("127.0.0.1", port))
        port = 0;
    if (port <= 0) {
        served.server.reset();
        return false;
    }
    served.port = port;
    served.thread = std::thread([server = served.server.get()] { server->listen_after_bind(); });
    // Spins until the listener thread is accepting, so a client may connect as soon as start
    // returns.
    while (!served.server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void MakerServer::Private::close(Served &served)
{
    // A server that never started or is already closed returns early, so stop may run more than
    // once.
    if (!served.server)
        return;
    // stop makes listen_after_bind return, which lets the join below finish.
    served.server->stop();
    if (served.thread.joinable())
        served.thread.join();
    served.server.reset();
    served.port = 0;
}

MakerServer::MakerServer()
    : d(std::make_unique<Private>())
{}

MakerServer::~MakerServer()
{
    stop();
}

bool MakerServer::start(int webPort, int downloadPort)
{
    // When already running, the new port arguments are ignored and the old ports stay.
    if (running())
        return true;
    const bool web = d->listen(d->web, webPort, [this](httplib::Server &s) {
        // httplib tries GET patterns in registration order, so this route must come before the
        // ".*" catch-all or uploads would get the HTML page.
        s.Get("/upload/(.+)", [this](const httplib::Request &in, httplib::Response &out) {
            d->serveFile("web", in, out);
        });
        s.Get(".*", [this](const httplib::Request &in, httplib::Response &out) {
            d->record("web", in);
            out.set_content("<html><body>Qvora</body></html>", "text/html");
        });
        s.Post("/yibao/get_yb_zxy.php", [this](const httplib::Request &in, httplib::Response &out) {
            d->servePage(in, out);
        });
    });
    // The download server is only attempted when the web server came up.
    const bool download = web && d->listen(d->download, downloadPort, [this](httplib::Server &s) {
        s.Get("/upload/(.+)", [this](const httplib::Request &in, httplib::Response &out) {
            d->serveFile("download", in, out);
        });
    });
    if (!download)
        stop();
    return web && download;
}

void MakerServer::stop()
{
    Private::close(d->web);
    Private::close(d->download);
}

bool MakerServer::running() const
{
    return d->web.server && d->download.server;
}

std::string MakerServer::webUrl() const
{
    // Yields port 0 while the web server is not running.
    return "http://127.0.0.1:" + std::to_string(d->web.port);
}

std::string MakerServer::downloadUrl() const
{
    return "http://127.0.0.1:" + std::to_string(d->download.port);
}

void MakerServer::setFile(const std::string &name, const std::string &utf8Text)
{
    // Converts to GBK first; use setFileBytes to serve bytes exactly as given.
    setFileBytes(name, utf8ToGbk(utf8Text));
}

void MakerServer::setFileBytes(const std::string &name, std::string bytes)
{
    std::lock_guard lock(d->mutex);
    d->files[name] = std::move(bytes);
}

void MakerServer::failFile(const std::string &name, FileFailure failure)
{
    std::lock_guard lock(d->mutex);
    // Setting None removes the entry, so the file goes back to normal serving or to 404 if it has
    // no bytes.
    if (failure == FileFailure::None)
        d->fileFailures.erase(name);
    else
        d->fileFailures[name] = failure;
}

void MakerServer::setDrugs(std::vector<ordered_json> drugs)
{
    std::lock_guard lock(d->mutex);
    d->drugs = std::move(drugs);
}

// Page 0 sets the fallback failure for every page without its own entry.
void MakerServer::failPage(int page, PageFailure failure)
{
    std::lock_guard lock(d->mutex);
    if (failure == PageFailure::None)
        d->pageFailures.erase(page);
    else
        d->pageFailures[page] = failure;
}

std::vector<MakerServer::Request> MakerServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, so the caller can read it while handlers keep appending.
    return d->requests;
}

int MakerServer::downloads(const std::string &name) const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    for (const Request &r : d->requests)
        n += r.server == "download" && r.path == "/upload/" + name;
    return n;
}

int MakerServer::pagesAsked() const
{
    std::lock_guard lock(d->mutex);
    int n = 0;
    // Counts every POST to the list endpoint, including those answered with a failure.
    for (const Request &r : d->requests)
        n += r.method == "POST" && r.path == "/yibao/get_yb_zxy.php";
    return n;
}

void MakerServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

// No header line; each line is code, price, remark and level, e.g. i = 6 uses the second sample,
// number 00007 and the empty remark.
std::string MakerServer::priceFile(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const Sample &s = Samples[i % SampleCount];
        text += join({code(s, i), s.price, Remarks[i % 5], s.level});
    }
    return text;
}

// The header counts as one of the lines, so lines of 1 or less yields only the header.
std::string MakerServer::catalogueFile(int lines)
{
    std::string text = join({"序号", "医保编码", "等级", "", "", "", "", "名称", "", "剂型", "规格",
                             "单位", "转换比", "", "生产企业", "支付价", "国谈"});
    for (int i = 0; i < lines - 1; ++i) {
        const Sample &s = Samples[i % SampleCount];
        // The last column is filled only when the sample's level equals that marker text.
        const bool negotiated = std::string(s.level) == "国谈药品";
        text += join({std::to_string(i + 1), code(s, i), std::to_string(i % 3 + 1), "", "", "", "",
                      s.name, "", s.form, s.spec, s.unit, std::to_string(i % 4 + 1), "", s.maker,
                      s.price, negotiated ? "国谈药品" : ""});
    }
    return text;
}

// Like catalogueFile, the header is one of the lines; the rows cycle through the three items and
// get codes "001101" plus a five-digit number.
std::string MakerServer::treatmentFile(int lines)
{
    static const char *const items[][3]
        = {{"一般诊疗费", "次", "10"}, {"静脉注射", "次", "6.5"}, {"血常规检查", "项", "18"}};
    std::string text = join({"序号", "项目名称", "名称", "", "等级", "单位", "说明", "", "通用名",
                             "编码", "价格", "", "", "", "", "", ""});
    for (int i = 0; i < lines - 1; ++i) {
        const auto &item = items[i % 3];
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i + 1);
        text += join({std::to_string(i + 1), item[0], item[0], "", std::to_string(i % 3 + 1),
                      item[1], "限门诊", "", item[0], std::string("001101") + number, item[2], "",
                      "", "", "", "", ""});
    }
    return text;
}

std::string MakerServer::herbalFile()
{
    // The third line has an empty code and the fourth a price of "0".
    return join({"T001", "当归", "0.35", "甲类"}) + join({"T002", "黄芪", "0.28", "乙类"})
           + join({"", "黄芪（蜜炙）", "0.5", "乙类"}) + join({"T003", "甘草", "0", "甲类"});
}

// Every third row (i % 3 == 2) carries the other change value and reason; "null" is written as
// plain text.
std::string MakerServer::changeFile(int lines, bool header)
{
    std::string text;
    if (header)
        text += join({"医保编码", "分类", "医保名称", "医保剂型", "备注", "招标ID", "招标名称",
                      "商品名", "剂型", "规格", "单位", "转换比", "包装材质", "生产企业",
                      "支付标准", "变更", "变更原因", "药品类型"});
    for (int i = 0; i < lines; ++i) {
        const Sample &s = Samples[i % SampleCount];
        text += join({code(s, i), "西药", s.name, s.form, "null", std::to_string(1000 + i), s.name,
                      s.name, s.form, s.spec, s.unit, "1", "null", s.maker, s.price,
                      i % 3 == 2 ? "停用" : "新增", i % 3 == 2 ? "企业停产" : "目录调整",
                      "化学药品"});
    }
    return text;
}

const std::vector<std::string> &MakerServer::drugColumns()
{
    // The order here is the column order of drugFile, and the first column always holds the item
    // code.
    static const std::vector<std::string> columns = {"MED_LIST_CODG",
                                                     "drug_prodname",
                                                     "genname_codg",
                                                     "drug_genname",
                                                     "ethdrug_type",
                                                     "eng_name",
                                                     "chemname_codg",
                                                     "chemname",
                                                     "drugstdcode",
                                                     "drug_dosform",
                                                     "drug_type",
                                                     "drug_type_name",
                                                     "drug_spec",
                                                     "pacspec",
                                                     "dosform_name",
                                                     "drug_spec_code",
                                                     "reg_dosform",
                                                     "reg_spec",
                                                     "reg_spec_code",
                                                     "used_frqu",
                                                     "each_dos",
                                                     "used_mtd",
                                                     "acdbas",
                                                     "drug_exp",
                                                     "efcc_atd",
                                                     "nat_drug_no",
                                                     "reg_name",
                                                     "otc_flag",
                                                     "otc_flag_name",
                                                     "pacmatl",
                                                     "pacmatl_name",
                                                     "min_sal_unt",
                                                     "min_useunt",
                                                     "min_unt",
                                                     "min_pac_name",
                                                     "min_pacunt_name",
                                                     "begndate",
                                                     "enddate",
                                                     "dosage",
                                                     "drug_dosage",
                                                     "stor_cond",
                                                     "min_pac_cnt",
                                                     "min_pacunt",
                                                     "min_prepunt",
                                                     "min_prepunt_name",
                                                     "min_sal_unt_name",
                                                     "convrat",
                                                     "prodentp_lic",
                                                     "prodentp_addr",
                                                     "wubi",
                                                     "pinyin",
                                                     "dif_dosform",
                                                     "prodentp_code",
                                                     "prodentp_name",
                                                     "prodentp_chkcode",
                                                     "drug_regno",
                                                     "drug_regcert_no",
                                                     "drug_regcert_begndate",
                                                     "drug_regcert_enddate",
                                                     "aprvno_begndate",
                                                     "aprvno_enddate",
                                                     "aprvno",
                                                     "aprvno_holder",
                                                     "mkt_stas_name",
                                                     "mkt_stas",
                                                     "lstd_drug_type",
                                                     "lstd_begndate",
                                                     "lstd_enddate",
                                                     "lstd_memo",
                                                     "lmt_used_flag",
                                                     "chld_medc_flag",
                                                     "rx_flag",
                                                     "elder_medc",
                                                     "prodentp_tel",
                                                     "supply_type",
                                                     "kid_use",
                                                     "elder_use",
                                                     "spec_code",
                                                     "vali_flag",
                                                     "rid",
                                                     "updt_time",
                                                     "crte_time",
                                                     "crter_id",
                                                     "ver_name",
                                                     "chld_medc",
                                                     "opt_time",
                                                     "optins_no",
                                                     "opter_id",
                                                     "opter_name",
                                                     "memo",
                                                     "memo2"};
    return columns;
}

std::string MakerServer::drugFile(int lines)
{
    const std::vector<std::string> &columns = drugColumns();
    std::string text;
    for (int i = 0; i < lines; ++i) {
        const Sample &s = Samples[i % SampleCount];
        std::vector<std::string> fields(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string &name = columns[c];
            // Any column not named below stays empty; memo carries the text "NULL", unlike
            // drugs(), which uses a JSON null.
            if (c == 0)
                fields[c] = code(s, i);
            else if (name == "drug_prodname" || name == "chemname" || name == "drug_genname")
                fields[c] = s.name;
            else if (name == "drug_dosform")
                fields[c] = s.form;
            else if (name == "pacspec" || name == "drug_spec")
                fields[c] = s.spec;
            else if (name == "prodentp_name")
                fields[c] = s.maker;
            else if (name == "updt_time")
                fields[c] = "2024-01-02 03:04:05";
            else if (name == "ver_name")
                fields[c] = "X001_20240102000000_A";
            else if (name == "mkt_stas")
                fields[c] = "1";
            else if (name == "memo")
                fields[c] = "NULL";
            else
                fields[c] = "";
        }
        text += join(fields);
    }
    return text;
}

std::vector<ordered_json> MakerServer::drugs(int count)
{
    std::vector<ordered_json> out;
    for (int i = 0; i < count; ++i) {
        const Sample &s = Samples[i % SampleCount];
        char number[16];
        // These codes use a "YP" prefix and differ from the file codes, e.g. i = 0 gives
        // "YP00001".
        std::snprintf(number, sizeof number, "YP%05d", i + 1);
        out.push_back({{"MED_LIST_CODG", number},
                       {"drug_prodname", s.name},
                       {"chemname", s.name},
                       {"drug_dosform", s.form},
                       {"pacspec", s.spec},
                       {"prodentp_name", s.maker},
                       {"min_pac_cnt", i % 4 + 1},
                       {"mkt_stas", "1"},
                       {"ver_name", "X001_20240102000000_A"},
                       {"memo", nullptr}});
    }
    return out;
}

void MakerServer::installDemo()
{
    // Every file goes through setFile, so all demo files are served as GBK.
    setFile("price.txt", priceFile(200));
    setFile("zhongyao.txt", herbalFile());
    setFile("chageprice.txt", changeFile(12, false));
    setFile("yb_drug_ml.txt", drugFile(30));
    setFile("hosts", "# 医保平台地址\r\n127.0.0.1 fsi.example.local\r\n");
    // With the default page size of 40, the 95 records come out as pages of 40, 40 and 15.
    setDrugs(drugs(95));
}

} // namespace htsys::sim
