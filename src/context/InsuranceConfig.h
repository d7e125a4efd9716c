// Loads the organisation's national-insurance settings into the module context.
#pragma once

#include <QString>

namespace htsys {

// 0, or -1 when the load failed (a statement failed, or tr_unit lacks a required
// column, which is named in a box and the day log; nothing counts as loaded then) or
// the platform address is missing for a known institution (warned about). Columns
// that are not required may be missing and read as an empty text or 0.
int LoadInsuranceConfig(const QString &workNo);

// The scheme digits of tr_unit.isyb: binary digits, most significant first.
QString IntToBinaryString(int value);
QString ReverseString(const QString &text);

} // namespace htsys
