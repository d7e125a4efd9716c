// The one codec unit for GBK text that peers read (platform requests in the
// plain character mode, gateway buffers, log files), and the one rule that decides whether a
// file from outside is UTF-8 or GBK.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace htsys::gbk {

// Encodes text as GBK. Characters GBK cannot hold become '?' unless
// unencodable is given, which then receives whether any occurred.
QByteArray encode(const QString &text, bool *unencodable = nullptr);
QString decode(const QByteArray &bytes);
// Whether GBK can hold the code point.
bool canEncode(char32_t codePoint);

// How a file's text is stored, decided once from all of its bytes: UTF-8 when the file begins
// with a byte-order mark and is valid UTF-8, or is valid UTF-8 and holds a character beyond
// U+07FF (every Chinese character is) or no byte beyond ASCII; else GBK. A line is never judged
// alone, and two-byte sequences alone prove nothing: many GBK words are valid UTF-8 by chance
// ("山药" reads as "ɽҩ", "药品" as "ҩƷ", "住院" as "סԺ").
struct FileEncoding
{
    bool utf8 = true;
    bool byteOrderMark = false; // a UTF-8 file that begins with EF BB BF
    bool operator==(const FileEncoding &) const = default;
};

// Decides a file's encoding from its bytes handed over in pieces of any size, in order.
class EncodingDecider
{
public:
    void add(QByteArrayView piece);
    // After the last piece.
    FileEncoding encoding() const;

private:
    QByteArray head;    // the first bytes, up to three (the byte-order mark)
    QByteArray pending; // a UTF-8 sequence the last piece left unfinished
    bool invalid = false;
    bool beyondAscii = false; // a valid sequence of two bytes or more was seen
    bool wide = false;        // a valid sequence of three bytes or more was seen
};

FileEncoding decideEncoding(QByteArrayView wholeFile);
// The text of a whole file in its encoding, without the byte-order mark.
QString decodeFile(QByteArrayView bytes, const FileEncoding &encoding);
// The bytes of a text in a file's encoding (the byte-order mark first when the file had one).
// A GBK file cannot hold every character: unencodable receives whether one was replaced by
// '?'.
QByteArray encodeFile(const QString &text, const FileEncoding &encoding,
                      bool *unencodable = nullptr);

} // namespace htsys::gbk
