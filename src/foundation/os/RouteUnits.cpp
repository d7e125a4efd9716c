/*
 * Keeps the route set after a restart through one-shot service units. Each unit's name and text
 * come from the target and gateway words of a route command built by `routeAddCommand` or
 * `routeDeleteCommand`. The unit file is written into `serviceUnitFolder()` by an atomic rename,
 * or removed, while enabling and disabling are returned as `systemctl` commands for the caller to
 * run.
 */
#include "os/RouteUnits.h"

#include "os/OsServices.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace htsys::os {

namespace {

// "a.b.c.d/n" of a checked route command: the word after "add" or "del".
QString routeTarget(const CommandLine &route)
{
    // Builder output is `route add <target> via <gateway>` or `route del <target>`, so the target
    // is index 2 and the gateway index 4. `value` gives an empty string past the end.
    return route.args.value(2);
}

} // namespace

QString routeUnitName(const CommandLine &route)
{
    QString target = routeTarget(route);
    target.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("htsys-route-") + target + QStringLiteral(".service");
}

QString routeUnitPath(const CommandLine &route)
{
    return QDir(services().serviceUnitFolder()).filePath(routeUnitName(route));
}

QByteArray routeUnitText(const CommandLine &add)
{
    const QString target = routeTarget(add);
    const QString gateway = add.args.value(4);
    // "replace": the route may be there already when the unit starts.
    return QStringLiteral("# 域名路由管理添加的路由：每次开机后重新设置。\n"
                          "[Unit]\n"
                          "Description=htsys route %1 via %2\n"
                          "Wants=network-online.target\n"
                          "After=network-online.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "RemainAfterExit=yes\n"
                          "ExecStart=ip route replace %1 via %2\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(target, gateway)
        .toUtf8();
}

bool writeRouteUnit(const CommandLine &add, QString *error)
{
    QSaveFile file(routeUnitPath(add));
    // Without the direct-write fallback, a folder where no temporary file can be made causes a
    // failure instead of a write in place, so an existing unit is never left half written.
    file.setDirectWriteFallback(false);
    const QByteArray text = routeUnitText(add);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        if (error)
            *error = file.errorString();
        // A failed or short write discards the temporary file and leaves any previous unit
        // unchanged.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool removeRouteUnit(const CommandLine &route, QString *error)
{
    QFile file(routeUnitPath(route));
    // A missing file counts as removed, so deleting a route twice succeeds.
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

CommandLine unitEnableCommand(const QString &unit)
{
    return {QStringLiteral("systemctl"), {QStringLiteral("enable"), unit}};
}

CommandLine unitDisableCommand(const QString &unit)
{
    return {QStringLiteral("systemctl"), {QStringLiteral("disable"), unit}};
}

} // namespace htsys::os
