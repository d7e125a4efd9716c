// Files that hold personal data (the platform day log, the trade logs, the local request
// log): readable by their owner and group, never by every user of the machine.
#pragma once

#include <QString>

namespace htsys::os {

// Creates the file empty when it does not exist, readable and writable by its owner and
// readable by its group (0640, further narrowed by the process's umask); an existing file
// loses whatever access others had. False when the file cannot be created.
bool ensurePrivateFile(const QString &path);

// Whether the file open under the descriptor lost its last name (removed while open): asked of
// the open file itself, without looking its path up. False where an open file cannot be removed.
bool openFileRemoved(int handle);

} // namespace htsys::os
