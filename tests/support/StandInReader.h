// The stand-in card reader (libs/readcardinfo) put into a test's base folder, where the
// module finds it, and driven through its control exports: canned answers per function
// code, and the calls the module made.
#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QString>

#include <optional>

namespace htsys::test {

class TempHome;

class StandInReader
{
public:
    enum class Variant { Normal, WithoutExport };
    explicit StandInReader(const TempHome &home, Variant variant = Variant::Normal);
    ~StandInReader();
    StandInReader(const StandInReader &) = delete;
    StandInReader &operator=(const StandInReader &) = delete;

    bool ok() const { return queueAnswer != nullptr; }

    // An answer of the reader: text is handed over in GBK, as the reader speaks.
    void answer(const QString &code, const QString &text, int result = 0);
    // The bytes exactly, with the stand-in's flags (no terminator, raise).
    void answerBytes(const QString &code, const QByteArray &bytes, int result = 0, int flags = 0);
    int pending(const QString &code) const;

    struct Call
    {
        QString code;
        QByteArray request;             // as sent (GBK)
        std::optional<QString> address; // none when the caller gave no address
    };
    QList<Call> calls() const;

private:
    QLibrary library;
    void (*queueAnswer)(const char *, const char *, int, int, int) = nullptr;
    int (*pendingAnswers)(const char *) = nullptr;
    int (*callCount)() = nullptr;
    int (*callAt)(int, char *, int, char *, int, char *, int, int *) = nullptr;
    void (*reset)() = nullptr;
};

} // namespace htsys::test
