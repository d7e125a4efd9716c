// The provincial reconciliation records (syb_dz_new) summed per insurance operator, and the
// operators who have an insurance operator number (tr_person.memo). The statements are kept
// for MySQL and SQL Server (currentDialect()); values are bound. Every call returns 0 or -1
// (the error shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;
enum class Dialect;

class ProvincialSettlementStore
{
public:
    explicit ProvincialSettlementStore(Query &query)
        : query(query)
    {}

    // The active operators with an insurance operator number: work_no, memo (the number),
    // pname.
    int openOperators();
    // The records of the days from and to ("yyyyMMdd") summed per operator and day (perDay:
    // jsrq, userno, ylfze, zfje, zlje, tcjjzf) or per operator over the range (userno and
    // the sums); operatorNo empty: every operator.
    int openSums(const QString &from, const QString &to, const QString &operatorNo, bool perDay);

    static QString operatorsStatement(Dialect dialect);
    static QString sumsStatement(Dialect dialect, bool perDay, bool oneOperator);

private:
    Query &query;
};

} // namespace htsys::db
