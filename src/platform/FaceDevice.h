// The face device, reached through the card reader library: function code "7779" signs a
// person in or out (the request a JSON object of texts, the answer one with "idcard" and
// "faceseq"), "1117" reads the person at the device before a sign-out ("|"-separated, the
// identity number fourth). The sign-in and sign-out runs record each in yb_face and write
// every answer to a log: the screen's and the day's file "log/face_log<yyyyMMdd>.log".
#pragma once

#include "Query.h"

#include <QString>

#include <functional>

namespace htsys {

// The kinds of record: staff and insured persons sign in and out here; card and proxy
// authentications are only listed.
enum FaceKind { FaceStaff = 0, FaceInsured = 1, FaceCard = 2, FaceProxy = 3 };
// The device found no registered face for the person.
constexpr int FaceNotRegistered = -187;

// The message of a reader result, prefixed by the code and a blank; empty for an unknown code.
QString FaceErrorText(int Code);

// The request of "7779", written by the JSON writer without blanks, every value a text.
QString faceRequest(int kind, bool signOut, const QString &hospitalId,
                    const QString &name = QString(), const QString &identity = QString(),
                    const QString &faceSeq = QString());

// The day's log file of the face device, and a line of it (the time, a tab, the text).
QString faceLogPath();
QString faceLogLine(const QString &text);
// Appends the line to the day's file, making the folder when it is missing; false when the
// file cannot be written.
bool appendFaceLog(const QString &line);

// The hospital id of the unit: the operator's own, else tr_unit.note of the operator's unit.
QString faceHospitalId(db::Query &query);

// One sign-in or sign-out run. Log lines go to log (the screen's memo and the day's file);
// register asks the operator for a staff member's identity number and name when the device
// does not know the face (false: cancelled).
class FaceSession
{
public:
    using Log = std::function<void(const QString &line)>;
    using Register = std::function<bool(QString &identity, QString &name)>;
    using Confirm = std::function<bool(const QString &question)>;

    FaceSession(db::Query &work, QString hospitalId, Log log)
        : work(work)
        , hospitalId(std::move(hospitalId))
        , log(std::move(log))
    {}
    Register registerPerson;
    Confirm confirm;

    // 0 when the device signed the person in or out and the row was written, else -1.
    int signIn(int kind);
    int signOut(int kind);

private:
    void logLine(const QString &text);
    int callDevice(const QString &request, QString &answer);
    int writeSignIn(int kind, const QString &answer, bool numbered);

    db::Query &work;
    QString hospitalId;
    Log log;
};

} // namespace htsys
