/*
 * Builds the `ip`, `systemd-run` and `systemctl` commands for routes and port forwarding as a
 * program plus argument list, never as shell text, and rejects any input that fails the checks
 * here. Address and port text passes through `ipv4Value`, `isIPv6Address` and `parsePort` before
 * any word of a command is built. `routeTarget` turns a typed destination into the "a.b.c.d/n"
 * word used by both route builders, and `parseRouteCommand` sends a line read back through those
 * same builders. For port forwarding, `unitName` ties the add and delete commands to one unit
 * name, so a forward can only be stopped by the same listening address and port it was started
 * with.
 */
#include "os/NetworkCommands.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

namespace htsys::os {

namespace {

// Shared by `unitName` and `portForwardShowCommand`, so the listing pattern matches every unit the
// add command names.
const QString UnitPrefix = QStringLiteral("htsys-portproxy-");

// An IPv4 address as a number; false when the text is not one.
bool ipv4Value(QStringView text, quint32 *value)
{
    quint32 v = 0;
    int parts = 0;
    // `tokenize` keeps empty parts by default, so "1..2.3" and a trailing dot both fail on
    // `part.isEmpty()`.
    for (const QStringView part : text.tokenize(u'.')) {
        // Decimal only: a leading zero would read as octal to some programs.
        if (++parts > 4 || part.isEmpty() || part.size() > 3
            || (part.size() > 1 && part.startsWith(u'0')))
            return false;
        quint32 n = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            // At most three digits reach this point, so `n` stays below 1000 and the range check
            // below catches 256 to 999.
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n > 255)
            return false;
        v = (v << 8) | n;
    }
    // Fewer than four parts ("10.1.0") fail here; a fifth part already failed inside the loop.
    if (parts != 4)
        return false;
    *value = v;
    return true;
}

// Lets callers pass a null error pointer and still `return fail(...)` in one statement.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// "a.b.c.d/n" of a destination: its mask by the routing tool's rule, or the prefix typed.
bool routeTarget(const QString &typed, QString *target, QString *error)
{
    const QString destination = typed.trimmed();
    const qsizetype slash = destination.indexOf(QLatin1Char('/'));
    const QString address = slash < 0 ? destination : destination.left(slash);
    quint32 value = 0;
    if (!ipv4Value(address, &value))
        return fail(error, QStringLiteral("目标地址无效：%1").arg(destination));
    int prefix = -1;
    if (slash < 0) {
        const QString mask = routeMask(address);
        prefix = maskPrefixLength(mask);
        if (prefix < 0)
            return fail(error, QStringLiteral("目标地址 %1 的子网掩码 %2 不连续，无法设置路由")
                                   .arg(address, mask));
    } else {
        const QString bits = destination.mid(slash + 1);
        bool ok = false;
        prefix = bits.toInt(&ok);
        // `toInt` alone could accept text the digit and length tests refuse, such as a sign, so
        // all the tests must pass.
        if (!ok || bits.size() > 2 || prefix < 0 || prefix > 32
            || bits.contains(QRegularExpression(QStringLiteral("[^0-9]"))))
            return fail(error, QStringLiteral("目标地址的前缀长度无效：%1").arg(destination));
        const quint32 hostBits = prefix == 32 ? 0 : (0xFFFFFFFFu >> prefix);
        if (value & hostBits)
            return fail(
                error,
                QStringLiteral("目标地址 %1 与前缀长度不符（主机位不为0）").arg(destination));
    }
    *target = address + QLatin1Char('/') + QString::number(prefix);
    return true;
}

bool checkAddress(const QString &protocol, const QString &address, const QString &what,
                  QString *error)
{
    // Any protocol other than "v6tov6" is checked as IPv4. Callers have already checked the
    // protocol against `portForwardProtocols`.
    const bool ok
        = protocol == QLatin1String("v6tov6") ? isIPv6Address(address) : isIPv4Address(address);
    return ok || fail(error, QStringLiteral("%1无效：%2").arg(what, address));
}

QString endpoint(const QString &protocol, const QString &address, const QString &port)
{
    return protocol == QLatin1String("v6tov6")
               ? QLatin1Char('[') + address + QStringLiteral("]:") + port
               : address + QLatin1Char(':') + port;
}

// The protocol, the listening address and port of a forwarding, checked.
bool checkListening(const PortForward &f, QString *error)
{
    if (!portForwardProtocols().contains(f.protocol))
        return fail(error, QStringLiteral("网络协议无效：%1").arg(f.protocol));
    int port = 0;
    if (!checkAddress(f.protocol, f.listenAddress.trimmed(), QStringLiteral("监听地址"), error))
        return false;
    if (!parsePort(f.listenPort.trimmed(), &port))
        return fail(error, QStringLiteral("监听端口无效：%1（0-65535）").arg(f.listenPort));
    return true;
}

QString unitName(const PortForward &f)
{
    return UnitPrefix + f.listenAddress.trimmed() + QLatin1Char('-')
           + QString::number(f.listenPort.trimmed().toInt());
}

} // namespace

QString CommandLine::text() const
{
    // Only arguments with a space are quoted, such as the `--description` one. Quotes inside an
    // argument are left as they are.
    QStringList words{program};
    for (const QString &a : args)
        words << (a.contains(QLatin1Char(' ')) ? QLatin1Char('"') + a + QLatin1Char('"') : a);
    return words.join(QLatin1Char(' '));
}

QString routeMask(const QString &destination)
{
    // Blanks count as separators too, so each blank-separated word of a destination becomes its
    // own mask part.
    static const QRegularExpression separators(QStringLiteral("[.\\s]"));
    QStringList mask;
    for (const QString &part : destination.split(separators)) {
        bool ok = false;
        const int n = part.toInt(&ok);
        mask << QString::fromLatin1(ok && n != 0 ? "255" : "0");
    }
    return mask.join(QLatin1Char('.'));
}

int maskPrefixLength(const QString &mask)
{
    quint32 value = 0;
    if (!ipv4Value(mask, &value))
        return -1;
    const quint32 inverse = ~value;
    if (inverse & (inverse + 1)) // the zeros are not one block at the end
        return -1;
    int ones = 0;
    // Counts ones from the top bit. The check above guarantees no ones follow the first zero, and
    // a zero mask yields 0.
    for (quint32 v = value; v & 0x80000000u; v <<= 1)
        ++ones;
    return ones;
}

bool isIPv4Address(const QString &text)
{
    quint32 value = 0;
    return ipv4Value(text, &value);
}

bool isIPv6Address(const QString &text)
{
    // Scope-qualified text containing '%' is refused, as is text with no ':' at all, before
    // `QHostAddress` parses it.
    if (text.isEmpty() || text.contains(QLatin1Char('%')) || !text.contains(QLatin1Char(':')))
        return false;
    const QHostAddress address(text);
    return address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool parsePort(const QString &text, int *port)
{
    // Capping at five digits keeps `toInt` from overflowing before the 65535 test; leading zeros
    // ("08080") are accepted.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int n = text.toInt();
    if (n > 65535)
        return false;
    *port = n;
    return true;
}

QStringList portForwardProtocols()
{
    return {QStringLiteral("v4tov4"), QStringLiteral("v6tov6")};
}

bool routeAddCommand(const QString &destination, const QString &gateway, CommandLine *command,
                     QString *error)
{
    QString target;
    if (!routeTarget(destination, &target, error))
        return false;
    if (!isIPv4Address(gateway.trimmed()))
        return fail(error, QStringLiteral("网关地址无效：%1").arg(gateway));
    *command = {QStringLiteral("ip"),
                {QStringLiteral("route"), QStringLiteral("add"), target, QStringLiteral("via"),
                 gateway.trimmed()}};
    return true;
}

bool routeDeleteCommand(const QString &destination, CommandLine *command, QString *error)
{
    QString target;
    if (!routeTarget(destination, &target, error))
        return false;
    *command = {QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("del"), target}};
    return true;
}

bool parseRouteCommand(const QString &line, CommandLine *command, QString *error)
{
    // `simplified` collapses runs of whitespace, so only the word counts matter. Add needs exactly
    // six words and delete exactly four; each word is then checked again as if it had been typed.
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool route = words.size() >= 4 && words[0] == QLatin1String("ip")
                       && words[1] == QLatin1String("route");
    if (route && words.size() == 6 && words[2] == QLatin1String("add")
        && words[4] == QLatin1String("via"))
        return routeAddCommand(words[3], words[5], command, error);
    if (route && words.size() == 4 && words[2] == QLatin1String("del"))
        return routeDeleteCommand(words[3], command, error);
    return fail(error, QStringLiteral("无法识别的命令：%1").arg(line.trimmed()));
}

bool portForwardAddCommand(const PortForward &f, CommandLine *command, QString *error)
{
    if (!checkListening(f, error))
        return false;
    int port = 0;
    if (!checkAddress(f.protocol, f.connectAddress.trimmed(), QStringLiteral("转发地址"), error))
        return false;
    if (!parsePort(f.connectPort.trimmed(), &port))
        return fail(error, QStringLiteral("转发端口无效：%1（0-65535）").arg(f.connectPort));
    // The listening port is known valid from `checkListening` and is normalised through `toInt`,
    // just as `unitName` does.
    const QString listen = endpoint(f.protocol, f.listenAddress.trimmed(),
                                    QString::number(f.listenPort.trimmed().toInt()));
    const QString connect = endpoint(f.protocol, f.connectAddress.trimmed(), QString::number(port));
    *command = {QStringLiteral("systemd-run"),
                {QStringLiteral("--unit=") + unitName(f),
                 QStringLiteral("--description=端口转发 %1 -> %2").arg(listen, connect),
                 QStringLiteral("--socket-property=ListenStream=") + listen, socketProxyProgram(),
                 connect}};
    return true;
}

// Only the listening side is checked, because only it forms the unit name. Both the socket unit
// and its service are stopped.
bool portForwardDeleteCommand(const PortForward &f, CommandLine *command, QString *error)
{
    if (!checkListening(f, error))
        return false;
    const QString unit = unitName(f);
    *command = {QStringLiteral("systemctl"),
                {QStringLiteral("stop"), unit + QStringLiteral(".socket"),
                 unit + QStringLiteral(".service")}};
    return true;
}

QString socketProxyProgram()
{
    const QString usual = QStringLiteral("/usr/lib/systemd/systemd-socket-proxyd");
    const QString older = QStringLiteral("/lib/systemd/systemd-socket-proxyd");
    // The first path is returned whenever it exists, and also when neither path exists; the second
    // is chosen only when it alone is present.
    return !QFileInfo::exists(usual) && QFileInfo::exists(older) ? older : usual;
}

CommandLine routeShowCommand()
{
    return {QStringLiteral("ip"), {QStringLiteral("route"), QStringLiteral("show")}};
}

CommandLine portForwardShowCommand()
{
    // `--all` also lists inactive units, and the trailing '*' matches every unit named with
    // `UnitPrefix`.
    return {QStringLiteral("systemctl"),
            {QStringLiteral("list-units"), QStringLiteral("--all"), QStringLiteral("--no-pager"),
             UnitPrefix + QLatin1Char('*')}};
}

CommandLine addressShowCommand()
{
    return {QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("show")}};
}

} // namespace htsys::os
