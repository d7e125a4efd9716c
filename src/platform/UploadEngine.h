// The upload engine: the one loop that sends the lines of a document to the platform one
// request per line, marks a line uploaded only after the platform accepted it, stops at the
// first line that was not accepted, reports its progress and keeps the screen served between
// lines. Every uploader (goods documents, the initial stock, and later uploads) runs it.
#pragma once

#include "Query.h"
#include "RequestRecords.h"
#include "RowObjects.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace htsys {

// How the engine reads the result of one send.
enum class UploadVerdict {
    Accepted,     // the platform answered and took the line
    Refused,      // the platform answered with a refusal (the procedure showed it)
    NotConfirmed, // no readable answer: not sent, failed, cut, or sent without an answer
};
struct UploadReply
{
    UploadVerdict verdict = UploadVerdict::NotConfirmed;
    QString text;       // what to show for a line that was not confirmed
    bool shown = false; // the operator has seen (or chose) the reason already
};
// result: the procedure's result; requestMade: whether a request was made for the line;
// reply: the text the call left (the platform's answer or the failure). Only an answer that
// is JSON with an "infcode" of 0 accepts a line; one without "infcode" proves nothing.
UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply);
// The same with the answer already read from reply.
UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply,
                             const PlatformReply &answer);

// What a run did.
struct UploadOutcome
{
    enum Status {
        Completed,  // every line offered was accepted and marked (possibly none)
        NotStarted, // a gate or the header stopped it before any line
        Refused,    // the platform refused line `failedLine`
        Failed,     // line `failedLine` was not confirmed
        MarkFailed, // line `failedLine` was accepted, but its mark could not be written
        Busy,       // another upload was running
        Waiting,    // an earlier request for line `failedLine` awaits confirmation: not sent
    };
    Status status = Completed;
    int total = 0;        // lines offered
    int marked = 0;       // lines accepted and marked
    int failedLine = 0;   // from 1; 0 when none
    QString text;         // the reply or the reason of the stop
    bool waiting = false; // line `failedLine` awaits the operator's confirmation (RequestRecords.h)
    bool ok() const { return status == Completed; }
    static UploadOutcome of(Status status)
    {
        UploadOutcome out;
        out.status = status;
        return out;
    }
};

using UploadProgress = std::function<void(int done, int total)>;

// One kind of line: how it is sent, built and marked.
struct UploadJob
{
    QString transaction; // "3505": for the messages and the day log
    // Sends one object (a transaction procedure, which may take the object over); 0 when
    // accepted. A procedure that has the platform's answer read hands it over in answer;
    // otherwise the engine reads LastResponse.
    std::function<int(nlohmann::ordered_json &object, std::optional<PlatformReply> &answer)> send;
    // Builds the object of the current row; the goods rule over the first `members` columns
    // (every column when negative) when empty. Columns after them name the row for its mark.
    std::function<nlohmann::ordered_json(const db::Query &lines)> build;
    int members = -1;
    // Marks the current row uploaded: 0 when it changed the row; a mark that changed no row
    // (stores::AlreadyMarked: the row holds the mark; stores::NothingMarked: the row is gone)
    // stops the run like one that could not be written, and the operator is told what the row
    // holds and which settling closes the line's record.
    std::function<int(const db::Query &lines)> mark;
    // The mark takes the row's upload mark off (a withdrawal): a row found holding it has had
    // its upload mark withdrawn already.
    bool withdraws = false;
    // What the current row books, for the record of requests in flight; none: not recorded.
    std::function<BookedItem(const db::Query &lines)> item;
    // Whether the current row is still to send, read again once its record is written (another
    // workstation may have sent and marked it since the rows were read): 1 yes, 0 no (skipped),
    // -1 unknown (not sent; the document stops); none: it is.
    std::function<int(const db::Query &lines)> pending;
    // The query the mark runs on: the mark and the closing of the record are one transaction.
    db::Query *markQuery = nullptr;
    // Replaces the engine's own message when a line was refused or not confirmed.
    std::function<void(const UploadOutcome &)> onStop;
    UploadProgress progress;
};

// Sends the rows of an open query in order. The caller holds an UploadSession.
UploadOutcome RunUpload(db::Query &lines, const UploadJob &job);

// The right to upload: one upload at a time in the module. A session started while another
// one waits for its screen (from a click served between two lines) is refused; the
// uploaders that a running upload calls itself share its session.
class UploadSession
{
public:
    UploadSession();
    ~UploadSession();
    UploadSession(const UploadSession &) = delete;
    UploadSession &operator=(const UploadSession &) = delete;
    bool acquired() const { return owns; }

private:
    bool owns = false;
};
bool UploadRunning();
// The number of the run in progress: the outermost session's, new for each (0 when none). What
// a run reads once for all its documents (the unit's row, the network probe) is kept under it.
quint64 CurrentUploadRun();
// Serves the screens between two lines or documents through the run guard (no operator
// input gets through); a session requested meanwhile is refused.
void ServeEventsDuringUpload();
// "正在上传数据，请等待本次上传完成" in a box: a second start was refused.
void ShowUploadBusy();

} // namespace htsys
