/*
 * Converts between Qt text and GBK bytes through one shared ICU converter, and decides whether a
 * file's bytes are UTF-8 (with or without a byte-order mark) or GBK. encode, decode and
 * convertsBack each take the converter's mutex and reset the converter before using it.
 * EncodingDecider reads input in pieces, carrying an unfinished UTF-8 sequence over to the next
 * piece. decodeFile and encodeFile apply the decision it gives.
 */
#include "Gbk.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <QHash>
#include <QList>
#include <mutex>
#include <vector>

namespace htsys::gbk {

namespace {

// ICU converters are not thread-safe; the module uses them from the UI thread and
// the odd worker, so one converter behind a mutex is enough.
struct Converter
{
    UConverter *cnv = nullptr;
    std::mutex lock;
    Converter()
    {
        UErrorCode err = U_ZERO_ERROR;
        // A failed open leaves cnv null. encode and decode then fall back to the local 8-bit
        // codec, and convertsBack reports every character as not held.
        cnv = ucnv_open("GBK", &err);
        if (U_FAILURE(err))
            cnv = nullptr;
    }
    ~Converter()
    {
        if (cnv)
            ucnv_close(cnv);
    }
};

Converter &converter()
{
    static Converter c;
    return c;
}

} // namespace

QByteArray encode(const QString &text, bool *unencodable)
{
    if (unencodable) {
        *unencodable = false;
        // A '?' in the text is not counted as unencodable, since it is also the substitute the
        // conversion writes for characters it cannot map.
        for (char32_t cp : text.toUcs4()) {
            if (cp != U'?' && !canEncode(cp)) {
                *unencodable = true;
                break;
            }
        }
    }
    if (text.isEmpty())
        return QByteArray();
    Converter &c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.cnv)
        return text.toLocal8Bit();
    ucnv_reset(c.cnv);
    UErrorCode err = U_ZERO_ERROR;
    // The callback is set on every call because convertsBack switches the same converter to stop
    // at the first unmappable character.
    ucnv_setFromUCallBack(c.cnv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    err = U_ZERO_ERROR;
    const char sub = '?';
    ucnv_setSubstChars(c.cnv, &sub, 1, &err);
    err = U_ZERO_ERROR;
    std::vector<char> out(size_t(text.size()) * 4 + 8);
    const int32_t n = ucnv_fromUChars(c.cnv, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar *>(text.utf16()),
                                      int32_t(text.size()), &err);
    if (U_FAILURE(err))
        return text.toLocal8Bit();
    return QByteArray(out.data(), n);
}

QString decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    Converter &c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.cnv)
        return QString::fromLocal8Bit(bytes);
    ucnv_reset(c.cnv);
    UErrorCode err = U_ZERO_ERROR;
    std::vector<UChar> out(size_t(bytes.size()) * 2 + 8);
    const int32_t n = ucnv_toUChars(c.cnv, out.data(), int32_t(out.size()), bytes.constData(),
                                    int32_t(bytes.size()), &err);
    if (U_FAILURE(err))
        return QString::fromLocal8Bit(bytes);
    return QString(reinterpret_cast<const QChar *>(out.data()), n);
}

namespace {

bool convertsBack(char32_t cp)
{
    Converter &c = converter();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.cnv)
        return false;
    ucnv_reset(c.cnv);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c.cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    err = U_ZERO_ERROR;
    UChar buf[2];
    int32_t len = 0;
    // A code point beyond U+FFFF becomes a surrogate pair, so len is 1 or 2, and the round-trip
    // check compares both units.
    U16_APPEND_UNSAFE(buf, len, cp);
    char out[8];
    const int32_t n = ucnv_fromUChars(c.cnv, out, sizeof out, buf, len, &err);
    // The converter drops default-ignorable characters (U+200B, U+00AD, ...) without
    // reporting them: only a character that comes back from its bytes is held.
    bool ok = U_SUCCESS(err) && n > 0;
    if (ok) {
        UChar back[4];
        err = U_ZERO_ERROR;
        const int32_t m = ucnv_toUChars(c.cnv, back, 4, out, n, &err);
        ok = U_SUCCESS(err) && m == len && back[0] == buf[0] && (len == 1 || back[1] == buf[1]);
    }
    // Reset again so the trial leaves no state for the next user of the converter.
    ucnv_reset(c.cnv);
    return ok;
}

} // namespace

bool canEncode(char32_t cp)
{
    if (cp < 0x80)
        return true;
    // Every answer is kept per thread: the envelope asks for each character it writes.
    thread_local QHash<char32_t, bool> known;
    const auto it = known.constFind(cp);
    if (it != known.constEnd())
        return *it;
    const bool holds = convertsBack(cp);
    known.insert(cp, holds);
    return holds;
}

namespace {

const QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// The length of an unfinished UTF-8 sequence at the end of the bytes: its lead byte is among
// the last three and needs more bytes than follow it.
qsizetype unfinishedTail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    // Looks back at most three bytes. With F0 9F as the last two bytes, back 1 is a continuation
    // byte; back 2 finds F0, which needs 4 bytes, more than 2, so 2 bytes are held over.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // An ASCII byte, or a lead byte whose sequence is already complete, means nothing is held
        // over.
        return needs > back ? back : 0;
    }
    return 0;
}

} // namespace

void EncodingDecider::add(QByteArrayView piece)
{
    // The first three bytes of the whole input are gathered for the byte-order mark test, even
    // when they arrive across several small pieces.
    if (head.size() < 3)
        head += piece.first(qMin<qsizetype>(piece.size(), 3 - head.size()));
    // Once the input is invalid, later pieces are not checked.
    if (invalid || piece.isEmpty())
        return;
    QByteArray joined;
    QByteArrayView bytes = piece;
    if (!pending.isEmpty()) {
        joined = pending + piece.toByteArray();
        bytes = joined;
    }
    const qsizetype tail = unfinishedTail(bytes);
    const QByteArrayView whole = bytes.first(bytes.size() - tail);
    // Only the complete part is checked, so a character split between pieces is not taken for bad
    // UTF-8.
    if (!whole.isValidUtf8()) {
        invalid = true;
        pending.clear();
        return;
    }
    // In valid UTF-8 a lead byte of E0 or above starts a character beyond U+07FF.
    for (const char c : wide ? QByteArrayView() : whole) {
        const auto b = static_cast<unsigned char>(c);
        beyondAscii = beyondAscii || b >= 0x80;
        if (b >= 0xE0) {
            wide = true;
            break;
        }
    }
    // The unfinished tail waits for the next piece. If none comes, encoding() treats the input as
    // not valid UTF-8.
    pending = bytes.last(tail).toByteArray();
}

FileEncoding EncodingDecider::encoding() const
{
    FileEncoding out;
    // UTF-8 is chosen only for valid input that has the mark, or a character beyond U+07FF, or
    // nothing beyond ASCII. Valid input whose only non-ASCII characters are two-byte sequences is
    // read as GBK.
    const bool valid = !invalid && pending.isEmpty();
    const bool marked = QByteArrayView(head) == ByteOrderMark;
    out.utf8 = valid && (marked || wide || !beyondAscii);
    out.byteOrderMark = out.utf8 && marked;
    return out;
}

FileEncoding decideEncoding(QByteArrayView wholeFile)
{
    EncodingDecider decider;
    decider.add(wholeFile);
    return decider.encoding();
}

QString decodeFile(QByteArrayView bytes, const FileEncoding &encoding)
{
    if (!encoding.utf8)
        return decode(bytes.toByteArray());
    // The mark is stripped whenever it is present, whatever encoding.byteOrderMark says.
    if (bytes.startsWith(ByteOrderMark))
        bytes = bytes.sliced(ByteOrderMark.size());
    return QString::fromUtf8(bytes);
}

QByteArray encodeFile(const QString &text, const FileEncoding &encoding, bool *unencodable)
{
    // On the UTF-8 path every character is written, so unencodable is always false.
    if (!encoding.utf8)
        return encode(text, unencodable);
    if (unencodable)
        *unencodable = false;
    const QByteArray bytes = text.toUtf8();
    return encoding.byteOrderMark ? ByteOrderMark.toByteArray() + bytes : bytes;
}

} // namespace htsys::gbk
