// The commands that change this computer's routes and port forwarding, and the ones that
// show them: programs with argument lists (never a command line for a shell), made only from
// values that were checked first.
//
// Routes go through "ip route". Port forwarding is a socket the service manager listens on
// for the forwarder "systemd-socket-proxyd", which passes each connection on: a transient
// socket unit (and its service) per listening address and port, named
// "htsys-portproxy-<address>-<port>", started with "systemd-run" and stopped with
// "systemctl".
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::os {

struct CommandLine
{
    QString program;
    QStringList args;
    // The command as the operator reads it.
    QString text() const;
    bool operator==(const CommandLine &other) const = default;
};

// The mask of a route's destination as the routing tool builds it: the destination is split
// at "." and blanks, and each part that reads as a non-zero integer gives "255", any other
// part "0"; the parts are joined with ".".
QString routeMask(const QString &destination);
// The number of leading ones of an IPv4 mask "a.b.c.d"; -1 when it is not four numbers of
// 0 to 255 or its ones are not contiguous (which a route cannot express).
int maskPrefixLength(const QString &mask);

// Four decimal numbers of 0 to 255 joined by "." ("10.1.0.0"), nothing else.
bool isIPv4Address(const QString &text);
bool isIPv6Address(const QString &text);
// A whole number of 0 to 65535.
bool parsePort(const QString &text, int *port);

// The port-forwarding protocols the tool offers: "v4tov4", "v6tov6".
QStringList portForwardProtocols();

// A route to a destination ("a.b.c.d", its mask by routeMask, or "a.b.c.d/n") through a
// gateway. False with the reason in error; then there is nothing to run.
bool routeAddCommand(const QString &destination, const QString &gateway, CommandLine *command,
                     QString *error);
bool routeDeleteCommand(const QString &destination, CommandLine *command, QString *error);
// A command file's line read back: one of the two route commands above, checked again.
bool parseRouteCommand(const QString &line, CommandLine *command, QString *error);

struct PortForward
{
    QString protocol; // "v4tov4" or "v6tov6"
    QString listenAddress, listenPort, connectAddress, connectPort;
};
bool portForwardAddCommand(const PortForward &forward, CommandLine *command, QString *error);
// Deleting needs only the listening address and port.
bool portForwardDeleteCommand(const PortForward &forward, CommandLine *command, QString *error);
// The forwarder program the socket units start.
QString socketProxyProgram();

// What the routing tool shows: the routes, the forwardings, this computer's addresses.
CommandLine routeShowCommand();
CommandLine portForwardShowCommand();
CommandLine addressShowCommand();

} // namespace htsys::os
