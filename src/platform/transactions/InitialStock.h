// The unit's opening stock: a snapshot of its stock per goods, sent goods by goods as
// inventory (3501) and then as a stock gain "103" (3502), after which stock uploading opens
// for the unit; and its withdrawal (3507). Every step is resumable: it sends only the lines
// still missing.
#pragma once

#include "UploadEngine.h"
#include "stores/StockUploadStore.h"

#include <optional>

namespace htsys {

// The unit's snapshot of the current year, made from its stock batches when it has no
// lines yet; the unit's row is pointed at a new snapshot. None after a message.
std::optional<StockSnapshotHead> PrepareInitialStock(int UnitId);
// The snapshot becomes the one being uploaded, its moment the opening moment.
int SetInitialStockMoment(int UnitId, const StockSnapshotHead &Head);
// Inventory of each insured line not yet sent (3501). A line not accepted shows the reply
// with "或请重试再次上传" and ends the step.
UploadOutcome UploadInitialInventory(const StockSnapshotHead &Head,
                                     const UploadProgress &progress = {});
// Stock gain of each line whose inventory was accepted (3502, six decimals, the operator's
// name added).
UploadOutcome UploadInitialGain(const StockSnapshotHead &Head, const UploadProgress &progress = {});
// Opens stock uploading when no insured line with stock misses a step; otherwise says so.
// True when opened.
bool OpenWhenInitialStockComplete(int UnitId, qint64 HeadId);

// Withdraws the accepted gains (DataType 2) or inventory lines (1) of a snapshot (3507).
UploadOutcome WithdrawInitialStock(qint64 HeadId, int DataType,
                                   const UploadProgress &progress = {});
// Closes stock uploading when nothing of the snapshot is left on the platform; otherwise
// says so. True when closed.
bool CloseWhenInitialStockWithdrawn(int UnitId, qint64 HeadId);

} // namespace htsys
