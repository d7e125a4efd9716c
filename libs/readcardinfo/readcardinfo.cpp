// The stand-in card reader: canned answers per function code, and a record of the calls.
#include "readcardinfo.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One queued answer: the bytes written into the caller's text buffer, the value ReadCardInfo
// returns, and READCARD_* flags.
struct Canned
{
    std::string bytes;
    int result = 0;
    int flags = 0;
};

// One recorded call; hasAddress tells a null address apart from an empty one.
struct Call
{
    std::string code, request, address;
    bool hasAddress = false;
};

// Requests are read up to their NUL, but never further than this.
constexpr size_t RequestLimit = 1 << 16;

// Guards queues and calls in every export; ReadCardInfo releases it before it writes to the
// caller's buffer or throws.
std::mutex lock;
// Keyed by the function code as text. ReadCardInfo's operator[] creates an empty queue for a code
// nobody queued.
std::map<std::string, std::deque<Canned>> queues;
std::vector<Call> calls;

// UTF-8 to GBK; the text unchanged when it cannot be converted.
std::string toGbk(const std::string &utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    // GBK never needs more bytes than UTF-8 for the same character (ASCII 1→1, Chinese 3→2), so
    // one iconv call into twice the input plus 4 is enough. Any conversion error, such as invalid
    // UTF-8 or a character GBK lacks, returns the input unchanged.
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

#ifndef READCARDINFO_WITHOUT_EXPORT
// Only the exported ReadCardInfo reads a request.
std::string bounded(const char *text, size_t limit)
{
    // strnlen stops at limit, so a buffer without a NUL is read for at most limit bytes; null
    // gives an empty string.
    return text ? std::string(text, strnlen(text, limit)) : std::string();
}
#endif

// Cuts the value to size - 1 bytes and always terminates it, so "3116" into a 3-byte buffer gives
// "31". A null buffer or a size of 0 or less gets nothing.
void copyOut(const std::string &value, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
}

} // namespace

#ifndef READCARDINFO_WITHOUT_EXPORT
extern "C" int ReadCardInfo(char *text, char *code, const char *address)
{
    Canned answer;
    std::string function;
    {
        std::lock_guard guard(lock);
        function = bounded(code, 11);
        calls.push_back({function, bounded(text, RequestLimit),
                         address ? std::string(address) : std::string(), address != nullptr});
        auto &queue = queues[function];
        if (queue.empty()) {
            // An empty queue answers -1 with a GBK message that names the code.
            answer = {toGbk("没有准备好的读卡应答：" + function), -1, 0};
        } else {
            answer = queue.front();
            queue.pop_front();
        }
    }
    // The exception is raised after the guard has released the lock, and it leaves through the
    // extern "C" function to the C++ caller.
    if (answer.flags & READCARD_THROW)
        throw std::runtime_error(answer.bytes);
    // Written as given: whoever queues an answer keeps it within the caller's buffer.
    std::memcpy(text, answer.bytes.data(), answer.bytes.size());
    // With READCARD_NO_TERMINATOR, bytes in the buffer past the answer are left as they were.
    if (!(answer.flags & READCARD_NO_TERMINATOR))
        text[answer.bytes.size()] = '\0';
    return answer.result;
}
#endif

extern "C" void ReadCardInfoQueue(const char *code, const char *answer, int length, int result,
                                  int flags)
{
    // A negative length reads up to the NUL; otherwise exactly length bytes are taken, embedded
    // NULs included.
    std::string bytes
        = answer ? (length < 0 ? std::string(answer) : std::string(answer, size_t(length)))
                 : std::string();
    // The conversion happens before the lock is taken, so other threads are not held up while
    // iconv runs.
    if (flags & READCARD_FROM_UTF8)
        bytes = toGbk(bytes);
    std::lock_guard guard(lock);
    queues[code ? code : ""].push_back({std::move(bytes), result, flags});
}

extern "C" int ReadCardInfoPending(const char *code)
{
    std::lock_guard guard(lock);
    const auto it = queues.find(code ? code : "");
    // Uses find, not operator[], so asking about an unknown code returns 0 without creating a
    // queue.
    return it == queues.end() ? 0 : int(it->second.size());
}

extern "C" void ReadCardInfoReset(void)
{
    std::lock_guard guard(lock);
    queues.clear();
    calls.clear();
}

extern "C" int ReadCardInfoCallCount(void)
{
    std::lock_guard guard(lock);
    return int(calls.size());
}

extern "C" int ReadCardInfoCallAt(int index, char *code, int codeSize, char *request,
                                  int requestSize, char *address, int addressSize, int *hasAddress)
{
    std::lock_guard guard(lock);
    if (index < 0 || size_t(index) >= calls.size())
        return -1;
    const Call &c = calls[size_t(index)];
    copyOut(c.code, code, codeSize);
    copyOut(c.request, request, requestSize);
    copyOut(c.address, address, addressSize);
    if (hasAddress)
        *hasAddress = c.hasAddress ? 1 : 0;
    // Returns the full recorded length even when the copy was cut, so the caller can see whether
    // its buffer was large enough.
    return int(c.request.size());
}
