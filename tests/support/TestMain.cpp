// main() of every test binary: an offscreen QApplication and GoogleTest.
#include "os/OsServices.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// No test moves this machine's clock or adds units to its service manager, even run by an
// administrator: the services a test gets when it installs none refuse to set the clock and
// name a unit folder that does not exist.
class NoClockServices : public htsys::os::OsServices
{
public:
    bool setSystemClock(const QDateTime &) override { return false; }
    QString serviceUnitFolder() override
    {
        return QDir::temp().filePath(QStringLiteral("htsys-no-unit-folder/none"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static NoClockServices noClock;
    htsys::os::setDefaultServices(&noClock);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
