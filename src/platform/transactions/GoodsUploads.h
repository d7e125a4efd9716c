// The goods uploaders: each sends the pending insured lines of one host document, one
// request per line, once stock uploading is open for the unit, and marks each line after
// the platform accepted it. A document dated before the opening moment is never sent.
#pragma once

#include "UploadEngine.h"
#include "stores/GoodsDocumentStore.h"

#include <QDateTime>

namespace htsys {

// True when stock uploading is open for the unit (yb_jxcgl: the row exists, cshzt is 1 and
// cshsj is not later than Moment).
bool IsInventoryUploadOpen(int UnitId, const QDateTime &Moment);

// Sales (3505), sale returns (3506), stock-takes (3502), purchases (3503), purchase returns
// (3504), and the returns of sales and purchases older than the opening as stock gains and
// losses (3502 "103" and "104"). Failures reach the operator as message boxes and the day
// log; the outcome tells what was sent.
UploadOutcome UploadSales(int DocumentId, int UnitId, const UploadProgress &progress = {});
UploadOutcome UploadSalesReturn(int DocumentId, int UnitId, const UploadProgress &progress = {});
UploadOutcome UploadInventoryChange(int DocumentId, int UnitId,
                                    const UploadProgress &progress = {});
UploadOutcome UploadPurchase(int DocumentId, int UnitId, const UploadProgress &progress = {});
UploadOutcome UploadPurchaseReturn(int DocumentId, int UnitId, const UploadProgress &progress = {});
UploadOutcome UploadSalesAsStockChange(int DocumentId, int UnitId,
                                       const UploadProgress &progress = {});
UploadOutcome UploadReturnAsStockChange(int DocumentId, int UnitId,
                                        const UploadProgress &progress = {});

// The uploader of a document kind.
UploadOutcome UploadGoodsDocument(GoodsDocument kind, int DocumentId, int UnitId,
                                  const UploadProgress &progress = {});

} // namespace htsys
