// The fund settlement lists reported for each settlement: the host's view of them
// (view_jsqd, one row per settlement; view_jsqd2 and the procedure proc_yb_jsqd for the
// printed list), the visit's diagnoses (yb_diag) and the lists the centre accepted
// (yb_jsqd). Statements run through Idb on the caller's query; every call returns 0 or -1
// (shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

class SettlementListStore
{
public:
    explicit SettlementListStore(Query &query)
        : query(query)
    {}

    // The lists of the settlements that began within the period (setl_begn_date between the
    // two texts), every column of the view, by that date and settlement.
    int openPeriod(const QString &from, const QString &to);
    // The view's row of one settlement.
    int openSettlement(const QString &setlId);
    // The visit's valid diagnoses (vali_flag '1').
    int openValidDiagnoses(const QString &mdtrtId);

    // The centre's list id of a settlement; found false when none was recorded.
    int findList(const QString &setlId, bool &found, QString &setlListId);
    // Records an accepted list (state "0", uploaded now) unless the settlement has one:
    // the first list id is kept.
    int addList(const QString &setlListId, const QString &setlId);
    // The list's state changed at the centre.
    int markStateChanged(const QString &setlId);

    // The printed list: its head (view_jsqd2) and its lines, the rows of the host's
    // procedure proc_yb_jsqd for the visit, called as the database kind calls procedures.
    int openPrintHead(const QString &setlId);
    int openPrintLines(const QString &mdtrtId, int dbKind);
    // The statement that calls proc_yb_jsqd for a visit on a database kind.
    static QString printLinesStatement(const QString &mdtrtId, int dbKind);

private:
    Query &query;
};

} // namespace htsys::db
