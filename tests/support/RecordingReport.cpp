/*
 * While the object lives, FOLIOPRINT_RECORD points the recording report library at a record file
 * below a test's base folder. install copies that library into the base folder, and take reads the
 * record back and deletes it.
 */
#include "support/RecordingReport.h"

#include <QFile>

namespace htsys::test {

RecordingReport::RecordingReport(const TempHome &home)
    : home(home)
    , record(home.file(QStringLiteral("record.txt")))
{
    qputenv("FOLIOPRINT_RECORD", QFile::encodeName(record));
}

RecordingReport::~RecordingReport()
{
    qunsetenv("FOLIOPRINT_RECORD");
}

bool RecordingReport::install() const
{
    return QFile::copy(QStringLiteral(HTSYS_BINARY_DIR "/fakes/recording-report/libfolioprint.so"),
                       home.file(QStringLiteral("libfolioprint.so")));
}

QStringList RecordingReport::take() const
{
    QFile f(record);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    f.close();
    QFile::remove(record);
    return lines;
}

} // namespace htsys::test
