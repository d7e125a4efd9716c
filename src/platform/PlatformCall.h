// The call wrappers through which every exchange with the national platform goes: sign-in
// check, message id, envelope, address, day log, transport, local log and error mapping.
#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

// Result codes of the wrappers besides 0 (sent and answered with JSON).
enum PlatformCallResult {
    PlatformFailed = -1,         // not sent, transport failure or an answer that is not JSON
    PlatformSignInRequery = -2,  // the platform asks for the sign-in to be queried again
    PlatformUnauthorized = -401, // key or signature refused, or unknown address
    PlatformNotFound = -404,     // download: unknown address
    PlatformTimedOut = -500,     // connection timed out
    PlatformSignInChosen = 9001, // no open sign-in and the operator chose to sign in
};

// The everyday wrapper. Answer holds the reply on return; LastResponse the reply or the
// mapped error text.
int CallPlatform(const QString &InfNo, const QString &OpterNo, const nlohmann::ordered_json &Input,
                 QString &Answer);
// For another institution and sign-in (reconciliation of another area): no configuration
// load, no sign-in check, no logs.
int CallPlatformDirect(const QString &InfNo, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const nlohmann::ordered_json &Input, QString &Answer);
// File download: Answer holds the target file name on entry (a bare name: the file lands in
// "dl" of the base folder). 0 only when the file was written.
int CallPlatformPost2(const QString &InfNo, const QString &OpterNo,
                      const nlohmann::ordered_json &Input, QString &Answer);
int CallPlatformPost2Direct(const QString &InfNo, const QString &OpterNo,
                            const QString &FixmedinsCode, const QString &FixmedinsName,
                            const QString &SignNo, const nlohmann::ordered_json &Input,
                            QString &Answer);

// Institution code + "yyyyMMddHHmmss" + a four-digit number from 0100 to 1000; unique within
// the process (when a second's numbers are used up it waits for the next second).
QString NewMsgId(const QString &FixmedinsCode);

// One line of the platform day log LOG/new_yyMMdd.log (GBK, CR LF). Kind by its first letter:
// K start, G general, I request, O reply, H elapsed, E end; any other writes nothing.
void WritePlatformLog(const QString &Kind, const QString &Text, const QDateTime &Moment);
QString platformLogPath(const QDate &day);
// Lines of the day log gathered and appended in one write (the lines of one exchange).
class PlatformLogBatch
{
public:
    void add(const QString &Kind, const QString &Text, const QDateTime &Moment);
    // Appends the gathered lines (creating the folder and the day file when missing).
    void flush();

private:
    QString text;
};
// Deletes the file when present and creates it empty; false when it could not.
bool CreateEmptyFile(const QString &FileName);

// Reads the operator's open sign-in into SignInNo and SignInTime: 0 found (or InfNo is
// "9001"); without one asks "无签到记录，是否签到？": 9001 Yes, -9001 No; -1 when the
// sign-in table could not be read.
int CheckSignInRecord(const QString &InfNo, const QString &OpterNo);

// How a transport reply maps to a result code and the text left in LastResponse.
enum class ReplyMapping { Call, Direct, Download };
struct MappedReply
{
    int code = 0;
    QString text;
    bool signInRequery = false; // "调用签到信息查询": the held sign-in must be read again
};
// httpStatus is the transport's status of the exchange, -1 when unknown.
MappedReply mapPlatformReply(const QString &reply, ReplyMapping mapping, int httpStatus);

} // namespace htsys
