// The exact decimal of the grids' footers and totals (the foundation's Decimal).
#pragma once

#include "ExactDecimal.h"

namespace htsys::ui {

using Decimal = htsys::Decimal;

} // namespace htsys::ui
