// A stand-in for the maker's two servers on loopback ports, for the tests and the demo: the
// web server (answers a connection, serves the drug catalogue page by page at
// "/yibao/get_yb_zxy.php" and the hosts list at "/upload/hosts") and the download server
// (text files under "/upload/", sent as GBK). Both serve the same files. Its files and drugs
// are generated from its own small table of sample items, in its own copy of the maker's
// layouts; it links nothing of the module. It records every request and can be told to fail:
// closed to every connection, a file answered with a web page, an empty body, cut short of its
// announced length or without end, a page of drugs answered wrongly or new drugs without end.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

class MakerServer
{
public:
    enum class FileFailure {
        None,
        HtmlPage,  // status 200 with an HTML error page
        EmptyBody, // status 200 without a byte
        Truncated, // half of the file, then the connection closed (the length says more)
        NotFound,  // status 404
        Endless,   // the file's lines again and again, no length announced (it stops by itself
                   // after EndlessFileBytes)
    };
    enum class PageFailure {
        None,
        NoAnswer,          // status 500, empty body
        HtmlPage,          // status 200 with an HTML page
        CodeZero,          // {"code":0,...}
        MoreWithEmptyData, // {"code":1,"you":1,"data":[]} (forever, when set for every page)
        RepeatFirstPage,   // the first page's drugs again, saying there are more
        BadMoreFlag,       // "you": 2
        EndlessNewCodes,   // a page of new drugs saying there are more, every time (set for
                           // every page; it says "no more" only after EndlessPages pages)
    };
    static constexpr size_t EndlessFileBytes = size_t(64) * 1024 * 1024;
    static constexpr int EndlessPages = 2000;
    struct Request
    {
        std::string server; // "web" or "download"
        std::string method;
        std::string path;
        std::string body;
    };

    MakerServer();
    ~MakerServer();
    MakerServer(const MakerServer &) = delete;
    MakerServer &operator=(const MakerServer &) = delete;

    // Listens on loopback: the web server on webPort, the download server on downloadPort
    // (0: a free port). False when either could not listen.
    bool start(int webPort = 0, int downloadPort = 0);
    // Closes both servers: nothing answers any more (the maker cannot be reached).
    void stop();
    bool running() const;
    std::string webUrl() const;      // "http://127.0.0.1:<port>"
    std::string downloadUrl() const; // the same for the download server

    // A file under "/upload/<name>": the text given as UTF-8 is sent as GBK.
    void setFile(const std::string &name, const std::string &utf8Text);
    // A file sent as the bytes given.
    void setFileBytes(const std::string &name, std::string bytes);
    void failFile(const std::string &name, FileFailure failure);
    // The drugs of the page service, in order (objects keyed by the drug catalogue's columns).
    void setDrugs(std::vector<nlohmann::ordered_json> drugs);
    // How a page (from 1; 0 for every page) is answered.
    void failPage(int page, PageFailure failure);

    std::vector<Request> requests() const;
    // Requests of the download server for a file, and pages asked of the drug service.
    int downloads(const std::string &name) const;
    int pagesAsked() const;
    void clearRequests();

    // Generated from the stand-in's sample items.
    // "price.txt" as the download server serves it: code, price limit, remark, level.
    static std::string priceFile(int lines);
    // "price.txt" in the catalogue layout, a header line and 17 fields.
    static std::string catalogueFile(int lines);
    // "xiangmu.txt": a header line and 17 fields.
    static std::string treatmentFile(int lines);
    // "zhongyao.txt": herbal pieces with codes, and by name only.
    static std::string herbalFile();
    // "chageprice.txt": 18 fields; header says whether the first line is a header.
    static std::string changeFile(int lines, bool header);
    // "yb_drug_ml.txt": every column of the drug catalogue per line.
    static std::string drugFile(int lines);
    // Drugs of the page service, codes "YP00001" on.
    static std::vector<nlohmann::ordered_json> drugs(int count);
    // The drug catalogue's columns as the maker spells them.
    static const std::vector<std::string> &drugColumns();
    // Every file above and 95 drugs, as the demo serves them.
    void installDemo();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// UTF-8 text as GBK (characters GBK lacks become "?").
std::string utf8ToGbk(const std::string &text);

} // namespace htsys::sim
