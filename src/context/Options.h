// The numbered options of tp_flowpara for the operator's organisation, read once and
// kept in the session's option caches.
#pragma once

namespace htsys {

// Numbered options of tp_flowpara for the organisation; 0 when absent.
int ReadOption(int number);
// Options marked for display, of the organisation or of all organisations; 0 when absent.
int ReadDisplayOption(int number);
// Drops both option caches (tests, or after the options were edited).
void clearOptionCaches();

} // namespace htsys
