// The insurance centre's temporary test platform: the loaded module pointed at it for a
// while, and back at the organisation's own platform with every setting it had.
#pragma once

#include <QString>

namespace htsys {

namespace db {
class Query;
}

struct TestPlatform
{
    QString url;    // the platform's base address
    QString appKey; // the key given to the transport
    QString secret; // the test secret
};

// Points the module at a test platform: PlatformUrl, PlatformAppKey, TestPlatformSecret and
// PlatformKeyJson ({"key":..,"secret":..}) take the test values, the held sign-in is
// forgotten and the operator's open sign-ins are closed here, so that the next sign-in is
// made at the test platform. The values it replaces, and the sign-ins it closed, are kept
// from the first switch until the module goes back. A failure of the closing statement is
// shown by the database object; the switch is made anyway.
void switchToTestPlatform(db::Query &Query, const QString &WorkNo, const TestPlatform &test);
// Whether the module points at a test platform.
bool inTestEnvironment();
// Back to the organisation's platform: the sign-ins made at the test platform are closed
// here, the ones the switch closed are open again, and every value the switch replaced holds
// what it held before (the held sign-in included); the operator is the one of the switch. 0; -1
// when a statement failed (shown), and the module stays at the test platform.
int returnFromTestPlatform(db::Query &Query);

} // namespace htsys
