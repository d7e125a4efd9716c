#include "support/StandInReader.h"

#include "Gbk.h"
#include "support/ModuleFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace htsys::test {

StandInReader::StandInReader(const TempHome &home, Variant variant)
{
    // Any variant other than Normal takes the library from the readcard-noexport build folder.
    const QString folder = variant == Variant::Normal ? QStringLiteral("readcard")
                                                      : QStringLiteral("readcard-noexport");
    const QString source = QStringLiteral(HTSYS_BINARY_DIR "/standins/") + folder
                           + QStringLiteral("/libReadCardInfo.so");
    const QString target = home.file(QStringLiteral("libReadCardInfo.so"));
    // A copy left by an earlier test is removed first, since QFile::copy does not overwrite an
    // existing file.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        ADD_FAILURE() << "cannot copy " << source.toStdString();
        return;
    }
    // The same file the module loads: one library, one set of queues. It stays mapped when
    // the module frees it (after a call that raised), so its queues and record survive.
    library.setFileName(target);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        ADD_FAILURE() << library.errorString().toStdString();
        return;
    }
    reset = reinterpret_cast<void (*)()>(library.resolve("ReadCardInfoReset"));
    pendingAnswers
        = reinterpret_cast<int (*)(const char *)>(library.resolve("ReadCardInfoPending"));
    callCount = reinterpret_cast<int (*)()>(library.resolve("ReadCardInfoCallCount"));
    callAt = reinterpret_cast<int (*)(int, char *, int, char *, int, char *, int, int *)>(
        library.resolve("ReadCardInfoCallAt"));
    queueAnswer = reinterpret_cast<void (*)(const char *, const char *, int, int, int)>(
        library.resolve("ReadCardInfoQueue"));
    if (!reset || !pendingAnswers || !callCount || !callAt || !queueAnswer) {
        ADD_FAILURE() << "the stand-in reader lacks its control exports";
        // Clearing queueAnswer alone makes ok() false, so a partly resolved library counts as
        // unusable.
        queueAnswer = nullptr;
        return;
    }
    // Starts from empty queues and an empty record, whatever the still-mapped library kept from
    // before.
    reset();
}

StandInReader::~StandInReader()
{
    if (reset)
        reset();
    library.unload();
}

void StandInReader::answer(const QString &code, const QString &text, int result)
{
    answerBytes(code, gbk::encode(text), result, 0);
}

void StandInReader::answerBytes(const QString &code, const QByteArray &bytes, int result, int flags)
{
    if (queueAnswer)
        queueAnswer(code.toLatin1().constData(), bytes.constData(), int(bytes.size()), result,
                    flags);
}

int StandInReader::pending(const QString &code) const
{
    return pendingAnswers ? pendingAnswers(code.toLatin1().constData()) : 0;
}

QList<StandInReader::Call> StandInReader::calls() const
{
    QList<Call> out;
    if (!callCount)
        return out;
    for (int i = 0; i < callCount(); ++i) {
        // Fresh buffers for each call: 64 bytes for the code, 64 KiB for the request and 4096
        // bytes for the address.
        std::vector<char> code(64), request(1 << 16), address(4096);
        int hasAddress = 0;
        const int length
            = callAt(i, code.data(), int(code.size()), request.data(), int(request.size()),
                     address.data(), int(address.size()), &hasAddress);
        Call c;
        c.code = QString::fromLatin1(code.data());
        // A negative length gives an empty request. The request stays raw bytes, while the code is
        // read as Latin-1 and the address as UTF-8.
        c.request = QByteArray(request.data(), qMax(length, 0));
        if (hasAddress)
            c.address = QString::fromUtf8(address.data());
        out.append(c);
    }
    return out;
}

} // namespace htsys::test
