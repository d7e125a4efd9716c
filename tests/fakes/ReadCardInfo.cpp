// A card reader library driven by its request text:
//   "THROW:<text>"  raises an exception carrying the text
//   "RET:<n>"       returns n and leaves the buffer alone
//   "FILL:<n>"      writes n bytes of 'A' without a terminator and returns 0
//   anything else   answers "OK|<code>|<request>" and returns 0
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" __attribute__((visibility("default"))) int ReadCardInfo(char *text, char *code)
{
    const std::string request(text);
    if (request.rfind("THROW:", 0) == 0)
        throw std::runtime_error(request.substr(6));
    if (request.rfind("RET:", 0) == 0)
        return std::atoi(request.c_str() + 4);
    if (request.rfind("FILL:", 0) == 0) {
        const int n = std::atoi(request.c_str() + 5);
        std::memset(text, 'A', size_t(n));
        return 0;
    }
    const std::string answer = "OK|" + std::string(code) + "|" + request;
    std::memcpy(text, answer.c_str(), answer.size() + 1);
    return 0;
}
