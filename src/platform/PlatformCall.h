// The call wrappers through which every exchange with the national platform goes. Each
// prepares its request from the module context (configuration, open sign-in, areas), sends
// it down the call pipeline (CallPipeline.h) and takes the outcome back into the module-wide
// values (LastResponse, LastMsgId, ...), showing the boxes the wrappers are known for.
#pragma once

#include "CallPipeline.h"
#include "MessageIds.h"
#include "PlatformLog.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

// The everyday wrapper. Answer holds the reply on return; LastResponse the reply or the
// mapped error text. 0 means a readable answer: the caller reads whether it was accepted.
int CallPlatform(const QString &InfNo, const QString &OpterNo, const nlohmann::ordered_json &Input,
                 QString &Answer);
// CallPlatform with its whole outcome, for the transaction procedures (the answer read once).
// An answer longer than maxReplyBytes (above 0) is not read: PlatformFailed (unreadBytes).
// rows: a catalogue page's rows are read there (see PlatformRequest::rows).
PlatformOutcome callPlatform(const QString &InfNo, const QString &OpterNo,
                             const nlohmann::ordered_json &Input, qint64 maxReplyBytes = 0,
                             db::CatalogueRows *rows = nullptr);
// For another institution and sign-in (reconciliation of another area): no configuration
// load, no sign-in check, no logs.
int CallPlatformDirect(const QString &InfNo, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const nlohmann::ordered_json &Input, QString &Answer);
// CallPlatformDirect with its whole outcome.
PlatformOutcome callPlatformDirect(const QString &InfNo, const QString &OpterNo,
                                   const QString &FixmedinsCode, const QString &FixmedinsName,
                                   const QString &SignNo, const nlohmann::ordered_json &Input);
// File download: Answer holds the target file name on entry (a bare name: the file lands in
// "dl" of the base folder). 0 only when the file was written.
int CallPlatformPost2(const QString &InfNo, const QString &OpterNo,
                      const nlohmann::ordered_json &Input, QString &Answer);
int CallPlatformPost2Direct(const QString &InfNo, const QString &OpterNo,
                            const QString &FixmedinsCode, const QString &FixmedinsName,
                            const QString &SignNo, const nlohmann::ordered_json &Input,
                            QString &Answer);

// Reads the operator's open sign-in into SignInNo and SignInTime: 0 found (or InfNo is the
// sign-in itself); without one asks "无签到记录，是否签到？": 9001 Yes, -9001 No; -1 when the
// sign-in table could not be read.
int CheckSignInRecord(const QString &InfNo, const QString &OpterNo);

} // namespace htsys
