// The platform path of every transaction number.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace htsys {

// The rows of the path table in their order: (transaction number, path). A few
// rows have an empty path: their requests go to the platform address itself.
const QList<QPair<QString, QString>> &transactionPathRows();

// BaseUrl followed by the path of InfNo (exact, case-sensitive match of the
// whole number); empty for a number without a row.
QString GetTransactionUrl(const QString &infNo, const QString &baseUrl);

} // namespace htsys
