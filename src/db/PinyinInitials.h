// Pinyin initials from the host's spelling table.
#pragma once

#include <QString>

namespace htsys {

// Pinyin initials of the first `maximum` characters (all when 0 or less) from the
// host table tc_spellcode; characters the table lacks are copied as they are.
// Empty for an empty (or blank) text.
QString GetPinyinInitials(const QString &text, int maximum = 0);
// Forgets the spelling rows read (the module's unload).
void releasePinyinCache();

} // namespace htsys
