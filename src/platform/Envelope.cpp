#include "Envelope.h"

#include "Gbk.h"
#include "TransactionTable.h"
#include "stores/CatalogueRows.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const char hexDigits[] = "0123456789abcdef";

void appendAscii(QString &out, std::string_view text)
{
    out += QLatin1String(text.data(), qsizetype(text.size()));
}

void appendAscii(std::string &out, std::string_view text)
{
    out += text;
}

template<typename Out>
void appendUnicodeEscape(Out &out, char32_t unit)
{
    const char text[] = {'\\',
                         'u',
                         hexDigits[(unit >> 12) & 0xF],
                         hexDigits[(unit >> 8) & 0xF],
                         hexDigits[(unit >> 4) & 0xF],
                         hexDigits[unit & 0xF]};
    appendAscii(out, std::string_view(text, sizeof text));
}

// Escapes shared by both forms: the quote, the backslash, the slash and the control
// characters (the platform's parsers reject raw control characters inside strings).
template<typename Out>
bool appendCommonEscape(Out &out, char32_t c)
{
    const char *text = nullptr;
    switch (c) {
    case U'"':
        text = "\\\"";
        break;
    case U'\\':
        text = "\\\\";
        break;
    case U'/':
        text = "\\/";
        break;
    case U'\b':
        text = "\\b";
        break;
    case U'\t':
        text = "\\t";
        break;
    case U'\n':
        text = "\\n";
        break;
    case U'\f':
        text = "\\f";
        break;
    case U'\r':
        text = "\\r";
        break;
    default:
        if (c >= 0x20)
            return false;
        appendUnicodeEscape(out, c);
        return true;
    }
    appendAscii(out, text);
    return true;
}

// The plain form: every character as it is but the common escapes.
void writeString(QString &out, const std::string &utf8)
{
    const QString s = QString::fromStdString(utf8);
    out += QLatin1Char('"');
    for (const QChar qc : s) {
        if (!appendCommonEscape(out, qc.unicode()))
            out += qc;
    }
    out += QLatin1Char('"');
}

// The escaped form straight from the UTF-8 of a JSON string: ASCII out, everything else as
// \u escapes of its UTF-16 units; a byte that is no part of valid UTF-8 becomes U+FFFD.
void writeString(std::string &out, const std::string &utf8)
{
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t n = utf8.size();
    auto continuation = [&](size_t i) {
        return i < n && (p[i] & 0xC0) == 0x80;
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (!appendCommonEscape(out, c))
                out += char(c);
            ++i;
            continue;
        }
        char32_t cp = 0xFFFD;
        size_t length = 1;
        if ((c & 0xE0) == 0xC0 && continuation(i + 1)) {
            const char32_t v = (char32_t(c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            if (v >= 0x80) {
                cp = v;
                length = 2;
            }
        } else if ((c & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            const char32_t v
                = (char32_t(c & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                length = 3;
            }
        } else if ((c & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2)
                   && continuation(i + 3)) {
            const char32_t v = (char32_t(c & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12)
                               | (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                length = 4;
            }
        }
        if (cp > 0xFFFF) {
            appendUnicodeEscape(out, QChar::highSurrogate(cp));
            appendUnicodeEscape(out, QChar::lowSurrogate(cp));
        } else {
            appendUnicodeEscape(out, cp);
        }
        i += length;
    }
    out += '"';
}

// The texts of the 256 values of a signed byte, "-128" to "127".
struct SignedByteTexts
{
    SignedByteTexts()
    {
        for (int b = 0; b < 256; ++b)
            size[b] = char(std::to_chars(text[b], text[b] + 4, int(std::int8_t(b))).ptr - text[b]);
    }
    char text[256][4] = {};
    char size[256] = {};
};

const SignedByteTexts &signedByteTexts()
{
    static const SignedByteTexts texts;
    return texts;
}

// Bytes as a JSON array of signed integers, "[-1,80,75]". A file of megabytes makes
// millions of them: each is copied from the table into room made once.
void appendSignedBytes(std::string &out, const std::vector<std::uint8_t> &bytes)
{
    const SignedByteTexts &texts = signedByteTexts();
    const size_t at = out.size();
    out.resize(at + bytes.size() * 5 + 2); // at most ",-128" per byte, and the brackets
    char *p = out.data() + at;
    *p++ = '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            *p++ = ',';
        const std::uint8_t b = bytes[i];
        std::memcpy(p, texts.text[b], 4);
        p += texts.size[b];
    }
    *p++ = ']';
    out.resize(size_t(p - out.data()));
}

void appendSignedBytes(QString &out, const std::vector<std::uint8_t> &bytes)
{
    const SignedByteTexts &texts = signedByteTexts();
    out.reserve(out.size() + qsizetype(bytes.size()) * 5 + 2);
    out += u'[';
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += u',';
        const std::uint8_t b = bytes[i];
        out += QLatin1String(texts.text[b], texts.size[b]);
    }
    out += u']';
}

// Compact JSON of any value; strings in the form the output type stands for.
template<typename Out>
void writeValue(Out &out, const ordered_json &v)
{
    switch (v.type()) {
    case ordered_json::value_t::object: {
        appendAscii(out, "{");
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                appendAscii(out, ",");
            first = false;
            writeString(out, it.key());
            appendAscii(out, ":");
            writeValue(out, it.value());
        }
        appendAscii(out, "}");
        break;
    }
    case ordered_json::value_t::array: {
        appendAscii(out, "[");
        bool first = true;
        for (const auto &e : v) {
            if (!first)
                appendAscii(out, ",");
            first = false;
            writeValue(out, e);
        }
        appendAscii(out, "]");
        break;
    }
    case ordered_json::value_t::string:
        writeString(out, v.get_ref<const std::string &>());
        break;
    case ordered_json::value_t::binary:
        // File contents: one signed 8-bit integer per byte.
        appendSignedBytes(out, v.get_binary());
        break;
    case ordered_json::value_t::number_integer: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v.get<std::int64_t>()).ptr;
        appendAscii(out, std::string_view(digits, size_t(end - digits)));
        break;
    }
    default:
        // Numbers (exact integers, shortest round-trip reals), booleans and null.
        appendAscii(out, v.dump());
        break;
    }
}

// In the plain form a character that GBK cannot hold would be replaced by the code page's
// substitute and the name corrupted; such characters travel as \u escapes instead. Outside
// strings the text is pure ASCII, so this can run over the written text as a whole.
QString escapeOutsideGbk(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        const bool pair
            = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
        if (gbk::canEncode(cp)) {
            out += c;
            if (pair)
                out += text.at(++i);
            continue;
        }
        appendUnicodeEscape(out, c.unicode());
        if (pair)
            appendUnicodeEscape(out, text.at(++i).unicode());
    }
    return out;
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

const ordered_json &emptyObject()
{
    static const ordered_json object = ordered_json::object();
    return object;
}

} // namespace

QString softwareMakerName()
{
    return QStringLiteral("tarnsoft");
}

QString writeEnvelopeJson(const ordered_json &value, int unicodeMode)
{
    if (unicodeMode == 0) {
        std::string out;
        writeValue(out, value);
        return QString::fromLatin1(out.data(), qsizetype(out.size()));
    }
    QString out;
    writeValue(out, value);
    return escapeOutsideGbk(out);
}

namespace {

// A text member's value in the request's form: escaped ASCII, or the GBK bytes of the plain
// form. JSON's own characters are ASCII in both, so pieces written apart join into the text
// the whole envelope written at once would give.
void appendValue(std::string &out, const QString &value, int unicodeMode)
{
    if (unicodeMode == 0) {
        writeString(out, utf8(value));
        return;
    }
    QString plain;
    writeString(plain, utf8(value));
    const QByteArray bytes = gbk::encode(escapeOutsideGbk(plain));
    out.append(bytes.constData(), size_t(bytes.size()));
}

// A run of members whose values stay from one request to the next (the session's platform
// settings, institution and operator): written once, and again only when a value changes.
class ConstantMembers
{
public:
    using Member = std::pair<const char *, const QString *>;
    // The members, each as ,"name":value.
    const std::string &written(int unicodeMode, std::initializer_list<Member> members)
    {
        bool same = unicodeMode == mode && qsizetype(members.size()) == values.size();
        qsizetype i = 0;
        for (const Member &m : members)
            same = same && values.at(i++) == *m.second;
        if (same)
            return bytes;
        mode = unicodeMode;
        values.clear();
        bytes.clear();
        for (const Member &m : members) {
            values.append(*m.second);
            bytes += ",\"";
            bytes += m.first;
            bytes += "\":";
            appendValue(bytes, *m.second, unicodeMode);
        }
        return bytes;
    }

private:
    int mode = -1;
    QStringList values;
    std::string bytes;
};

// The request's local time, "yyyy-MM-dd HH:mm:ss", formatted once a second.
const std::string &requestTime()
{
    thread_local qint64 second = -1;
    thread_local std::string text;
    const qint64 s = QDateTime::currentSecsSinceEpoch();
    if (s != second) {
        second = s;
        text = utf8(
            QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    return text;
}

} // namespace

QByteArray BuildEnvelope(const QString &InfNo, const QString &Opter, const QString &SignNo,
                         const QString &MsgId, const QString &FixmedinsCode,
                         const QString &FixmedinsName, const QString &OpterName,
                         const QString &InfVer, const QString &RecerSysCode,
                         const QString &SignType, const QString &InsuplcAdmdvs,
                         const QString &MdtrtareaAdmvs, int UnicodeMode, const ordered_json &Input)
{
    // Written straight into the request's bytes, member by member in the platform's order;
    // the members that stay for the session are escaped (and encoded) once.
    thread_local ConstantMembers platform, operatorName, institution;
    static const QString empty, one = QStringLiteral("1"), maker = softwareMakerName();
    try {
        const QString &insuplc = InsuplcAdmdvs.isEmpty() ? MdtrtareaAdmvs : InsuplcAdmdvs;
        std::string text;
        text.reserve(1024);
        text += "{\"infno\":";
        appendValue(text, InfNo, UnicodeMode);
        text += ",\"msgid\":";
        appendValue(text, MsgId, UnicodeMode);
        text += ",\"mdtrtarea_admvs\":";
        appendValue(text, MdtrtareaAdmvs, UnicodeMode);
        text += ",\"insuplc_admdvs\":";
        appendValue(text, insuplc, UnicodeMode);
        text += platform.written(UnicodeMode, {{"recer_sys_code", &RecerSysCode},
                                               {"dev_no", &empty},
                                               {"dev_safe_info", &empty},
                                               {"cainfo", &empty},
                                               {"signtype", &SignType},
                                               {"infver", &InfVer},
                                               {"opter_type", &one}});
        text += ",\"opter\":";
        appendValue(text, Opter, UnicodeMode);
        text += operatorName.written(UnicodeMode, {{"opter_name", &OpterName}});
        text += ",\"inf_time\":\"";
        text += requestTime();
        text += '"';
        text += institution.written(UnicodeMode, {{"fixmedins_code", &FixmedinsCode},
                                                  {"fixmedins_name", &FixmedinsName},
                                                  {"fixmedins_soft_fcty", &maker}});
        // The receiver is named for its number exactly; the sign-in is known with blanks around.
        if (transactionRule(InfNo).area == AreaRule::CentralReceiver)
            text += ",\"recer_admdvs\":\"MBS_LOCAL\"";
        const bool signIn = transactionRule(InfNo.trimmed()).gate == SignInGate::IsSignIn;
        text += ",\"sign_no\":";
        appendValue(text, signIn ? empty : SignNo, UnicodeMode);
        text += ",\"input\":";
        const ordered_json &input = Input.is_null() ? emptyObject() : Input;
        if (UnicodeMode == 0) {
            writeValue(text, input);
        } else {
            const QByteArray bytes = gbk::encode(writeEnvelopeJson(input, UnicodeMode));
            text.append(bytes.constData(), size_t(bytes.size()));
        }
        text += '}';
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (...) {
        return QByteArray();
    }
}

const ordered_json &PlatformReply::node(const QString &path) const
{
    static const ordered_json none;
    const ordered_json *cur = &root;
    for (const QString &part : path.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!cur->is_object())
            return none;
        const auto it = cur->find(utf8(part));
        if (it == cur->end())
            return none;
        cur = &*it;
    }
    return *cur;
}

QString PlatformReply::text(const QString &path) const
{
    return jsonText(node(path));
}

QString jsonText(const ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    if (value.is_null())
        return QString();
    // Numbers, booleans and (bounded by the reader) structures as JSON text.
    return QString::fromStdString(value.dump());
}

namespace {

// The deepest nesting of arrays and objects in a JSON text, counted outside strings; stops
// counting past the limit. The parser and the writer recurse, so a reply must not reach them
// deeper than the limit.
bool nestingWithin(const std::string &text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// "infcode" by the rule: an integral number that fits, or a text holding one.
bool readInfcode(const ordered_json &code, int &value)
{
    if (code.is_number_integer()) {
        const auto n = code.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        value = int(n);
        return true;
    }
    if (code.is_number_unsigned()) {
        const auto n = code.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max()))
            return false;
        value = int(n);
        return true;
    }
    if (code.is_number_float()) {
        const double d = code.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return false;
        value = int(d);
        return true;
    }
    if (code.is_string()) {
        bool ok = false;
        const int n = jsonText(code).trimmed().toInt(&ok);
        if (ok)
            value = n;
        return ok;
    }
    return false;
}

// Reads a reply as ordered_json::parse reads it, except the rows of "output"."data": their
// members go to the rows as they are read (named, each value as jsonText writes it) and the
// list stays empty in the document. Items of the list that are no objects are passed over, as
// the store passes them over. The nesting is bounded as nestingWithin bounds it.
class ReplyWithRows
{
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<ordered_json>;
    using string_t = ordered_json::string_t;

    ReplyWithRows(ordered_json &root, db::CatalogueRows &rows)
        : dom(root, false)
        , rows(rows)
    {}

    bool null()
    {
        return scalar([&] { rows.null(); }, [](Dom &d) { return d.null(); });
    }
    bool boolean(bool value)
    {
        return scalar([&] { rows.text(value ? "true" : "false"); },
                      [&](Dom &d) { return d.boolean(value); });
    }
    bool number_integer(ordered_json::number_integer_t value)
    {
        return scalar([&] { digits(value); }, [&](Dom &d) { return d.number_integer(value); });
    }
    bool number_unsigned(ordered_json::number_unsigned_t value)
    {
        return scalar([&] { digits(value); }, [&](Dom &d) { return d.number_unsigned(value); });
    }
    bool number_float(ordered_json::number_float_t value, const string_t &raw)
    {
        return scalar([&] { rows.text(ordered_json(value).dump()); },
                      [&](Dom &d) { return d.number_float(value, raw); });
    }
    bool string(string_t &value)
    {
        return scalar([&] { rows.text(value); }, [&](Dom &d) { return d.string(value); });
    }
    bool binary(ordered_json::binary_t &value)
    {
        return scalar([] {}, [&](Dom &d) { return d.binary(value); });
    }

    bool key(string_t &name)
    {
        switch (where()) {
        case Where::Document:
            // A member named again replaces the earlier one, and so do its rows.
            if (depth == 1) {
                outputNext = name == "output";
                if (outputNext)
                    rows.clear();
            } else if (depth == 2 && inOutput) {
                dataNext = name == "data";
                if (dataNext)
                    rows.clear();
            }
            return dom.key(name);
        case Where::Structure:
            return structure->key(name);
        case Where::Member:
            rows.name(name);
            return true;
        case Where::Item:
        case Where::Skipped:
            break;
        }
        return true;
    }

    bool start_object(std::size_t size)
    {
        const Where w = where();
        const int at = depth;
        if (++depth > replyNestingLimit)
            return false;
        switch (w) {
        case Where::Document:
            if (at == 1)
                inOutput = outputNext;
            outputNext = dataNext = false;
            return dom.start_object(size);
        case Where::Member:
            openStructure(at);
            [[fallthrough]];
        case Where::Structure:
            return structure->start_object(size);
        case Where::Item:
            rows.startRow();
            break;
        case Where::Skipped:
            break;
        }
        return true;
    }
    bool end_object()
    {
        const Where w = where();
        --depth;
        switch (w) {
        case Where::Document:
            if (depth == 1)
                inOutput = false;
            return dom.end_object();
        case Where::Structure:
            return endStructure(structure->end_object());
        case Where::Member:
            rows.endRow();
            break;
        case Where::Skipped:
            skipping = depth > rowsDepth;
            break;
        case Where::Item:
            break;
        }
        return true;
    }
    bool start_array(std::size_t size)
    {
        const Where w = where();
        const int at = depth;
        if (++depth > replyNestingLimit)
            return false;
        switch (w) {
        case Where::Document:
            if (at == 2 && inOutput && dataNext)
                rowsDepth = depth;
            outputNext = dataNext = false;
            return dom.start_array(size);
        case Where::Member:
            openStructure(at);
            [[fallthrough]];
        case Where::Structure:
            return structure->start_array(size);
        case Where::Item:
            skipping = true; // a list in the list names no entry
            break;
        case Where::Skipped:
            break;
        }
        return true;
    }
    bool end_array()
    {
        const Where w = where();
        --depth;
        switch (w) {
        case Where::Document:
            return dom.end_array();
        case Where::Structure:
            return endStructure(structure->end_array());
        case Where::Item:
            rowsDepth = 0; // the list of rows ends
            return dom.end_array();
        case Where::Skipped:
            skipping = depth > rowsDepth;
            break;
        case Where::Member:
            break;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

private:
    enum class Where {
        Document,  // outside the rows: into the document
        Item,      // an item of the rows' list
        Member,    // a member of a row
        Structure, // inside a member's object or list
        Skipped,   // inside an item that is no object
    };
    Where where() const
    {
        if (rowsDepth == 0)
            return Where::Document;
        if (structure)
            return Where::Structure;
        if (skipping)
            return Where::Skipped;
        return depth == rowsDepth ? Where::Item : Where::Member;
    }
    template<typename ToRows, typename ToDom>
    bool scalar(ToRows toRows, ToDom toDom)
    {
        switch (where()) {
        case Where::Document:
            return toDom(dom);
        case Where::Structure:
            return toDom(*structure);
        case Where::Member:
            toRows();
            break;
        case Where::Item:
        case Where::Skipped:
            break;
        }
        return true;
    }
    template<typename Number>
    void digits(Number value)
    {
        char text[24];
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        rows.text(std::string_view(text, size_t(end - text)));
    }
    // A member whose value is an object or a list: built, and kept as its JSON text.
    void openStructure(int at)
    {
        memberValue = ordered_json();
        structure.emplace(memberValue, false);
        structureDepth = at;
    }
    bool endStructure(bool ok)
    {
        if (depth == structureDepth) {
            rows.text(memberValue.dump());
            structure.reset();
        }
        return ok;
    }

    Dom dom;
    db::CatalogueRows &rows;
    int depth = 0;           // arrays and objects open
    bool outputNext = false; // the next value is the root's "output"
    bool dataNext = false;   // the next value is the output's "data"
    bool inOutput = false;   // the object at depth 2 is the root's "output"
    int rowsDepth = 0;       // inside the rows' list: the depth of its items
    bool skipping = false;
    std::optional<Dom> structure;
    ordered_json memberValue;
    int structureDepth = 0;
};

} // namespace

PlatformReply parsePlatformReply(const QString &reply)
{
    return parsePlatformReply(reply, nullptr);
}

PlatformReply parsePlatformReply(const QString &reply, db::CatalogueRows *rows)
{
    PlatformReply r;
    if (rows)
        rows->clear();
    if (reply.contains(QChar(0)))
        return r; // a second text hides behind the NUL for a reader that stops there
    const std::string text = reply.toStdString();
    ordered_json root;
    if (rows) {
        rows->reserve(text.size());
        ReplyWithRows reader(root, *rows);
        if (!ordered_json::sax_parse(text, &reader) || !root.is_object()) {
            rows->clear();
            return r;
        }
    } else {
        if (!nestingWithin(text, replyNestingLimit))
            return r;
        root = ordered_json::parse(text, nullptr, false);
        if (root.is_discarded() || !root.is_object())
            return r;
    }
    r.isJson = true;
    r.root = std::move(root);
    const auto code = r.root.find("infcode");
    r.hasInfcode = code != r.root.end();
    int value = 0;
    if (!r.hasInfcode || readInfcode(*code, value)) {
        r.infcode = value;
        r.verdict = value == 0 ? ReplyVerdict::Accepted : ReplyVerdict::Refused;
    }
    const ordered_json &errMsg = r.node(QStringLiteral("err_msg"));
    r.errMsg = errMsg.is_structured() ? reply : jsonText(errMsg);
    r.respondTime = r.text(QStringLiteral("respond_time"));
    r.infRefMsgId = r.text(QStringLiteral("inf_refmsgid"));
    return r;
}

} // namespace htsys
