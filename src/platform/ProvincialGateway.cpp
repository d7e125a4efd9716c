/*
 * Carries a request to the provincial vendor library of a slot and its reply back. Libraries load
 * on first use into a table shared by every call, one entry per slot, and stay loaded until
 * released on failure or by the module-load hook. Each call encodes both texts to GBK, checks
 * their size, copies them into zero-filled buffers, calls the BARGAINGAPPLY export and decodes the
 * control buffer as the reply. A booking transaction opens a request record before it is sent and
 * concludes it afterwards, as unknown when the call raised.
 */
#include "ProvincialGateway.h"

#include "CallPipeline.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "ModuleHooks.h"
#include "RequestRecords.h"
#include "TextRoutines.h"
#include "os/SharedLibrary.h"

#include <QByteArray>
#include <QLibrary>

#include <array>
#include <exception>
#include <memory>
#include <optional>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// The export: data, control (header in, reply out), slot number in decimal.
using BargainExport = int (*)(char *, char *, char *);
// The slot goes to the library as decimal text; a slot number below GatewaySlotCount has one
// digit, so the zero-filled 16 bytes always leave a terminating NUL.
constexpr int SlotBufferSize = 16;

// One library per slot, loaded on first use and kept until unload. The user-interface thread
// only calls the gateway.
std::array<std::unique_ptr<QLibrary>, GatewaySlotCount> &gatewayLibraries()
{
    // An empty entry means the slot's library is not loaded; the slot number is the index.
    static std::array<std::unique_ptr<QLibrary>, GatewaySlotCount> table;
    return table;
}

// Registers FreeProvincialDlls as a module-load hook during static initialisation; the comma
// expression turns the call into a bool initializer.
[[maybe_unused]] const bool hooked = (addModuleLoadHook(nullptr, &FreeProvincialDlls), true);

// The slot is not range-checked here, so callers pass one already checked. An empty entry returns
// at once, so releasing twice does no harm.
void release(int slot)
{
    std::unique_ptr<QLibrary> &lib = gatewayLibraries()[size_t(slot)];
    if (!lib)
        return;
    lib->unload();
    lib.reset();
}

QString loadFailureText(const QString &library)
{
    return QStringLiteral("加载动态库") + library
           + QStringLiteral("失败，请确认程序安装是否正确！");
}

// The text in the gateway's encoding, or the reason it cannot go.
bool encodeForGateway(const QString &text, const QString &what, QByteArray &bytes, QString &reason)
{
    bool unencodable = false;
    // A character GBK cannot hold refuses the text rather than sending substituted bytes.
    bytes = gbk::encode(text, &unencodable);
    if (unencodable) {
        reason = what + QStringLiteral("含有省医保网关的编码（GBK）无法表示的字符，未发送");
        return false;
    }
    // A text of 30000 bytes passes and one of 30001 is refused, so the buffer's last byte stays
    // NUL.
    if (bytes.size() > GatewayTextLimit) {
        reason = QStringLiteral("%1过长（%2字节），超过省医保网关缓冲区的%3字节，未发送")
                     .arg(what)
                     .arg(bytes.size())
                     .arg(GatewayTextLimit);
        return false;
    }
    return true;
}

// The operator code of a header ("||2421||001|name|000000|"), else the session's.
QString operatorOf(const QString &control)
{
    const QStringList parts = control.split(QLatin1Char('|'));
    // "||2421||001|name|000000|" splits into "", "", "2421", "", "001", …, so part 4 is "001"; a
    // shorter header gives an empty part and the session's WorkNo.
    const QString code = parts.value(4).trimmed();
    return code.isEmpty() ? ctx().WorkNo : code;
}

} // namespace

QString provincialLibraryName(int slot)
{
    if (slot < 0 || slot >= GatewaySlotCount)
        return QString();
    return slot == 7 ? QStringLiteral("YBDLL_ZJ.dll") : QStringLiteral("YBDLL.dll");
}

QString provincialLibraryPath(const QString &vendorName)
{
    QString base = vendorName;
    // "YBDLL.dll" becomes "YBDLL" before the search; a name that is only ".dll" gives an empty
    // path.
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    return base.isEmpty() ? QString() : os::findLibrary(base);
}

QString provincialHeader(const QString &transaction, const QString &operatorCode,
                         const QString &second, bool withZeros)
{
    return QStringLiteral("||") + transaction + QStringLiteral("||") + operatorCode
           + QLatin1Char('|') + second + QLatin1Char('|')
           + (withZeros ? QStringLiteral("000000|") : QString());
}

QString provincialTransaction(const QString &control)
{
    if (!control.startsWith(QLatin1String("||")))
        return QString();
    // The search starts after the leading "||": "||2421||001|" finds the next "||" at index 6, and
    // mid(2, 4) is "2421".
    const qsizetype end = control.indexOf(QLatin1String("||"), 2);
    return end < 0 ? QString() : control.mid(2, end - 2);
}

bool provincialTransactionBooks(const QString &transaction)
{
    static const QStringList booking
        = {"2421", "3210", "3220", "3230", "3240", "3260", "3410", "3420", "3430"};
    return booking.contains(transaction);
}

bool holdsGatewaySeparator(const QString &value)
{
    return value.contains(QLatin1Char('|')) || value.contains(QLatin1Char('$'));
}

int CallProvincialDll(const QString &DataText, QString &ControlText, int Slot)
{
    const QString library = provincialLibraryName(Slot);
    if (library.isEmpty()) {
        ControlText = QStringLiteral("省医保网关的通道号%1无效").arg(Slot);
        return -1;
    }
    QByteArray data, control;
    QString refused;
    // Both texts are checked before any library is loaded, the data first; the reason comes from
    // the first one refused.
    if (!encodeForGateway(DataText, QStringLiteral("数据内容"), data, refused)
        || !encodeForGateway(ControlText, QStringLiteral("控制内容"), control, refused)) {
        ControlText = refused;
        return -1;
    }

    std::unique_ptr<QLibrary> &lib = gatewayLibraries()[size_t(Slot)];
    // A failed load leaves the entry empty, so the next call tries to load again.
    if (!lib) {
        const QString path = provincialLibraryPath(library);
        auto loaded = std::make_unique<QLibrary>(path);
        if (path.isEmpty() || !loaded->load()) {
            ControlText = loadFailureText(library);
            return -1;
        }
        lib = std::move(loaded);
    }
    auto call = reinterpret_cast<BargainExport>(lib->resolve("BARGAINGAPPLY"));
    // Releasing a library without the export makes a later call load it afresh.
    if (!call) {
        ControlText = loadFailureText(library);
        release(Slot);
        return -1;
    }

    // A booking is recorded before it leaves; the gateway has no message id.
    const QString transaction = provincialTransaction(ControlText);
    std::optional<RequestRecord> ownRecord;
    RequestRecord *record = nullptr;
    if (provincialTransactionBooks(transaction)) {
        const ordered_json request
            = {{"control", ControlText.toStdString()}, {"data", DataText.toStdString()}};
        // A record already current for this transaction is used; otherwise one owned by this call
        // lives in ownRecord until it returns.
        record = RequestRecord::current(transaction);
        if (!record)
            record = &ownRecord.emplace(transaction, itemOfInput(transaction, request));
        // A non-zero code from open means the request must not leave; the code is returned as it
        // stands, with a reason in ControlText.
        if (const int held = record->open(operatorOf(ControlText), QString(), request); held != 0) {
            ControlText = held == PlatformRequestWaiting ? record->heldText()
                          : held == PlatformItemDone
                              ? QStringLiteral("该项已由其他工作站上传，本次未发送")
                              : record->failedText();
            return held;
        }
    }

    QByteArray dataBuffer(GatewayBufferSize, '\0');
    QByteArray controlBuffer(GatewayBufferSize, '\0');
    QByteArray slotBuffer(SlotBufferSize, '\0');
    // The buffers are zero-filled, so each copied text ends with a NUL the library can read up to.
    memcpy(dataBuffer.data(), data.constData(), size_t(data.size()));
    memcpy(controlBuffer.data(), control.constData(), size_t(control.size()));
    const QByteArray slotText = QByteArray::number(Slot);
    memcpy(slotBuffer.data(), slotText.constData(), size_t(slotText.size()));

    QString raised;
    try {
        const int result = call(dataBuffer.data(), controlBuffer.data(), slotBuffer.data());
        // The reply ends at its first NUL; one that fills the whole buffer ends there.
        ControlText = gbk::decode(textInBuffer(controlBuffer));
        if (record)
            record->conclude(result == 0 ? RequestRecord::Verdict::Accepted
                                         : RequestRecord::Verdict::Refused,
                             result == 0 ? QString() : ControlText.left(200), ControlText);
        return result;
    } catch (const std::exception &e) {
        raised = gbk::decode(QByteArray(e.what()));
    } catch (...) {
        raised = QStringLiteral("未知错误");
    }
    ControlText = loadFailureText(library) + QStringLiteral("（") + raised + QStringLiteral("）");
    // After the call raised, the slot is released so the next call loads the library fresh.
    release(Slot);
    // The library may have passed the request on before it failed.
    if (record && record->state() == RequestRecord::State::Open) {
        record->conclude(RequestRecord::Verdict::Unknown,
                         QStringLiteral("调用省医保网关时出错：") + raised.left(150), QString());
        ControlText += QStringLiteral("\r\n") + waitingForConfirmationText();
    }
    return -1;
}

void FreeProvincialDlls()
{
    // Slots are released from 9 down to 0.
    for (int slot = GatewaySlotCount - 1; slot >= 0; --slot)
        release(slot);
}

} // namespace htsys
