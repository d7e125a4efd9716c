// The routing tool's commands and the hosts file: masks, checked values, argument vectors,
// and a hosts file that a failed write leaves whole.
#include "os/HostsFile.h"
#include "os/NetworkCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace htsys;
using os::CommandLine;

TEST(RouteMask, BuildsEachPartFromTheDestinationAndRefusesWhatARouteCannotExpress)
{
    struct Case
    {
        const char *destination;
        const char *mask;
        int prefix; // -1: no route can express it
    } cases[] = {
        {"10.0.0.0", "255.0.0.0", 8},           {"10.85.0.0", "255.255.0.0", 16},
        {"10.85.159.1", "255.255.255.255", 32}, {"0.0.0.0", "0.0.0.0", 0},
        {"10.0.5.0", "255.0.255.0", -1}, // not contiguous
        {"0.1.0.0", "0.255.0.0", -1},    // not contiguous
        {"10.x.0.0", "255.0.0.0", 8},    // a part that is no number gives 0
        {"10..3.0", "255.0.255.0", -1},  // an empty part gives 0
        {"10 85.0", "255.255.0", -1},    // a blank separates too; three parts make no mask
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination);
        const QString mask = os::routeMask(QString::fromLatin1(c.destination));
        EXPECT_EQ(mask, QString::fromLatin1(c.mask));
        EXPECT_EQ(os::maskPrefixLength(mask), c.prefix);
    }
    for (const char *notAMask : {"255.255.0", "255.256.0.0", "a.b.c.d", "", "255.255.0.0.0"})
        EXPECT_EQ(os::maskPrefixLength(QString::fromLatin1(notAMask)), -1) << notAMask;
}

TEST(RouteCommands, AreArgumentVectorsOfCheckedValuesAndNothingForInvalidInput)
{
    struct Case
    {
        const char *destination, *gateway;
        QStringList args; // empty: refused
    } cases[] = {
        {"10.85.0.0", "192.168.1.1", {"route", "add", "10.85.0.0/16", "via", "192.168.1.1"}},
        {" 10.85.159.1 ", " 192.168.1.1", {"route", "add", "10.85.159.1/32", "via", "192.168.1.1"}},
        {"10.85.0.0/16", "192.168.1.1", {"route", "add", "10.85.0.0/16", "via", "192.168.1.1"}},
        {"10.0.5.0", "192.168.1.1", {}},          // non-contiguous mask
        {"10.85.0.0/33", "192.168.1.1", {}},      // prefix out of range
        {"10.85.1.0/16", "192.168.1.1", {}},      // host bits set
        {"10.85.0.0", "192.168.1.1; reboot", {}}, // a command pasted in
        {"10.85.0.0 && reboot", "192.168.1.1", {}},
        {"10.85.0.256", "192.168.1.1", {}},
        {"010.85.0.0", "192.168.1.1", {}}, // octal to some readers
        {"10.85.0.0", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 via %2").arg(c.destination, c.gateway).toStdString());
        CommandLine command;
        QString error;
        const bool ok = os::routeAddCommand(c.destination, c.gateway, &command, &error);
        EXPECT_EQ(ok, !c.args.isEmpty());
        if (ok)
            EXPECT_EQ(command, (CommandLine{"ip", c.args}));
        else
            EXPECT_FALSE(error.isEmpty());
    }

    CommandLine command;
    QString error;
    ASSERT_TRUE(os::routeDeleteCommand("10.85.0.0", &command, &error));
    EXPECT_EQ(command, (CommandLine{"ip", {"route", "del", "10.85.0.0/16"}}));
    EXPECT_FALSE(os::routeDeleteCommand("10.0.5.0", &command, &error));
    EXPECT_TRUE(error.contains("不连续")) << error.toStdString();

    // A command file's line is read back through the same checks.
    ASSERT_TRUE(
        os::parseRouteCommand("ip route add 10.85.0.0/16 via 192.168.1.1", &command, &error));
    EXPECT_EQ(command, (CommandLine{"ip", {"route", "add", "10.85.0.0/16", "via", "192.168.1.1"}}));
    EXPECT_FALSE(
        os::parseRouteCommand("ip route add 10.85.0.0/16 via 1.1.1.1; rm -rf /", &command, &error));
    EXPECT_FALSE(os::parseRouteCommand("rm -rf /", &command, &error));
}

TEST(PortForwardCommands, AreTransientSocketUnitsOfCheckedValues)
{
    CommandLine command;
    QString error;
    ASSERT_TRUE(os::portForwardAddCommand({"v4tov4", "192.168.1.100", "8080", "10.85.159.1", "80"},
                                          &command, &error));
    EXPECT_EQ(command.program, "systemd-run");
    EXPECT_EQ(command.args.first(), "--unit=htsys-portproxy-192.168.1.100-8080");
    EXPECT_TRUE(command.args.contains("--socket-property=ListenStream=192.168.1.100:8080"));
    EXPECT_EQ(command.args.last(), "10.85.159.1:80");
    EXPECT_EQ(command.args[command.args.size() - 2], os::socketProxyProgram());

    ASSERT_TRUE(
        os::portForwardAddCommand({"v6tov6", "::1", "8080", "fe80::1", "443"}, &command, &error));
    EXPECT_TRUE(command.args.contains("--socket-property=ListenStream=[::1]:8080"));
    EXPECT_EQ(command.args.last(), "[fe80::1]:443");

    ASSERT_TRUE(os::portForwardDeleteCommand({"v4tov4", "192.168.1.100", "8080", "", ""}, &command,
                                             &error));
    EXPECT_EQ(command, (CommandLine{"systemctl",
                                    {"stop", "htsys-portproxy-192.168.1.100-8080.socket",
                                     "htsys-portproxy-192.168.1.100-8080.service"}}));

    const os::PortForward refused[] = {
        {"v4tov6", "192.168.1.100", "8080", "10.0.0.1", "80"}, // protocol not in the list
        {"v4tov4", "192.168.1.100", "65536", "10.0.0.1", "80"},
        {"v4tov4", "192.168.1.100", "-1", "10.0.0.1", "80"},
        {"v4tov4", "192.168.1.100", "80", "10.0.0.1", "8 0"},
        {"v4tov4", "192.168.1.100;id", "80", "10.0.0.1", "80"},
        {"v4tov4", "192.168.1.100", "80", "::1", "80"}, // v6 address for v4
        {"v6tov6", "192.168.1.100", "80", "::1", "80"},
    };
    for (const os::PortForward &f : refused) {
        SCOPED_TRACE((f.protocol + " " + f.listenAddress + ":" + f.listenPort + " "
                      + f.connectAddress + ":" + f.connectPort)
                         .toStdString());
        error.clear();
        EXPECT_FALSE(os::portForwardAddCommand(f, &command, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    int port = -1;
    EXPECT_TRUE(os::parsePort("0", &port));
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(os::parsePort("65535", &port));
    EXPECT_EQ(port, 65535);
}

TEST(HostsMerge, TakesOnlyEntriesTrimmedAndNeitherThereNorContradicting)
{
    const QStringList lines = os::textLines("127.0.0.1 localhost\r\n10.0.0.1 a.example  \n"
                                            "# 10.9.9.9 commented.example\n::1 localhost\n");
    EXPECT_EQ(lines, (QStringList{"127.0.0.1 localhost", "10.0.0.1 a.example  ",
                                  "# 10.9.9.9 commented.example", "::1 localhost"}));
    os::HostEntryMerger merger(lines);
    using M = os::HostEntryMerge;
    const struct
    {
        const char *line;
        M merge;
    } downloaded[] = {
        {"  10.0.0.2 b.example  ", M::Added},    // trimmed
        {"   # 10.0.0.3 c.example", M::Skipped}, // a comment after blanks
        {"", M::Skipped},
        {"   ", M::Skipped},
        {"127.0.0.1 localhost", M::Present},                // exactly there
        {"10.0.0.1 a.example", M::Added},                   // there only with trailing blanks
        {"10.0.0.2 b.example", M::Present},                 // added a moment ago
        {"10.0.0.4\tc.example  c\t c-1.example", M::Added}, // several names, tabs
        {"fe80::1 v6.example", M::Added},
        {"10.9.9.8 commented.example", M::Added}, // only a comment maps it
        // Not an address and host names: left out.
        {"<html><body>Qvora</body></html>", M::NotAnEntry},
        {"<!DOCTYPE html>", M::NotAnEntry},
        {"10.0.0.5", M::NotAnEntry},
        {"10.0.0.256 d.example", M::NotAnEntry},
        {"10.0.0.5 d_e.example", M::NotAnEntry},
        {"10.0.0.5 -d.example", M::NotAnEntry},
        {"10.0.0.5 d..example", M::NotAnEntry},
        {"10.0.0.5 10.0.0.6", M::NotAnEntry},
        {"10.0.0.5 医保.example", M::NotAnEntry},
        {"10.0.0.5 d.example # note", M::NotAnEntry},
        {"d.example 10.0.0.5", M::NotAnEntry},
        // A name mapped to another address of its kind is not moved.
        {"10.6.6.6 A.EXAMPLE", M::Conflicting},
        {"10.6.6.6 new.example localhost", M::Conflicting},
    };
    QStringList added;
    for (const auto &d : downloaded) {
        SCOPED_TRACE(d.line);
        const qsizetype before = merger.lines().size();
        EXPECT_EQ(merger.merge(QString::fromUtf8(d.line)), d.merge);
        EXPECT_EQ(merger.lines().size(), before + (d.merge == M::Added ? 1 : 0));
        if (d.merge == M::Added)
            added << merger.lines().last();
    }
    EXPECT_EQ(added, (QStringList{"10.0.0.2 b.example", "10.0.0.1 a.example",
                                  "10.0.0.4\tc.example  c\t c-1.example", "fe80::1 v6.example",
                                  "10.9.9.8 commented.example"}));
    EXPECT_FALSE(os::isHostName(QString(64, 'a') + ".example"));
    EXPECT_TRUE(os::isHostName(QString(63, 'a') + ".example"));
    // A text ending in a blank line keeps it as one empty line; the final line end makes none.
    EXPECT_EQ(os::textLines("a\n\n"), (QStringList{"a", ""}));
    EXPECT_EQ(os::linesText({"a", ""}), "a\n\n");
    EXPECT_TRUE(os::textLines("").isEmpty());
}

// A downloaded line is judged against the text as it stands, the entries added before it
// included: a line maps its words after the address up to a comment, names are compared
// without case (as the file's characters fold), and an address of the other kind (IPv4
// against any other first word) is no conflict.
TEST(HostsMerge, JudgesEachLineAgainstWhatTheTextMapsSoFar)
{
    using M = os::HostEntryMerge;
    const struct
    {
        const char *name;
        const char *text;
        QList<std::pair<const char *, M>> downloaded;
    } cases[] = {
        {"a name in a comment maps nothing",
         "10.0.0.1 a.example # b.example\n",
         {{"10.0.0.2 b.example", M::Added}, {"10.0.0.3 a.example", M::Conflicting}}},
        {"names without case",
         "10.0.0.1 MiXeD.Example\n",
         {{"10.0.0.2 mixed.EXAMPLE", M::Conflicting}, {"10.0.0.1 MIXED.example", M::Added}}},
        {"the file's characters folded",
         "10.0.0.1 \u212Aelvin.example\n",
         {{"10.0.0.2 kelvin.example", M::Conflicting}}},
        {"a first word that is no address is of the other kind",
         "gateway router.example\n",
         {{"10.0.0.3 router.example", M::Added}, {"fe80::2 router.example", M::Conflicting}}},
        {"a name mapped to two addresses",
         "10.0.0.4 two.example\n10.0.0.5 two.example\n",
         {{"10.0.0.4  two.example", M::Conflicting}, {"10.0.0.4 two.example", M::Present}}},
        {"each kind apart, entries just added included",
         "::1 localhost\n",
         {{"127.0.0.2 localhost", M::Added},
          {"127.0.0.3 localhost", M::Conflicting},
          {"::2 localhost", M::Conflicting},
          {"::1 localhost ip6-localhost", M::Added},
          {"127.0.0.2 localhost", M::Present}}},
        {"tabs separate the words",
         "10.0.0.1\ttab.example\t# note\n",
         {{"10.0.0.2 tab.example", M::Conflicting}, {"\t10.0.0.1 tab.example\t", M::Added}}},
        {"an address alone maps nothing", "10.0.0.9\n", {{"10.0.0.10 10-0-0-9.example", M::Added}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = os::textLines(QString::fromUtf8(c.text));
        os::HostEntryMerger merger(lines);
        QStringList expected = lines;
        for (const auto &[line, merge] : c.downloaded) {
            EXPECT_EQ(merger.merge(QString::fromUtf8(line)), merge) << line;
            if (merge == M::Added)
                expected << QString::fromUtf8(line).trimmed();
        }
        EXPECT_EQ(merger.lines(), expected);
    }
}

TEST(HostsFile, WritesThroughATemporaryFileKeepsABackupAndLeavesTheOldFileWholeOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("hosts");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("127.0.0.1 localhost\n");
    }
    QString error;
    ASSERT_TRUE(os::writeHostsFile(path, "127.0.0.1 localhost\n10.0.0.1 a.example\n", &error))
        << error.toStdString();
    QString text;
    ASSERT_TRUE(os::readHostsFile(path, &text, &error));
    EXPECT_EQ(text, "127.0.0.1 localhost\n10.0.0.1 a.example\n");
    ASSERT_TRUE(os::readHostsFile(os::hostsBackupPath(path), &text, &error));
    EXPECT_EQ(text, "127.0.0.1 localhost\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers

    // The backup cannot be kept (its name is taken by a folder): nothing is replaced.
    ASSERT_TRUE(QFile::remove(os::hostsBackupPath(path)));
    ASSERT_TRUE(QDir(dir.path()).mkpath("hosts.bak/taken"));
    error.clear();
    EXPECT_FALSE(os::writeHostsFile(path, "cut", &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(os::readHostsFile(path, &text, &error));
    EXPECT_EQ(text, "127.0.0.1 localhost\n10.0.0.1 a.example\n");
    // A file that cannot be read says why.
    EXPECT_FALSE(os::readHostsFile(dir.filePath("missing"), &text, &error));
    EXPECT_FALSE(error.isEmpty());
}
