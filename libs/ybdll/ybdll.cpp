// The stand-in provincial gateway: scripted answers per transaction number, and a record of
// the buffers of every call.
#include "ybdll.h"

#include <dlfcn.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One scripted answer: the bytes written into the control buffer (or into a file), the return
// value, and YBDLL_* flags.
struct Canned
{
    std::string bytes;
    int result = 0;
    int flags = 0;
};

struct Call
{
    // One call's transaction number and its data, control and slot buffers as read, bounded.
    std::string transaction, data, control, slot;
};

std::mutex lock;
std::map<std::string, std::deque<Canned>> script;
std::vector<Call> calls;
// Numbers the answer files. Only BARGAINGAPPLY increments it, under the lock, and YbdllReset does
// not clear it, so file names keep rising for the life of the process.
int filesWritten = 0;

// UTF-8 to GBK; the text unchanged when it cannot be converted.
[[maybe_unused]] std::string toGbk(const std::string &utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *to = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1))
        return utf8;
    out.resize(out.size() - outLeft);
    return out;
}

[[maybe_unused]] std::string bounded(const char *text, size_t limit)
{
    return text ? std::string(text, strnlen(text, limit)) : std::string();
}

void copyOut(const std::string &value, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
}

// "||1110||001|name|000000|" names 1110.
[[maybe_unused]] std::string transactionOf(const std::string &control)
{
    // Example: "||1110||001|name|000000|" starts with "||", the next "||" is at index 6, so
    // substr(2, 4) gives "1110". A header without either "||" gives an empty number, and the call
    // is then scripted and recorded under "".
    if (control.compare(0, 2, "||") != 0)
        return std::string();
    const size_t end = control.find("||", 2);
    return end == std::string::npos ? std::string() : control.substr(2, end - 2);
}

// The folder of this library: the base folder it was copied into.
std::string ownFolder()
{
    Dl_info info{};
    // dladdr on one of the library's own functions yields the path of the shared object that
    // contains it; "." is used when that path is unknown or has no slash.
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) && info.dli_fname) {
        const std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return ".";
}

// Writes the bytes into a new file beside the library; its full path, empty on failure.
[[maybe_unused]] std::string writeFile(const std::string &transaction, const std::string &bytes)
{
    // The name is "ybdll_<transaction>_<n>.txt", with n taken from filesWritten, so the third file
    // written in the process gets "_3" whatever its transaction is.
    const std::string path
        = ownFolder() + "/ybdll_" + transaction + "_" + std::to_string(++filesWritten) + ".txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A failed open, a short write or a failed close all give an empty path.
    return std::fclose(f) == 0 && written ? path : std::string();
}

} // namespace

#ifndef YBDLL_WITHOUT_EXPORT
extern "C" int BARGAINGAPPLY(char *data, char *control, char *slot)
{
    Canned answer;
    std::string transaction;
    {
        std::lock_guard guard(lock);
        // The control header is read for at most YBDLL_BUFFER_SIZE bytes and the slot for at most
        // 16, so buffers without a NUL are still read within those limits.
        const std::string header = bounded(control, YBDLL_BUFFER_SIZE);
        transaction = transactionOf(header);
        calls.push_back({transaction, bounded(data, YBDLL_BUFFER_SIZE), header, bounded(slot, 16)});
        auto &queue = script[transaction];
        if (queue.empty()) {
            answer = {toGbk("没有准备好的网关应答：" + transaction), -1, 0};
        } else {
            answer = queue.front();
            queue.pop_front();
        }
        // With YBDLL_AS_FILE the caller gets the path of a file holding the answer instead of the
        // bytes. This runs under the lock because filesWritten is shared; if the file cannot be
        // written, a GBK message and -1 take the answer's place.
        if (answer.flags & YBDLL_AS_FILE) {
            const std::string path = writeFile(transaction, answer.bytes);
            answer.bytes = path.empty() ? toGbk("无法写入明细文件") : path;
            if (path.empty())
                answer.result = -1;
        }
    }
    if (answer.flags & YBDLL_THROW)
        throw std::runtime_error(answer.bytes);
    // Example: answer "AB" fills all YBDLL_BUFFER_SIZE bytes with "ABAB…". A NUL in the answer
    // becomes 'X', and an empty answer fills the buffer with 'X', so no byte is ever zero.
    if (answer.flags & YBDLL_NO_TERMINATOR) {
        // Every byte of the buffer taken, none of them a NUL.
        const std::string fill = answer.bytes.empty() ? std::string("X") : answer.bytes;
        for (size_t i = 0; i < YBDLL_BUFFER_SIZE; ++i)
            control[i] = fill[i % fill.size()] ? fill[i % fill.size()] : 'X';
        return answer.result;
    }
    // Otherwise the answer is cut to one byte under the buffer size and terminated.
    const size_t n = std::min(answer.bytes.size(), size_t(YBDLL_BUFFER_SIZE - 1));
    std::memcpy(control, answer.bytes.data(), n);
    control[n] = '\0';
    return answer.result;
}
#endif

extern "C" void YbdllQueue(const char *transaction, const char *answer, int length, int result,
                           int flags)
{
    // A negative length reads up to the NUL; otherwise exactly length bytes are kept, NULs
    // included.
    std::string bytes
        = answer ? (length < 0 ? std::string(answer) : std::string(answer, size_t(length)))
                 : std::string();
    if (flags & YBDLL_FROM_UTF8)
        bytes = toGbk(bytes);
    std::lock_guard guard(lock);
    // A null transaction is scripted under "", the same key a call with an unreadable header uses.
    script[transaction ? transaction : ""].push_back({std::move(bytes), result, flags});
}

extern "C" int YbdllPending(const char *transaction)
{
    std::lock_guard guard(lock);
    // Uses find, so an unknown transaction returns 0 without creating an entry.
    const auto it = script.find(transaction ? transaction : "");
    return it == script.end() ? 0 : int(it->second.size());
}

extern "C" void YbdllReset(void)
{
    // Clears the script and the record only; files already written and the file counter are kept.
    std::lock_guard guard(lock);
    script.clear();
    calls.clear();
}

extern "C" int YbdllCallCount(void)
{
    std::lock_guard guard(lock);
    return int(calls.size());
}

extern "C" int YbdllCallAt(int index, char *transaction, int transactionSize, char *data,
                           int dataSize, char *control, int controlSize, char *slot, int slotSize)
{
    std::lock_guard guard(lock);
    if (index < 0 || size_t(index) >= calls.size())
        return -1;
    const Call &c = calls[size_t(index)];
    copyOut(c.transaction, transaction, transactionSize);
    copyOut(c.data, data, dataSize);
    copyOut(c.control, control, controlSize);
    copyOut(c.slot, slot, slotSize);
    // Returns the full recorded data length, even when the copy into data was cut to fit.
    return int(c.data.size());
}
