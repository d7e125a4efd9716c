// The health profiles of the host (tr_health, one row per patient: binglihao the member id,
// cardno the member's card number, by which the record editor finds the row), the phrase dictionaries their
// histories draw on (dict_bingli: the category of a phrase kind bz; dict_binglidetail: its
// phrases, id the category, _id the row, lsh the order, state 1 in use) and the data elements
// a placeholder names (dict_elemenitem). Every call returns 0 or -1 (shown by Idb).
#pragma once

#include "Query.h"

#include <QString>
#include <QStringList>

namespace htsys::stores {

// The history columns of a profile, in the order the page numbers its memos.
const QStringList &healthHistoryColumns();

struct HealthProfile
{
    QString abo, rh;        // blood group codes
    QStringList histories;  // one text per column of healthHistoryColumns()
    QString height, weight; // numbers as text ("170.5")
};

// A height or weight as it is stored: the decimal number typed ("170.5"), or "0" for a text
// that is none (or zero).
QString healthMeasure(const QString &text);

// The profile of a member id, every column.
int openHealthProfile(db::Query &query, int memberId);
// Writes the profile of a member id: the row is made (with the organisation, created and
// edited now) or, when there is one, updated (edited now).
int saveHealthProfile(db::Query &query, int memberId, int orgid, const HealthProfile &profile);

// The phrases of a kind, every column, in the table's order.
int openPhrases(db::Query &query, int kind);
// The category of a phrase kind: found false when there is none.
int findPhraseCategory(db::Query &query, int kind, bool &found, int &categoryId);
// Adds (or renames) the organisation's category of a phrase kind; categoryId takes its id.
int addPhraseCategory(db::Query &query, int orgid, int kind, const QString &name, int &categoryId);
// Adds a phrase, in use, ordered after every phrase there is (its order number is its row).
int addPhrase(db::Query &query, int categoryId, int kind, const QString &text);

// The data element of a placeholder text (braces included), every column.
int openDataElement(db::Query &query, const QString &placeholder);

} // namespace htsys::stores
