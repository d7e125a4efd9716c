// The merge of the maker's hosts list into the hosts text ("从Qvora获取hosts"): a list as long
// as an answer's bound allows (600,000 entries, about 14 MB) into a text of 1,000 lines,
// against the floor of any merge that judges each line against the others by hashing: every
// line trimmed, split into its words and each word looked up and inserted in one hash set. Both
// run in turns, measured in the thread's CPU time and in wall time ("goal hosts merge"). A
// merge that compared each line with the text held would grow with the square of the list.
// build/bin/bench_hosts_merge [entries]
#include "BenchSupport.h"
#include "os/HostsFile.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int rounds = 5;

QString entry(int i)
{
    return QStringLiteral("10.%1.%2.%3 h%4.ex")
        .arg((i >> 16) & 255)
        .arg((i >> 8) & 255)
        .arg(i & 255)
        .arg(i);
}

// A hosts file as a workstation keeps it: comments, the loopback names, the platforms.
QStringList hostsText()
{
    QStringList lines{QStringLiteral("# 本机医保平台域名，勿删"),
                      QStringLiteral("127.0.0.1 localhost"),
                      QStringLiteral("::1 localhost ip6-localhost")};
    for (int i = 0; lines.size() < 1000; ++i)
        lines << (i % 10 == 0 ? QStringLiteral("# 第%1组").arg(i)
                              : QStringLiteral("172.16.%1.%2 p%3.platform.example")
                                    .arg(i / 250)
                                    .arg(i % 250)
                                    .arg(i));
    return lines;
}

// The maker's list: entries, with now and then a comment, a line of another form, a name the
// list mapped before to another address and an entry again.
QStringList makersList(int entries)
{
    QStringList lines;
    lines.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        switch (i % 1000) {
        case 996:
            lines << QStringLiteral("<html>");
            break;
        case 997:
            lines << QStringLiteral("# 注释");
            break;
        case 998:
            lines << QStringLiteral("10.255.255.255 h%1.ex").arg(i - 100);
            break;
        case 999:
            lines << entry(i - 500);
            break;
        default:
            lines << entry(i);
        }
    }
    return lines;
}

qsizetype moduleMerge(const QStringList &text, const QStringList &list)
{
    os::HostEntryMerger merger(text);
    qsizetype added = 0;
    for (const QString &line : list)
        added += merger.merge(line) == os::HostEntryMerge::Added;
    return added;
}

qsizetype floorMerge(const QStringList &text, const QStringList &list)
{
    QSet<QString> seen;
    seen.reserve(text.size() + list.size());
    qsizetype added = 0;
    const auto words = [](const QString &line) {
        return line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    for (const QString &line : text)
        for (const QString &word : words(line))
            seen.insert(word);
    for (const QString &line : list) {
        bool fresh = true;
        for (const QString &word : words(line.trimmed()))
            if (seen.contains(word))
                fresh = false;
            else
                seen.insert(word);
        added += fresh;
    }
    return added;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600000;
    const QStringList text = hostsText();
    const QStringList list = makersList(entries);

    std::vector<double> wall[2], cpu[2];
    qsizetype added[2] = {0, 0};
    for (int r = 0; r < rounds; ++r)
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (r + turn) % 2;
            Measure m;
            added[which] = which == 0 ? moduleMerge(text, list) : floorMerge(text, list);
            m.stop();
            wall[which].push_back(m.wall() / 1000.0);
            cpu[which].push_back(m.cpu() / 1000.0);
        }
    std::printf("%d entries into %lld lines, %d rounds, medians\n", entries, qint64(text.size()),
                rounds);
    std::printf("merge: %.0f ms CPU, %.0f ms wall, %lld added\n", median(cpu[0]), median(wall[0]),
                qint64(added[0]));
    std::printf("hash floor: %.0f ms CPU, %.0f ms wall\n", median(cpu[1]), median(wall[1]));
    printGoal("hosts merge", median(cpu[0]) / median(cpu[1]), 4.0);
    return 0;
}
