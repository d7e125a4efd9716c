// The insurance invoice of one settlement, printed through the report library with the
// settlement ("adqry1") and its item lines ("qtemp").
#pragma once

#include <QString>

namespace htsys {

// Mode 0 prints, 1 opens the template in the designer; OutputMode is handed to the report
// printer (0 preview, 1 printer, 2 PDF file). 0, or -1 when the settlement could not be
// read (said to the operator).
int PrintInsuranceInvoice(const QString &Jslsh, int Mode, int OutputMode);

// The invoice template (without ".fr3") of the organisation's invoice mode (FpMode); a
// settlement of more than ten item lines takes the herbal ("中药") variant.
QString invoiceTemplateName(int fpMode, int lineCount);

} // namespace htsys
