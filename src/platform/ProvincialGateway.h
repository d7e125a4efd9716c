// The provincial gateway: a vendor library loaded by name that carries the provincial
// transactions (reversal of a provincial settlement, the cycle's record download, report and
// self-pay uploads) as pipe texts. Nothing of the national platform client applies: no
// envelope, no sign-in, no message id, no platform log. Requests that book something at the
// gateway go through the record of requests in flight as the platform's bookings do.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys {

// The size of the gateway's data and control buffers; a text takes at most one byte less.
constexpr int GatewayBufferSize = 30001;
constexpr int GatewayTextLimit = GatewayBufferSize - 1;
constexpr int GatewaySlotCount = 10;
// Every screen calls the gateway on this slot.
constexpr int GatewaySlot = 1;

// The vendor's name of a slot's library: "YBDLL.dll", slot 7 "YBDLL_ZJ.dll"; empty for a slot
// out of range.
QString provincialLibraryName(int slot);
// Where a vendor's library name is found on this system: "YBDLL.dll" is libYBDLL.so in the
// base folder (then the module's folder), looked up without regard to case; empty when none.
QString provincialLibraryPath(const QString &vendorName);

// The header of a request (the control text on entry): "||" + transaction + "||" + operator
// code + "|" + a second identification (operator name or organisation code) + "|000000|";
// without the zeros it ends after the second identification's "|".
QString provincialHeader(const QString &transaction, const QString &operatorCode,
                         const QString &second, bool withZeros = true);
// The transaction a header names ("||2421||001|..." gives "2421"); empty when none.
QString provincialTransaction(const QString &control);
// Whether a gateway transaction books something (reversals and uploads): it is recorded
// before it leaves.
bool provincialTransactionBooks(const QString &transaction);
// Whether a value holds one of the gateway's separators ("|" between fields, "$" after a
// record of a batch): sent, it would shift every later field, so such a value is not sent.
bool holdsGatewaySeparator(const QString &value);

// Hands DataText and ControlText (the header) to the slot's library through its export
// "BARGAINGAPPLY" and returns its result with its reply in ControlText. -1 with the reason in
// ControlText when the slot is out of range, a text does not fit the gateway's buffer in its
// encoding (GBK) or holds a character GBK cannot hold, the library cannot be loaded (the next
// call tries again), lacks the export, or the call raised (the library is released then). A
// booking whose item waits for confirmation is not sent (PlatformRequestWaiting, the reason in
// ControlText); one whose outcome is unknown stays recorded as waiting.
int CallProvincialDll(const QString &DataText, QString &ControlText, int Slot);

// Releases every loaded gateway library, slot 9 down to slot 0 (module unload).
void FreeProvincialDlls();

} // namespace htsys
