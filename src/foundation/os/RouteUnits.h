// Routes that come back after a restart. Each route the routing tool adds gets a unit of the
// service manager in its unit folder, "htsys-route-<address>-<prefix>.service", that sets the
// route again at every start once the network is up, and is enabled; deleting the route
// disables and removes its unit. Writing the unit and enabling it need the same privileges as
// the route itself.
#pragma once

#include "os/NetworkCommands.h"

namespace htsys::os {

// The unit of a route command made by routeAddCommand or routeDeleteCommand.
QString routeUnitName(const CommandLine &route);
// Its file in the service manager's unit folder (OsServices::serviceUnitFolder).
QString routeUnitPath(const CommandLine &route);
// The unit's text for an added route.
QByteArray routeUnitText(const CommandLine &add);
// Writes the unit of an added route (a temporary file renamed). False
// with the reason in error.
bool writeRouteUnit(const CommandLine &add, QString *error);
// Removes the unit's file; true when it is gone (or was never there).
bool removeRouteUnit(const CommandLine &route, QString *error);

CommandLine unitEnableCommand(const QString &unit);
CommandLine unitDisableCommand(const QString &unit);

} // namespace htsys::os
