// The laboratory results of a visit's prescribed items (out_jymx: one row per visit jiuzhenid,
// detail number mxxh and line number jylsh, with the item code jybm and name jymc, the result
// jyjg, the abnormal flag ycts and the upload state scflag, 1 once uploaded) and the reference
// limits of the laboratory items in the code dictionary (yb_dmzd_new, category "0130": cksx
// upper, ckxx lower). The statements are written for the database kind (names in brackets
// for SQL Server); values bound; each returns 0 or -1 (shown by Idb).
#pragma once

#include <QList>
#include <QString>

namespace htsys::db {

class Query;

// One result line as the dialog keeps it.
struct LabLine
{
    QString visit, detail, line; // jiuzhenid, mxxh, jylsh
    QString code, name, result, flag;
};

class LabResultStore
{
public:
    LabResultStore(Query &query, int dbKind)
        : query(query)
        , dbKind(dbKind)
    {}

    // Writes the lines, each updated when a row has its visit, detail and line number (a
    // blank line number included) and inserted otherwise, and deletes the rows of the removed
    // lines that are not uploaded; all of it in one transaction, or nothing. Two lines of the
    // same visit, detail and line number are refused before anything is written: one row
    // would take both. 0 or -1.
    int save(const QList<LabLine> &lines, const QList<LabLine> &removed);
    // Writes a reference limit of a laboratory item (upper: cksx, else ckxx) at once.
    int setLimit(const QString &itemCode, bool upper, const QString &value);

    // The statements in the form of the database kind.
    enum Statement { FindLine, InsertLine, UpdateLine, DeleteLine, UpperLimit, LowerLimit };
    static QString statement(Statement which, int dbKind);

private:
    bool writeLine(const LabLine &line);
    Query &query;
    int dbKind;
};

} // namespace htsys::db
