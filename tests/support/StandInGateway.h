// The stand-in provincial gateway (libs/ybdll) put into a test's base folder, where the module
// finds it, and driven through its control exports: scripted answers per transaction number,
// and the buffers of the calls the module made.
#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QString>

namespace htsys::test {

class TempHome;

class StandInGateway
{
public:
    // Normal: libYBDLL.so (slots but 7); Slot7: libYBDLL_ZJ.so only; WithoutExport: a
    // libYBDLL.so that lacks the gateway's export.
    enum class Variant { Normal, Slot7, WithoutExport };
    explicit StandInGateway(const TempHome &home, Variant variant = Variant::Normal);
    ~StandInGateway();
    StandInGateway(const StandInGateway &) = delete;
    StandInGateway &operator=(const StandInGateway &) = delete;

    bool ok() const { return queueAnswer != nullptr; }

    // An answer of the gateway to a transaction: text handed over in GBK.
    void answer(const QString &transaction, const QString &text, int result = 0);
    // The bytes exactly, with the stand-in's flags (no terminator, raise, as a file).
    void answerBytes(const QString &transaction, const QByteArray &bytes, int result = 0,
                     int flags = 0);
    // The record file of 1110: the gateway writes the lines (GBK) into a file and answers
    // its path.
    void answerRecordFile(const QString &lines, int result = 0);
    int pending(const QString &transaction) const;

    struct Call
    {
        QString transaction;
        QByteArray data, control, slot; // as given (GBK)
        QString dataText() const;
        QString controlText() const;
    };
    QList<Call> calls() const;
    // The calls of one transaction.
    QList<Call> calls(const QString &transaction) const;

private:
    QLibrary library;
    void (*queueAnswer)(const char *, const char *, int, int, int) = nullptr;
    int (*pendingAnswers)(const char *) = nullptr;
    int (*callCount)() = nullptr;
    int (*callAt)(int, char *, int, char *, int, char *, int, char *, int) = nullptr;
    void (*reset)() = nullptr;
};

} // namespace htsys::test
