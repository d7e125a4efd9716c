// The transport library: signs a request, posts it with libcurl and hands the reply back
// as text. Failures are texts too: "Connect timed out" when no connection came about in
// time, "Socket Error # <code> <message>" for other failures before anything was sent,
// "No answer after sending: <message>" when the request left but no whole answer came
// back, and "HTTP/1.1 <status> <reason>" for HTTP failures. ferrylink_last_status tells
// the three apart without reading the texts.
#include "ferrylink.h"

#include "Signature.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

thread_local int lastStatus = FERRYLINK_STATUS_NOT_SENT;

struct Settings
{
    long connectTimeoutMs = 10000;
    long timeoutMs = 60000;
    long long maxReplyBytes = 64LL * 1024 * 1024;
};

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// $HTSYS_HOME when set, else the running executable's folder, as the module's own base.
std::string baseFolder()
{
    if (const char *home = std::getenv("HTSYS_HOME"); home && *home)
        return home;
    char path[4096];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? folderOf(std::string(path, size)) : std::string(".");
}

std::string libraryFolder()
{
    static const std::string folder = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&ferrylink_last_status), &info) && info.dli_fname)
            return folderOf(info.dli_fname);
        return std::string(".");
    }();
    return folder;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template<typename Number>
Number positiveOr(const std::string &text, Number fallback)
{
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && value > 0 ? Number(value) : fallback;
}

Settings parseSettings(std::ifstream &in)
{
    Settings settings;
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = lower(trimmed(line.substr(1, line.find(']') - 1)));
            continue;
        }
        const auto equals = line.find('=');
        if (section != "http" || equals == std::string::npos)
            continue;
        const std::string key = lower(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "connect_timeout_ms")
            settings.connectTimeoutMs = positiveOr(value, settings.connectTimeoutMs);
        else if (key == "timeout_ms")
            settings.timeoutMs = positiveOr(value, settings.timeoutMs);
        else if (key == "max_reply_bytes")
            settings.maxReplyBytes = positiveOr(value, settings.maxReplyBytes);
    }
    return settings;
}

// "ferrylink.ini" in the base folder, else beside the library. A changed file takes effect
// with the next request; it is parsed again only when its time or size changed.
Settings readSettings()
{
    struct Cached
    {
        std::string path;
        struct timespec mtime
        {
        };
        off_t size = -1;
        Settings settings;
    };
    static std::mutex lock;
    static Cached cached;
    std::string path = baseFolder() + "/ferrylink.ini";
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0) {
        path = libraryFolder() + "/ferrylink.ini";
        if (stat(path.c_str(), &info) != 0)
            return Settings{};
    }
    std::lock_guard guard(lock);
    if (cached.path == path && cached.size == info.st_size
        && cached.mtime.tv_sec == info.st_mtim.tv_sec
        && cached.mtime.tv_nsec == info.st_mtim.tv_nsec)
        return cached.settings;
    std::ifstream in(path);
    cached = {path, info.st_mtim, info.st_size, parseSettings(in)};
    return cached.settings;
}

std::string randomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(bytes)) != 1) {
        for (auto &c : raw)
            c = static_cast<char>(std::rand());
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0f];
    }
    return hex;
}

// A request's nonce: 16 random bytes drawn once per thread, the last 8 of them counted up for
// each request, in hex. Unique without a draw from the random source per request.
std::string nextNonce()
{
    thread_local std::string prefix;
    thread_local unsigned long long counter = 0;
    if (prefix.empty()) {
        const std::string seed = randomHex(16);
        prefix = seed.substr(0, 16);
        counter = std::strtoull(seed.substr(16).c_str(), nullptr, 16);
    }
    static const char digits[] = "0123456789abcdef";
    std::string nonce = prefix;
    nonce.resize(32);
    unsigned long long value = ++counter;
    for (int i = 31; i >= 16; --i, value >>= 4)
        nonce[size_t(i)] = digits[value & 0x0f];
    return nonce;
}

bool parseCredentials(const char *keyJson, std::string &key, std::string &secret)
{
    const auto json = nlohmann::json::parse(keyJson, nullptr, false);
    if (!json.is_object())
        return false;
    const auto k = json.find("key");
    const auto s = json.find("secret");
    if (k == json.end() || !k->is_string() || s == json.end() || !s->is_string())
        return false;
    key = k->get<std::string>();
    secret = s->get<std::string>();
    // The key travels in a header: a line break there would forge further headers.
    return key.find_first_of("\r\n") == std::string::npos;
}

// The credentials of one organisation come with every request: read once per text.
bool readCredentials(const char *keyJson, std::string &key, std::string &secret)
{
    struct Cached
    {
        std::string text, key, secret;
        bool valid = false;
    };
    static std::mutex lock;
    static Cached cached;
    std::lock_guard guard(lock);
    if (!cached.valid || cached.text != keyJson) {
        Cached fresh{keyJson, {}, {}, false};
        fresh.valid = parseCredentials(keyJson, fresh.key, fresh.secret);
        if (!fresh.valid)
            return false;
        cached = std::move(fresh);
    }
    key = cached.key;
    secret = cached.secret;
    return true;
}

// Transfer handles are kept between requests to spare their set-up; their connections are
// not: every request opens a fresh one and closes it after the answer, so a request can never
// go out again on a connection that dropped.
class HandlePool
{
public:
    ~HandlePool()
    {
        for (CURL *handle : idle)
            curl_easy_cleanup(handle);
    }
    CURL *take()
    {
        {
            std::lock_guard guard(lock);
            if (!idle.empty()) {
                CURL *handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        return curl_easy_init();
    }
    void give(CURL *handle)
    {
        std::lock_guard guard(lock);
        idle.push_back(handle);
    }

private:
    std::mutex lock;
    std::vector<CURL *> idle;
};

HandlePool &handles()
{
    static HandlePool pool;
    return pool;
}

struct PooledHandle
{
    CURL *handle = handles().take();
    ~PooledHandle()
    {
        if (handle)
            handles().give(handle);
    }
};

// A bare file name: the download lands in "dl" and nowhere else.
bool isSafeFileName(const std::string &name)
{
    return !name.empty() && name != "." && name.find_first_of("/\\") == std::string::npos
           && name.find("..") == std::string::npos;
}

const char *reasonPhrase(long status)
{
    switch (status) {
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

struct Reply
{
    std::string bytes;
    size_t limit = 0; // 0: no limit
    bool tooLarge = false;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *reply = static_cast<Reply *>(target);
    if (reply->limit && reply->bytes.size() + size * count > reply->limit) {
        reply->tooLarge = true;
        return 0; // ends the transfer
    }
    try {
        reply->bytes.append(data, size * count);
    } catch (...) {
        reply->tooLarge = true; // no exception may pass through the transfer library
        return 0;
    }
    return size * count;
}

// An answer labelled with a Chinese code page is handed over as UTF-8, so the caller reads
// every answer by one rule; bytes that are not valid in the label's code page stay as they are.
std::string asUtf8(CURL *curl, std::string bytes)
{
    char *contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    const std::string type = contentType ? lower(contentType) : std::string();
    const auto charset = type.find("charset=");
    if (charset == std::string::npos)
        return bytes;
    std::string name = trimmed(type.substr(charset + 8, type.find(';', charset) - charset - 8));
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    if (name != "gbk" && name != "gb2312" && name != "gb18030")
        return bytes;
    auto converted = ferrylink::gbkToUtf8(bytes);
    return converted ? std::move(*converted) : std::move(bytes);
}

// Whether anything of the request may have reached the peer: once the connection stood and
// the transfer began, the platform may have read it.
bool requestLeft(CURL *curl)
{
    curl_off_t pretransfer = 0;
    curl_off_t uploaded = 0;
    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    return pretransfer > 0 || uploaded > 0 || requestSize > 0;
}

// Writes the downloaded bytes to dl/<name> through a temporary file, so a reader never
// sees a half-written file under the final name.
std::string saveDownload(const std::string &name, const std::string &bytes)
{
    const std::string folder = baseFolder() + "/dl";
    if (mkdir(folder.c_str(), 0775) != 0 && errno != EEXIST)
        return "Socket Error: cannot create the folder " + folder + ": " + std::strerror(errno);
    const std::string path = folder + "/" + name;
    const std::string temp = folder + "/." + name + "." + randomHex(4) + ".part";
    FILE *file = std::fopen(temp.c_str(), "wb");
    bool saved = file != nullptr;
    if (file) {
        saved = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        saved = std::fclose(file) == 0 && saved;
    }
    if (!saved || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temp.c_str());
        return "Socket Error: cannot save the file " + path + ": " + std::strerror(error);
    }
    nlohmann::ordered_json answer;
    answer["infcode"] = 0;
    answer["file"] = name;
    answer["size"] = bytes.size();
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string transferFailure(CURL *curl, CURLcode code, const char *detail, const Reply &reply,
                            long long limit)
{
    if (reply.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        lastStatus = FERRYLINK_STATUS_NO_ANSWER;
        return FERRYLINK_TEXT_TOO_LARGE " (more than " + std::to_string(limit)
               + " bytes; ferrylink.ini [http] max_reply_bytes)";
    }
    const std::string message = *detail ? detail : curl_easy_strerror(code);
    if (requestLeft(curl)) {
        lastStatus = FERRYLINK_STATUS_NO_ANSWER;
        return FERRYLINK_TEXT_NO_ANSWER + message;
    }
    lastStatus = FERRYLINK_STATUS_NOT_SENT;
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    if (code == CURLE_OPERATION_TIMEDOUT || osError == ETIMEDOUT)
        return "Connect timed out (" + message + ")";
    return "Socket Error # " + std::to_string(code) + " " + message;
}

std::string exchange(const char *method, const char *keyJson, const char *url, const char *request,
                     const char *target)
{
    lastStatus = FERRYLINK_STATUS_NOT_SENT;
    const std::string verb = method ? method : "";
    const bool download = verb == "POST2";
    if (!download && verb != "POST")
        return "Socket Error: unknown method \"" + verb + "\"";
    std::string key;
    std::string secret;
    if (!keyJson || !readCredentials(keyJson, key, secret))
        return "Socket Error: the credentials are not a JSON object with key and secret";
    if (!url || !*url)
        return "Socket Error: no address";
    const std::string fileName = target ? target : "";
    if (download && !isSafeFileName(fileName))
        return "Socket Error: the target file name \"" + fileName + "\" is not a bare file name";
    const std::string body = request ? request : "";
    const Settings settings = readSettings();

    const PooledHandle curl;
    if (!curl.handle)
        return "Socket Error: cannot start a transfer";

    using namespace ferrylink;
    const SignAlgorithm algorithm = algorithmForSignType(signTypeOfBody(body));
    const std::string timestamp
        = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
    const std::string nonce = nextNonce();
    const std::string lines[] = {
        std::string("Content-Type: application/json;charset=") + (isUtf8(body) ? "utf-8" : "GBK"),
        "Expect:",
        std::string(header::Key) + ": " + key,
        std::string(header::Timestamp) + ": " + timestamp,
        std::string(header::Nonce) + ": " + nonce,
        std::string(header::SignType) + ": " + algorithmName(algorithm),
        std::string(header::Signature) + ": "
            + sign(algorithm, key, secret, timestamp, nonce, body),
    };
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    for (const auto &line : lines)
        headers.reset(curl_slist_append(headers.release(), line.c_str()));

    Reply reply;
    if (!download)
        reply.limit = static_cast<size_t>(settings.maxReplyBytes);
    char error[CURL_ERROR_SIZE] = "";
    CURL *c = curl.handle;
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, settings.timeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!download)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(reply.limit));
    // The platform is reached directly; proxies from the environment are not used.
    curl_easy_setopt(c, CURLOPT_PROXY, "");

    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        return transferFailure(c, code, error, reply, settings.maxReplyBytes);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    lastStatus = static_cast<int>(status);
    if (status == 401)
        return "HTTP/1.1 401 Unauthorized";
    if (status == 404)
        return "HTTP/1.1 404 Not Found";
    if (status < 200 || status >= 300)
        return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n\r\n"
               + asUtf8(c, std::move(reply.bytes));
    if (!download)
        return asUtf8(c, std::move(reply.bytes));

    // A JSON answer to a download is the platform's refusal: returned, nothing saved.
    char *contentType = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType && lower(contentType).find("json") != std::string::npos)
        return asUtf8(c, std::move(reply.bytes));
    return saveDownload(fileName, reply.bytes);
}

std::string safeExchange(const char *method, const char *keyJson, const char *url,
                         const char *request, const char *target)
{
    try {
        return exchange(method, keyJson, url, request, target);
    } catch (const std::exception &e) {
        return std::string("Socket Error: ") + e.what();
    } catch (...) {
        return "Socket Error: unexpected failure";
    }
}

} // namespace

extern "C" {

void ybjk(char *method, char *keyJson, char *url, char *request, char *reply)
{
    if (!reply)
        return;
    try {
        const std::string target(reply, strnlen(reply, FERRYLINK_REPLY_BUFFER_SIZE - 1));
        std::string text = safeExchange(method, keyJson, url, request, target.c_str());
        // Cutting a reply would hand the module a JSON text that merely looks broken.
        if (text.size() >= FERRYLINK_REPLY_BUFFER_SIZE) {
            text = FERRYLINK_TEXT_TOO_LARGE " (" + std::to_string(text.size())
                   + " bytes; the reply buffer holds "
                   + std::to_string(FERRYLINK_REPLY_BUFFER_SIZE - 1) + ")";
            // The platform answered: what it booked is unknown to the caller.
            if (lastStatus > 0)
                lastStatus = FERRYLINK_STATUS_NO_ANSWER;
        }
        std::memcpy(reply, text.data(), text.size());
        reply[text.size()] = '\0';
    } catch (...) {
        static const char failure[] = "Socket Error: out of memory";
        std::memcpy(reply, failure, sizeof failure);
    }
}

long long ybjk_ex(const char *method, const char *keyJson, const char *url, const char *request,
                  const char *target, char **reply)
{
    if (!reply)
        return -1;
    *reply = nullptr;
    try {
        const std::string text = safeExchange(method, keyJson, url, request, target);
        char *copy = static_cast<char *>(std::malloc(text.size() + 1));
        if (!copy)
            return -1;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        *reply = copy;
        return static_cast<long long>(text.size());
    } catch (...) {
        return -1;
    }
}

void ybjk_free(char *reply)
{
    std::free(reply);
}

int ferrylink_last_status(void)
{
    return lastStatus;
}

} // extern "C"
