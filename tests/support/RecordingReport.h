// The recording stand-in of the report library in a test's base folder: it writes each call,
// flag, template and data set the module hands it to a record file that the test reads back.
#pragma once

#include "support/ModuleFixture.h"

#include <QStringList>

namespace htsys::test {

class RecordingReport
{
public:
    // Names the record file below the base folder to the library through the environment.
    explicit RecordingReport(const TempHome &home);
    ~RecordingReport();
    RecordingReport(const RecordingReport &) = delete;
    RecordingReport &operator=(const RecordingReport &) = delete;

    // Puts the recording library where the module loads the report library from.
    bool install() const;
    // The lines recorded since the last take, split at line ends (empty ones kept); the record
    // starts again empty.
    QStringList take() const;

private:
    const TempHome &home;
    QString record;
};

} // namespace htsys::test
