// The settlements of a chain's branches (yb_mzjs_new) that the centre acknowledged, summed
// per branch with the branch's unit (tr_unit). The statement is kept for MySQL and SQL Server
// (currentDialect()); values are bound. Returns 0 or -1 (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;
enum class Dialect;

class BranchSummaryStore
{
public:
    explicit BranchSummaryStore(Query &query)
        : query(query)
    {}

    // Per branch of the settlements of the period with a centre serial number: uname, fddm
    // (the branch code, the document number's text before its first "-"), djs (documents),
    // ylfze, ybjjzf, xjzf. A document number without "-" names no branch and is left out,
    // as is a branch code that is no unit number.
    int openSummary(const QString &from, const QString &to);

    static QString summaryStatement(Dialect dialect);

private:
    Query &query;
};

} // namespace htsys::db
