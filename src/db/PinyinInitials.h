// Pinyin initials from the host's spelling table.
#pragma once

#include <QString>

#include <chrono>

namespace htsys {

// Pinyin initials of the first `maximum` characters (all when 0 or less) from the
// host table tc_spellcode; characters the table lacks are copied as they are.
// Empty for an empty (or blank) text. A table that cannot be read is shown once (the
// characters are kept) and read again, quietly, after the retry pause.
QString GetPinyinInitials(const QString &text, int maximum = 0);
// Forgets the spelling rows read (the module's unload).
void releasePinyinCache();
// How long after a failed read of the spelling table the next call tries again
// (one minute unless changed).
void setPinyinRetryPause(std::chrono::milliseconds pause);

} // namespace htsys
