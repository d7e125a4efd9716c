#include "Envelope.h"

#include "Gbk.h"

#include <QDateTime>
#include <QHash>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const char hexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QString &out, char16_t unit)
{
    out += QLatin1String("\\u");
    out += QLatin1Char(hexDigits[(unit >> 12) & 0xF]);
    out += QLatin1Char(hexDigits[(unit >> 8) & 0xF]);
    out += QLatin1Char(hexDigits[(unit >> 4) & 0xF]);
    out += QLatin1Char(hexDigits[unit & 0xF]);
}

// Escapes shared by both forms: the quote, the backslash, the slash and the control
// characters (the platform's parsers reject raw control characters inside strings).
bool appendCommonEscape(QString &out, char16_t c)
{
    switch (c) {
    case u'"': out += QLatin1String("\\\""); return true;
    case u'\\': out += QLatin1String("\\\\"); return true;
    case u'/': out += QLatin1String("\\/"); return true;
    case u'\b': out += QLatin1String("\\b"); return true;
    case u'\t': out += QLatin1String("\\t"); return true;
    case u'\n': out += QLatin1String("\\n"); return true;
    case u'\f': out += QLatin1String("\\f"); return true;
    case u'\r': out += QLatin1String("\\r"); return true;
    default: break;
    }
    if (c < 0x20) {
        appendUnicodeEscape(out, c);
        return true;
    }
    return false;
}

void writeString(QString &out, const std::string &utf8, bool escaped)
{
    const QString s = QString::fromStdString(utf8);
    out += QLatin1Char('"');
    for (const QChar qc : s) {
        const char16_t c = qc.unicode();
        if (appendCommonEscape(out, c))
            continue;
        if (escaped && c > 0x7F)
            appendUnicodeEscape(out, c);
        else
            out += qc;
    }
    out += QLatin1Char('"');
}

void writeValue(QString &out, const ordered_json &v, bool escaped)
{
    switch (v.type()) {
    case ordered_json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeString(out, it.key(), escaped);
            out += QLatin1Char(':');
            writeValue(out, it.value(), escaped);
        }
        out += QLatin1Char('}');
        break;
    }
    case ordered_json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto &e : v) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            writeValue(out, e, escaped);
        }
        out += QLatin1Char(']');
        break;
    }
    case ordered_json::value_t::string:
        writeString(out, v.get_ref<const std::string &>(), escaped);
        break;
    default:
        // Numbers (exact integers, shortest round-trip reals), booleans and null.
        out += QString::fromStdString(v.dump());
        break;
    }
}

bool gbkHolds(char32_t cp)
{
    if (cp < 0x80)
        return true;
    thread_local QHash<char32_t, bool> known;
    const auto it = known.constFind(cp);
    if (it != known.constEnd())
        return *it;
    const bool holds = gbk::canEncode(cp);
    known.insert(cp, holds);
    return holds;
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
        if (gbkHolds(cp)) {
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

} // namespace

QString softwareMakerName()
{
    return QStringLiteral("tarnsoft");
}

QString writeEnvelopeJson(const ordered_json &value, int unicodeMode)
{
    QString out;
    writeValue(out, value, unicodeMode == 0);
    return unicodeMode == 0 ? out : escapeOutsideGbk(out);
}

QByteArray BuildEnvelope(const QString &InfNo, const QString &Opter, const QString &SignNo,
                         const QString &MsgId, const QString &FixmedinsCode,
                         const QString &FixmedinsName, const QString &OpterName,
                         const QString &InfVer, const QString &RecerSysCode,
                         const QString &SignType, const QString &InsuplcAdmdvs,
                         const QString &MdtrtareaAdmvs, int UnicodeMode, const ordered_json &Input)
{
    try {
        const QString insuplc = InsuplcAdmdvs.isEmpty() ? MdtrtareaAdmvs : InsuplcAdmdvs;
        ordered_json e = ordered_json::object();
        e["infno"] = utf8(InfNo);
        e["msgid"] = utf8(MsgId);
        e["mdtrtarea_admvs"] = utf8(MdtrtareaAdmvs);
        e["insuplc_admdvs"] = utf8(insuplc);
        e["recer_sys_code"] = utf8(RecerSysCode);
        e["dev_no"] = "";
        e["dev_safe_info"] = "";
        e["cainfo"] = "";
        e["signtype"] = utf8(SignType);
        e["infver"] = utf8(InfVer);
        e["opter_type"] = "1";
        e["opter"] = utf8(Opter);
        e["opter_name"] = utf8(OpterName);
        e["inf_time"]
            = utf8(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        e["fixmedins_code"] = utf8(FixmedinsCode);
        e["fixmedins_name"] = utf8(FixmedinsName);
        e["fixmedins_soft_fcty"] = utf8(softwareMakerName());
        if (InfNo == QLatin1String("2601"))
            e["recer_admdvs"] = "MBS_LOCAL";
        e["sign_no"] = InfNo.trimmed() == QLatin1String("9001") ? std::string() : utf8(SignNo);
        e["input"] = Input.is_null() ? ordered_json::object() : Input;
        const QString text = writeEnvelopeJson(e, UnicodeMode);
        return UnicodeMode == 0 ? text.toLatin1() : gbk::encode(text);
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
    if (value.is_number() || value.is_boolean())
        return QString::fromStdString(value.dump());
    return QString::fromStdString(value.dump());
}

PlatformReply parsePlatformReply(const QString &reply)
{
    PlatformReply r;
    ordered_json root = ordered_json::parse(reply.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return r;
    r.isJson = true;
    r.root = std::move(root);
    const ordered_json &code = r.node(QStringLiteral("infcode"));
    if (code.is_number_integer() || code.is_number_unsigned()) {
        r.hasInfcode = true;
        r.infcode = code.get<int>();
    } else if (code.is_number_float()) {
        r.hasInfcode = true;
        r.infcode = int(code.get<double>());
    } else if (code.is_string()) {
        r.hasInfcode = true;
        const QString t = jsonText(code).trimmed();
        bool ok = false;
        const int n = t.toInt(&ok);
        // A code that is not a number cannot mean success.
        r.infcode = t.isEmpty() ? 0 : (ok ? n : -1);
    }
    r.errMsg = r.text(QStringLiteral("err_msg"));
    r.respondTime = r.text(QStringLiteral("respond_time"));
    r.infRefMsgId = r.text(QStringLiteral("inf_refmsgid"));
    return r;
}

} // namespace htsys
