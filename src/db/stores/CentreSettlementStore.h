// The settlements recorded for the provincial gateway (YB_MZJS_NEW, fee lines in KC22_NEW),
// the scratch table the centre's records pass through and the organisation's interface
// settings (yb_syspara_new). Statements run through Idb on the caller's query with bound
// values; every call returns 0 or -1 (the error shown by Idb) unless it says otherwise.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace htsys::db {

class Query;

// The 48 columns of a centre record, in the order of the gateway's record file.
const QStringList &centreRecordColumns();

// A row of yb_syspara_new.
struct SysParaEntry
{
    int uid = 0;
    QString scode, uname;
    qint64 dbVersion = 0; // rounded to an integer
};

// What copying one centre record writes: the row inserted first when none of its settlement
// and total exists, the centre's values over it, and for a reversal record the flag on the
// visit's settled rows of the same total.
struct CentreRecordCopy
{
    bool insert = false;
    QString jzlsh, jslsh, yylsh;
    QVariant ylfze, jsrq2;
    QList<QPair<QString, QVariant>> values; // column and value, in the record's order
    bool reversal = false;                  // jylx -1
};

class CentreSettlementStore
{
public:
    explicit CentreSettlementStore(Query &query)
        : query(query)
    {}

    // The local list: the settlements the centre has numbered (zxlsh not empty) of the cycle.
    int openLocalList(const QString &cycleNo);

    // Whether a work number can name the scratch table ("tmp_" + work number): letters,
    // digits and "_" only.
    static bool scratchNameAllowed(const QString &workNo);
    // The centre's records through the scratch table of the operator: an empty copy of
    // YB_MZJS_NEW's shape (the 48 columns), the rows inserted (one value per column, null
    // for none), the table read into `into` and dropped. 0 or -1 (shown; the table is
    // dropped whatever happened after its creation).
    int loadCentreRecords(const QString &workNo, const QVector<QVector<QVariant>> &rows,
                          Query &into);

    // Removes a local settlement and its fee lines, together.
    int deleteLocal(const QString &yylsh);

    // The local settlement of a settlement id and total: found, and its centre number.
    int findBySettlement(const QString &jslsh, const QVariant &ylfze, bool &found, QString &zxlsh);
    // Writes one copy in one transaction.
    int copyCentreRecord(const CentreRecordCopy &copy);

    // Every row of yb_syspara_new, by uid.
    int readSysPara(QMap<int, SysParaEntry> &entries);

    // The statements as the database kind writes them (for the SQL Server forms' tests).
    static QString localListSql();
    static QStringList scratchTableSql(const QString &workNo);

private:
    Query &query;
};

} // namespace htsys::db
