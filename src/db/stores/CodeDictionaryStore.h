// The platform's code dictionary kept in the host table yb_dmzd_new (dmlb the kind of
// code, dmsb the code, dmmc its name, state 1 in use).
#pragma once

#include "Query.h"

#include <QString>

namespace htsys::stores {

// Opens the codes in use of one kind, by code. 0 when open, -1 when the statement failed
// (shown).
int openCodes(db::Query &query, const QString &kind);

} // namespace htsys::stores
