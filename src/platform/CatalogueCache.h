// The merged catalogue and the drug catalogue copied to the local SQLite store and the merged
// catalogue copied back: rows read from one side are written to the other in batches, each a
// statement of one row run for all the batch's rows with bound values (a value the source
// holds as NULL stays NULL). The first batch holds one row more than the others: a batch is
// sent after the row whose count from 0 is a multiple of the batch size.
#pragma once

#include "Progress.h"

#include <QList>
#include <QString>

namespace htsys {

struct CacheCopy
{
    bool declined = false; // the operator did not confirm
    bool failed = false;   // shown
    int rows = 0;          // rows read from the source
    int written = 0;       // rows of the batches written
    QList<int> batches;    // rows of each batch sent, in order
    int failedBatches = 0;
    QString message;
};

// Host yb_ybml into the store's yb_ybml, 1024 rows a batch. A batch the store refuses is shown
// and the copy goes on.
CacheCopy CacheCatalogueToSqlite(const Progress &progress);
// After the operator's confirmation, the store's yb_ybml rows with an edit date back into the
// host's yb_ybml, 500 rows a batch, in one transaction: the first batch refused undoes the
// import (shown, with the counts). The progress position is the count of rows read.
CacheCopy ImportCachedCatalogue(const Progress &progress);
// The host's drugs of versions above the first the store keeps into the store's yb_drug_ml,
// 1024 rows a batch.
CacheCopy ExportDrugCatalogueToSqlite();

} // namespace htsys
