#include "support/StandInGateway.h"

#include "Gbk.h"
#include "support/ModuleFixture.h"
#include "ybdll.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace htsys::test {

StandInGateway::StandInGateway(const TempHome &home, Variant variant)
{
    // WithoutExport takes its library from the ybdll-noexport folder, and Slot7 installs it as
    // libYBDLL_ZJ.so; other variants copy libYBDLL.so from the ybdll folder.
    const QString folder = QStringLiteral(HTSYS_BINARY_DIR "/standins/")
                           + (variant == Variant::WithoutExport ? QStringLiteral("ybdll-noexport")
                                                                : QStringLiteral("ybdll"));
    const QString name = variant == Variant::Slot7 ? QStringLiteral("libYBDLL_ZJ.so")
                                                   : QStringLiteral("libYBDLL.so");
    const QString target = home.file(name);
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(folder + QLatin1Char('/') + name, target)) {
        ADD_FAILURE() << "cannot copy " << name.toStdString() << " from " << folder.toStdString();
        return;
    }
    // The same file the module loads: one library, one script. It stays mapped when the
    // module frees it (after a missing export or a call that raised).
    library.setFileName(target);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        ADD_FAILURE() << library.errorString().toStdString();
        return;
    }
    reset = reinterpret_cast<void (*)()>(library.resolve("YbdllReset"));
    pendingAnswers = reinterpret_cast<int (*)(const char *)>(library.resolve("YbdllPending"));
    callCount = reinterpret_cast<int (*)()>(library.resolve("YbdllCallCount"));
    callAt = reinterpret_cast<int (*)(int, char *, int, char *, int, char *, int, char *, int)>(
        library.resolve("YbdllCallAt"));
    queueAnswer = reinterpret_cast<void (*)(const char *, const char *, int, int, int)>(
        library.resolve("YbdllQueue"));
    if (!reset || !pendingAnswers || !callCount || !callAt || !queueAnswer) {
        ADD_FAILURE() << "the stand-in gateway lacks its control exports";
        // Cleared so that answerBytes drops answers instead of queueing them into a partly
        // resolved library.
        queueAnswer = nullptr;
        return;
    }
    // Called only once every control export has resolved, before any answer is queued.
    reset();
}

StandInGateway::~StandInGateway()
{
    if (reset)
        reset();
    library.unload();
}

void StandInGateway::answer(const QString &transaction, const QString &text, int result)
{
    answerBytes(transaction, gbk::encode(text), result, 0);
}

void StandInGateway::answerBytes(const QString &transaction, const QByteArray &bytes, int result,
                                 int flags)
{
    if (queueAnswer)
        queueAnswer(transaction.toLatin1().constData(), bytes.constData(), int(bytes.size()),
                    result, flags);
}

void StandInGateway::answerRecordFile(const QString &lines, int result)
{
    // Queued for transaction 1110 with YBDLL_AS_FILE as its flags.
    answerBytes(QStringLiteral("1110"), gbk::encode(lines), result, YBDLL_AS_FILE);
}

int StandInGateway::pending(const QString &transaction) const
{
    return pendingAnswers ? pendingAnswers(transaction.toLatin1().constData()) : 0;
}

QString StandInGateway::Call::dataText() const
{
    return gbk::decode(data);
}

QString StandInGateway::Call::controlText() const
{
    return gbk::decode(control);
}

QList<StandInGateway::Call> StandInGateway::calls() const
{
    QList<Call> out;
    if (!callCount)
        return out;
    // Each recorded call is copied out by index, into buffers one byte larger than
    // YBDLL_BUFFER_SIZE for data and control and 64 bytes for transaction and slot. Every field is
    // read up to its first NUL.
    for (int i = 0; i < callCount(); ++i) {
        std::vector<char> transaction(64), data(YBDLL_BUFFER_SIZE + 1),
            control(YBDLL_BUFFER_SIZE + 1), slot(64);
        callAt(i, transaction.data(), int(transaction.size()), data.data(), int(data.size()),
               control.data(), int(control.size()), slot.data(), int(slot.size()));
        Call c;
        c.transaction = QString::fromLatin1(transaction.data());
        c.data = QByteArray(data.data());
        c.control = QByteArray(control.data());
        c.slot = QByteArray(slot.data());
        out.append(c);
    }
    return out;
}

QList<StandInGateway::Call> StandInGateway::calls(const QString &transaction) const
{
    QList<Call> out;
    // Filters the full list by exact transaction code.
    for (const Call &c : calls())
        if (c.transaction == transaction)
            out.append(c);
    return out;
}

} // namespace htsys::test
