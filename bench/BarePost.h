// The bare side of the benchmarks that talk to the platform: one POST signed as the transport
// signs it, through libcurl directly.
#pragma once

#include "Signature.h"

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace htsys::bench {

inline size_t keepAnswer(char *data, size_t size, size_t count, void *answer)
{
    static_cast<std::string *>(answer)->append(data, size * count);
    return size * count;
}

// One POST signed with the simulator's key as the transport signs it; a new handle per request,
// as the transport does (a kept-alive connection could be resent on by libcurl), unless one is
// given. True when the platform accepted it ("infcode" 0; it refuses a message id it has seen);
// the answer is left in answer when given.
inline bool barePost(CURL *reused, const std::string &url, const std::string &body,
                     std::string *answer = nullptr)
{
    using namespace ferrylink;
    static const char key[] = "sim-key";
    static const char secret[] = "sim-secret";
    CURL *c = reused ? reused : curl_easy_init();
    const SignAlgorithm algorithm = algorithmForSignType(signTypeOfBody(body));
    const std::string timestamp
        = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
    static unsigned long counter = 0;
    const std::string nonce = "bench" + std::to_string(++counter);
    curl_slist *headers = nullptr;
    const std::string lines[] = {
        "Content-Type: application/json;charset=utf-8",
        "Expect:",
        std::string(header::Key) + ": " + key,
        std::string(header::Timestamp) + ": " + timestamp,
        std::string(header::Nonce) + ": " + nonce,
        std::string(header::SignType) + ": " + algorithmName(algorithm),
        std::string(header::Signature) + ": "
            + sign(algorithm, key, secret, timestamp, nonce, body),
    };
    for (const auto &line : lines)
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    std::string kept;
    std::string &reply = answer ? *answer : kept;
    reply.clear();
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (!reused)
        curl_easy_cleanup(c);
    return code == CURLE_OK && status == 200 && reply.find("\"infcode\":0") != std::string::npos;
}

} // namespace htsys::bench
