// The request envelope of the national platform and the members read from its replies.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class CatalogueRows;
}

// Builds the envelope around Input and writes it as the request text: compact JSON, in the
// escaped form (UnicodeMode 0: pure ASCII, \uXXXX for everything else) or the plain form
// (GBK bytes). Empty when it could not be built.
QByteArray BuildEnvelope(const QString &InfNo, const QString &Opter, const QString &SignNo,
                         const QString &MsgId, const QString &FixmedinsCode,
                         const QString &FixmedinsName, const QString &OpterName,
                         const QString &InfVer, const QString &RecerSysCode,
                         const QString &SignType, const QString &InsuplcAdmdvs,
                         const QString &MdtrtareaAdmvs, int UnicodeMode,
                         const nlohmann::ordered_json &Input);

// The writer behind BuildEnvelope: compact JSON of any value in one of the two forms,
// as text (before the conversion to GBK).
QString writeEnvelopeJson(const nlohmann::ordered_json &value, int unicodeMode);

// The name of the software's maker carried in fixmedins_soft_fcty.
QString softwareMakerName();

// What an answer of the platform says, by the one rule every call and procedure uses.
enum class ReplyVerdict {
    Accepted,   // a JSON object whose "infcode" is 0 or absent
    Refused,    // a JSON object whose "infcode" is another integer
    Unreadable, // not one JSON object, or an "infcode" that is no integer: a failure
};

// The members of a platform reply that the module reads.
struct PlatformReply
{
    ReplyVerdict verdict = ReplyVerdict::Unreadable;
    bool isJson = false;         // the text is one JSON object (and nothing else)
    bool hasInfcode = false;     // "infcode" present
    int infcode = -1;            // 0 success; -1 when it cannot be read
    QString errMsg;              // "err_msg"; the whole reply when it is not a text or number
    QString respondTime;         // "respond_time"
    QString infRefMsgId;         // "inf_refmsgid"
    nlohmann::ordered_json root; // the whole reply ("output" and the rest)

    bool succeeded() const { return verdict == ReplyVerdict::Accepted; }
    bool refused() const { return verdict == ReplyVerdict::Refused; }
    // A node by dotted path ("output.baseinfo"); null when absent.
    const nlohmann::ordered_json &node(const QString &path) const;
    // A member read as text: strings as they are, numbers and booleans written out,
    // null and absent members empty.
    QString text(const QString &path) const;
};

// Reads a reply. Its nesting is bounded (an answer nested deeper than replyNestingLimit is
// unreadable); a NUL character or anything but blanks after the object makes it unreadable.
PlatformReply parsePlatformReply(const QString &reply);
// The same, with the rows of "output"."data" (a list of objects) read into rows as they come
// instead of into root, where that list is left empty: a page of a catalogue is read once,
// into what its store writes.
PlatformReply parsePlatformReply(const QString &reply, db::CatalogueRows *rows);
inline constexpr int replyNestingLimit = 64;

// A JSON value read as text (see PlatformReply::text).
QString jsonText(const nlohmann::ordered_json &value);

} // namespace htsys
