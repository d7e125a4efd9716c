// Loads the organisation's national-insurance settings into the module context.
#pragma once

#include <QString>

namespace htsys {

// 0, or -1 when the load failed part way (nothing counts as loaded then) or the
// platform address is missing for a known institution (warned about).
int LoadInsuranceConfig(const QString &workNo);

// The scheme digits of tr_unit.isyb: binary digits, most significant first.
QString IntToBinaryString(int value);
QString ReverseString(const QString &text);

} // namespace htsys
