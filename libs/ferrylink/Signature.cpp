/*
 * Signs requests: a sign-type text picks SM3 or SHA-256, the body is hashed to lower-case hex, and
 * the key, timestamp, nonce and that hex are joined into a four-line text that is HMAC'd with the
 * secret through OpenSSL's EVP fetch interface. sign chains hexDigest, signingText and hmacHex in
 * that order, and any OpenSSL failure along the way yields an empty string rather than an error.
 * signTypeOfBody finds the sign type in a JSON body, first converting the body from GBK with
 * gbkToUtf8 when isUtf8 rejects it.
 */
#include "Signature.h"

#include <nlohmann/json.hpp>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <iconv.h>
#include <memory>

namespace ferrylink {

namespace {

const char *digestName(SignAlgorithm algorithm)
{
    // Any value other than Sha256 maps to "SM3", and algorithmName returns the same text for the
    // sign-type header.
    return algorithm == SignAlgorithm::Sha256 ? "SHA256" : "SM3";
}

std::string toHex(const unsigned char *bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High nibble first, then low: the byte 0x3a gives "3a".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0f];
    }
    return out;
}

std::string upperTrimmed(std::string_view text)
{
    // The cast keeps bytes of 0x80 and above from reaching isspace and toupper as negative values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

} // namespace

SignAlgorithm algorithmForSignType(std::string_view signType)
{
    const std::string type = upperTrimmed(signType);
    // Example: " hmacsha256 " is trimmed and upper-cased to "HMACSHA256", which gives Sha256;
    // "SM2", "" and anything unknown give Sm3.
    return type == "SHA256" || type == "HMACSHA256" ? SignAlgorithm::Sha256 : SignAlgorithm::Sm3;
}

const char *algorithmName(SignAlgorithm algorithm)
{
    return digestName(algorithm);
}

std::string signTypeOfBody(std::string_view body)
{
    std::string text(body);
    // Pure ASCII passes isUtf8, so only non-UTF-8 bytes go through iconv; a failed conversion
    // returns an empty type, which algorithmForSignType maps to SM3.
    if (!isUtf8(text)) {
        auto decoded = gbkToUtf8(text);
        if (!decoded)
            return {};
        text = std::move(*decoded);
    }
    // With exceptions off, malformed JSON yields a discarded value that is not an object, so it
    // returns empty.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return {};
    const auto it = json.find("signtype");
    // A "signtype" that is present but not a string, such as a number, also gives an empty result.
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string hexDigest(SignAlgorithm algorithm, std::string_view data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(
        EVP_MD_fetch(nullptr, digestName(algorithm), nullptr), EVP_MD_free);
    // A fetch or digest failure returns empty; on success size is 32 for both SHA-256 and SM3,
    // giving 64 hex characters.
    if (!md || !EVP_Digest(data.data(), data.size(), out, &size, md.get(), nullptr))
        return {};
    return toHex(out, size);
}

std::string hmacHex(SignAlgorithm algorithm, std::string_view secret, std::string_view data)
{
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          EVP_MAC_free);
    if (!mac)
        return {};
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                  EVP_MAC_CTX_free);
    // The digest parameter picks the HMAC's inner hash; a size of 0 makes OpenSSL take the
    // string's length itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                         const_cast<char *>(digestName(algorithm)), 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty key is legal for HMAC but OpenSSL wants a non-null pointer.
    static const unsigned char noKey = 0;
    const auto *key
        = secret.empty() ? &noKey : reinterpret_cast<const unsigned char *>(secret.data());
    unsigned char out[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // Short-circuit order: a missing context or a failure in init, update or final returns empty,
    // as in hexDigest.
    if (!ctx || !EVP_MAC_init(ctx.get(), key, secret.size(), params)
        || !EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char *>(data.data()),
                           data.size())
        || !EVP_MAC_final(ctx.get(), out, &size, sizeof out))
        return {};
    return toHex(out, size);
}

std::string signingText(std::string_view key, std::string_view timestamp, std::string_view nonce,
                        std::string_view bodyDigestHex)
{
    std::string text;
    // No newline follows the digest: key "k", timestamp "123" and nonce "n" give "k\n123\nn\n"
    // followed by the 64 hex characters.
    text.append(key).append("\n").append(timestamp).append("\n").append(nonce).append("\n");
    text.append(bodyDigestHex);
    return text;
}

std::string sign(SignAlgorithm algorithm, std::string_view key, std::string_view secret,
                 std::string_view timestamp, std::string_view nonce, std::string_view body)
{
    // The body is digested first, and only its hex goes into the signed text.
    return hmacHex(algorithm, secret,
                   signingText(key, timestamp, nonce, hexDigest(algorithm, body)));
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        // Leading bytes 0xc2–0xdf start two-byte sequences, 0xe0–0xef three-byte ones and
        // 0xf0–0xf4 four-byte ones; other bytes of 0x80 or above are rejected, and ASCII keeps
        // extra at 0.
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
            extra = 2;
        else if (c >= 0xf0 && c <= 0xf4)
            extra = 3;
        else if (c >= 0x80)
            return false;
        // The remainder counts byte i itself, so extra continuation bytes need more than extra
        // bytes left: with size 2, i 0 and extra 2 the sequence is truncated.
        if (bytes.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            // Each continuation byte must have the form 10xxxxxx.
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> gbkToUtf8(std::string_view bytes)
{
    // A new converter is opened on each call and closed before the result is checked.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // The buffer is twice the input plus four bytes, and the unused tail is cut off after
    // conversion.
    std::string out(bytes.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A return of -1 covers invalid or incomplete input and a full output buffer, and unconsumed
    // input also fails, so only a complete conversion gives a value.
    if (rc == static_cast<size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace ferrylink
