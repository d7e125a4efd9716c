// The request envelope of the national platform and the members read from its replies.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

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

// The members of a platform reply that the module reads.
struct PlatformReply
{
    bool isJson = false;         // the text is one JSON object
    bool hasInfcode = false;     // "infcode" present (a number or a text)
    int infcode = 0;             // 0 success; a reply without "infcode" reads 0
    QString errMsg;              // "err_msg"
    QString respondTime;         // "respond_time"
    QString infRefMsgId;         // "inf_refmsgid"
    nlohmann::ordered_json root; // the whole reply ("output" and the rest)

    bool succeeded() const { return isJson && infcode == 0; }
    // A node by dotted path ("output.baseinfo"); null when absent.
    const nlohmann::ordered_json &node(const QString &path) const;
    // A member read as text: strings as they are, numbers and booleans written out,
    // null and absent members empty.
    QString text(const QString &path) const;
};

PlatformReply parsePlatformReply(const QString &reply);

// A JSON value read as text (see PlatformReply::text).
QString jsonText(const nlohmann::ordered_json &value);

} // namespace htsys
