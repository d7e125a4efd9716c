// Request signing shared by the transport library and the platform simulator.
//
// Every request carries the app key, a timestamp in milliseconds, a random nonce and
// a signature in headers. The signature is the lower-case hex HMAC, keyed with the
// secret, over the text
//     key + "\n" + timestamp + "\n" + nonce + "\n" + hex digest of the body
// where the digest and the HMAC use the algorithm named by the envelope's "signtype".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ferrylink {

namespace header {
inline constexpr char Key[] = "X-Fl-Key";
inline constexpr char Timestamp[] = "X-Fl-Timestamp";
inline constexpr char Nonce[] = "X-Fl-Nonce";
inline constexpr char Signature[] = "X-Fl-Signature";
inline constexpr char SignType[] = "X-Fl-Sign-Type";
} // namespace header

enum class SignAlgorithm { Sm3, Sha256 };

// "SHA256" and "HMACSHA256" (any case) give SHA-256; SM3, SM2, empty and unknown give SM3.
SignAlgorithm algorithmForSignType(std::string_view signType);
// "SM3" or "SHA256": the value of the sign-type header.
const char *algorithmName(SignAlgorithm algorithm);
// The top-level "signtype" of a JSON request body in UTF-8 or GBK; empty when absent.
std::string signTypeOfBody(std::string_view body);

std::string hexDigest(SignAlgorithm algorithm, std::string_view data);
std::string hmacHex(SignAlgorithm algorithm, std::string_view secret, std::string_view data);
std::string signingText(std::string_view key, std::string_view timestamp, std::string_view nonce,
                        std::string_view bodyDigestHex);
std::string sign(SignAlgorithm algorithm, std::string_view key, std::string_view secret,
                 std::string_view timestamp, std::string_view nonce, std::string_view body);

bool isAscii(std::string_view bytes);
bool isUtf8(std::string_view bytes);
// GBK bytes as UTF-8; nothing when the bytes are not valid GBK.
std::optional<std::string> gbkToUtf8(std::string_view bytes);

} // namespace ferrylink
