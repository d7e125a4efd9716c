// The operating-system services' own rules, over the adapters a recording fake reports.
#include "os/OsServices.h"
#include "support/RecordingOs.h"

#include <gtest/gtest.h>

using namespace htsys;
using os::NetworkAddress;

TEST(LocalIp, PrefersAnAdapterThatIsUpAndNeverOffersLoopbackBesideAnotherAddress)
{
    struct Case
    {
        const char *what;
        QList<NetworkAddress> addresses;
        const char *chosen; // null: none found
    } cases[] = {
        {"host name on loopback",
         {{"127.0.0.1", true, true, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"host name on 127.0.1.1, the adapter not marked loopback",
         {{"127.0.1.1", true, false, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"an adapter that is down comes after one that is up",
         {{"10.0.0.2", false, false, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"among adapters that are up, the host name's address",
         {{"192.168.1.5", true, false, false}, {"10.8.0.3", true, false, true}},
         "10.8.0.3"},
        {"only an adapter that is down, beside loopback",
         {{"127.0.0.1", true, true, true}, {"10.0.0.2", false, false, false}},
         "10.0.0.2"},
        {"loopback alone", {{"127.0.0.1", true, true, true}}, "127.0.0.1"},
        {"no address", {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingOs fake;
        fake.addresses = c.addresses;
        QString address = "unchanged";
        EXPECT_EQ(os::services().localIp(address), c.chosen != nullptr);
        EXPECT_EQ(address, c.chosen ? QString(c.chosen) : QString("unchanged"));
    }
}
