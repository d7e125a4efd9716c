// The chronic-disease lists kept by the catalogue maintenance screens: the organisation's
// chronic and special diseases (icd10_mtb), the catalogue of drugs the schemes cover for
// chronic diseases (qtk.yb_mxbypml) with its report over the unit's goods, and the recent
// changes of the insurance catalogue (chageprice) with the stop of withdrawn items in the
// merged catalogue. Every value is bound; batches are one multi-row statement each.
#pragma once

#include "Query.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace htsys::stores {

// ---- chronic and special diseases (icd10_mtb) ----

// The rows of a category ("11" chronic, "12" special).
int openChronicDiseaseList(db::Query &query, const QString &category);
// One statement for the rows (six texts each: lb, icd10, icd10_name, mbbm, mbmc, mbmc_bd);
// a row whose category and code exist replaces its national code and name and local name.
int importChronicDiseases(db::Query &query, const QList<QStringList> &rows);
int deleteChronicDiseases(db::Query &query, const QString &category);

// ---- the chronic-disease drug catalogue (qtk.yb_mxbypml) ----

// The statements that look for the table and make it, by dialect; an empty check means the
// table is taken as present.
QString chronicDrugTableCheck(db::Dialect dialect);
QString chronicDrugTableDdl(db::Dialect dialect);
// Makes the table when it is missing. 0 or -1 (shown).
int ensureChronicDrugTable(db::Query &query);
// One statement for the rows (code, scheme, name, class); an entry that exists takes only
// the new name.
int importChronicDrugs(db::Query &query, const QList<QStringList> &rows);
// The unit's goods on the list with stock or with sales in 2022, for one scheme or all
// (empty scheme).
int openChronicDrugReport(db::Query &query, int uid, const QString &scheme);

// ---- the recent catalogue changes (chageprice) ----

// (The change file itself is loaded by the maker files' entry, ImportCatalogueChanges.)
// The changes beside the goods of the same catalogue code.
int openCatalogueChanges(db::Query &query);
// Stops a catalogue item in the merged catalogue: invalid, without a payment limit.
int stopCatalogueItem(db::Query &query, const QString &code);

} // namespace htsys::stores
