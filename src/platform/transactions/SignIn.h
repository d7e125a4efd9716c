// Sign-in and sign-out of the operator with the platform, and the sign-in gate that
// most transactions pass first. The open sign-in lives in yb_qdjl_new so it survives
// restarts and is shared by every screen.
#pragma once

#include "CallPipeline.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// Signs in (9001), or reuses the operator's open sign-in row without a request.
// 0 signed in; 9999 no adapter or IP address; -1 refused or an answer without a sign
// number (text in LastResponse); any other CallPlatform code unchanged.
int Tx9001SignIn(db::Query &Query, const QString &OpterNo, const QString &Mac, const QString &Ip);
// Signs out (9002) and closes the row. 0, -1, -2 or a CallPlatform code; failures shown.
int Tx9002SignOut(db::Query &Query, const QString &OpterNo);
// The gate: 0 when an open sign-in is held (read from the table, or made by the automatic
// sign-in of "new_yb.ini" [new_yb] zdqd=1), -1 otherwise (warned unless Silent).
int CheckSignIn(db::Query &Query, const QString &OpterNo, bool Silent = false);
// CallPlatform for the transactions without a gate (1101, 5101, 5102, the goods movements): when
// the operator chose to sign in, one sign-in (its failure shown, its code returned) and one resend;
// a second sign-in demand is returned unchanged.
PlatformOutcome callPlatformSigningInOnce(db::Query &Query, const QString &InfNo,
                                          const QString &OpterNo,
                                          const nlohmann::ordered_json &Input);
// Loads the organisation's insurance configuration when it is not loaded.
int EnsureInsuranceConfig(const QString &WorkNo);
// The open sign-in's number of a work number; SignNo keeps its value when there is none.
void GetOpenSignInNo(const QString &WorkNo, QString &SignNo);
// "yyyyMMddHHmmsszzz" (17 digits) or a formatted date-time; anything else gives now.
QDateTime ParsePlatformTime(const QString &Text);
// Sets the workstation clock. 0, or -1 when it was not set: the moment is invalid or lies
// more than a day from the local clock, "new_yb.ini" [new_yb] synctime is 0, or the system
// refused. Each reason but the setting is written to the day log.
int SetLocalClock(const QDateTime &Moment);
// Sets the workstation clock from the platform's respond_time after a sign-in; a time that
// cannot be read is written to the day log and not applied.
int SyncClockWithPlatform(const QString &RespondTime);

} // namespace htsys
