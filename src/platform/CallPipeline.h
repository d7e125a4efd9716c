// The one road of a request to the national platform: message id, envelope, address from
// the transaction table, day log, transport, local log and the judgement of what came back.
// It reads the organisation's platform settings from the module context, writes none of the
// module-wide values and never shows anything: the call wrappers (PlatformCall.h) do that.
#pragma once

#include "Envelope.h"
#include "Transport.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

// Result codes of the call wrappers besides 0 (sent and answered with a readable answer).
enum PlatformCallResult {
    PlatformFailed = -1,           // not sent, transport failure or an answer that cannot be read
    PlatformSignInRequery = -2,    // the platform asks for the sign-in to be queried again
    PlatformUnauthorized = -401,   // key or signature refused, or unknown address
    PlatformNotFound = -404,       // download: unknown address
    PlatformTimedOut = -500,       // no connection came about in time: nothing was sent
    PlatformSentNoAnswer = -501,   // sent, and no answer came back: it may have been booked
    PlatformRequestWaiting = -502, // an earlier request for the item awaits confirmation: not sent
    PlatformItemDone = -503,       // another run has booked the item meanwhile: not sent
    PlatformSignInChosen = 9001,   // no open sign-in and the operator chose to sign in
};

// The text added to a request that left without an answer: the operator checks on the
// platform before anything is sent again.
QString sentWithoutAnswerText();

// How a transport reply maps to a result code and the text left in LastResponse. The table
// of failure texts applies only to the transport's own failure texts; an answer of the
// platform is judged by the one rule of parsePlatformReply.
enum class ReplyMapping { Call, Direct, Download };
struct MappedReply
{
    MappedReply(int code = 0, QString text = QString(), bool signInRequery = false)
        : code(code)
        , text(std::move(text))
        , signInRequery(signInRequery)
    {}
    int code = 0;
    QString text;
    bool signInRequery = false; // "调用签到信息查询": the held sign-in must be read again
    PlatformReply answer;       // the platform's answer (Call and Direct)
};
// rows: where the answer's rows of "output"."data" are read to (see parsePlatformReply).
MappedReply mapPlatformReply(const QString &reply, ReplyMapping mapping,
                             const TransportStatus &status, db::CatalogueRows *rows = nullptr);

// One request as a wrapper prepares it.
struct PlatformRequest
{
    enum class Kind { Post, Download };

    QString infNo;
    QString opterNo;
    nlohmann::ordered_json input;
    QString msgId; // empty: a new one for fixmedinsCode
    QString fixmedinsCode, fixmedinsName, signNo;
    QString insuredArea, treatmentArea;
    Kind kind = Kind::Post;
    QString target; // download: the file name in "dl"
    ReplyMapping mapping = ReplyMapping::Call;
    bool dayLog = true;       // the exchange's lines in the day log
    bool addressLine = false; // with the address line (G)
    bool localLog = true;     // a row of the local request log, where the number's rule allows
    // A longer answer is not read (PlatformFailed, unreadBytes); 0: the transport's limit.
    qint64 maxReplyBytes = 0;
    // A page of a catalogue: its rows are read here, not into the answer's document.
    db::CatalogueRows *rows = nullptr;
};

// What became of it.
struct PlatformOutcome
{
    int code = 0;
    bool hasReply = false; // the pipeline ran: reply holds what the caller's Answer receives
    QString reply;         // the transport's text, or why nothing was sent
    QString message;       // the text for LastResponse: the reply, or the mapped failure text
    QString msgId;
    bool signInRequery = false;
    PlatformReply answer;      // code 0: the platform's answer, accepted or refused
    TransportStatus transport; // what the transport said of the exchange
    bool requestLeft = false;  // the request may have reached the platform
    qint64 unreadBytes = 0;    // an answer longer than the request's maxReplyBytes: its size
};

PlatformOutcome sendToPlatform(const PlatformRequest &request);

} // namespace htsys
