// Zip archives as the platform's file service hands them out: stored (uncompressed)
// entries, written byte by byte, so any entry name can be put in one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace htsys::sim {

// An archive of the entries (name, content) in order; names are written as given
// (the general-purpose flag leaves them in the system's code page).
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &entries);

} // namespace htsys::sim
