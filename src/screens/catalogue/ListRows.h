// What the catalogue maintenance screens do to a list they show: one row read again in
// place (a row not listed yet is added at the end) and the values of a row by field name.
#pragma once

#include "Query.h"

namespace htsys::catalogue {

// Puts the first row of fresh into the list: over the list's row whose key field holds the
// same value, or appended when none does; the list's current row becomes that row. Without
// a fresh row the list's row of that key is dropped. Returns the row, or -1.
int putRow(db::Query &list, const QString &keyField, const QVariant &key, const db::Query &fresh);

// The text of a field of a list row; empty for NULL or a field the list lacks.
QString rowText(const db::Query &list, int row, const QString &field);

} // namespace htsys::catalogue
