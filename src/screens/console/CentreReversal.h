// The reversal at the centre of a settlement the organisation does not have (2601), as the
// detail reconciliation page and the cross-region page offer it on a row of their centre
// lists: a row with a local settlement needs the override code, the transaction it undoes is
// chosen from the page's list, a refund asks for the message id of the settlement it undoes.
// Once the centre accepted, the local settlement of the row's message id (of its settlement
// id when it has none) is flagged removed and the host's bill of its settlement id marked; a
// row with neither id is refused before anything is asked or sent.
#pragma once

#include <QString>

class QComboBox;

namespace htsys {

namespace db {
class Query;
}

// The row to reverse, as the page's list has it.
struct CentreRow
{
    QString msgid; // message id of the settlement
    qint64 feeCents = 0;
    QString psnNo;
    QString setlId;
    QString insuredArea; // the cross-region page: the row's insured area
};

enum class CentreReversalPage { Detail, CrossRegion };

// Asks and sends as the page does; true when the centre accepted the reversal (the row
// leaves the page's list, whether or not the local marks could be written).
bool ReverseCentreSettlement(const CentreRow &row, QComboBox *transactions, CentreReversalPage page,
                             db::Query &query);

} // namespace htsys
