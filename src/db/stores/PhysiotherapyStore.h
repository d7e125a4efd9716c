// The physiotherapy register of the host: the settled prescription lines of physiotherapy
// items (out_recipe, out_recipedetail, the item list YB_KA03_TMP, the patients of tr_member)
// and the daily attendance register yb_ka03_qd (binglihao the case number, rq the day as
// "yyyy-mm-dd", qdsj the sign-in, qtsj the sign-out; one row per patient and day). The day
// and the time are the database's. Every call returns 0 or -1 (shown by Idb).
#pragma once

#include <QDate>
#include <QString>

namespace htsys::db {
class Query;
}

namespace htsys::stores {

// The settled prescription lines of physiotherapy items prescribed within the days, of the
// patients whose name holds nameContains, by prescription time and case number.
int openPhysiotherapyLines(db::Query &query, const QDate &from, const QDate &to,
                           const QString &nameContains);

// How the register's rows are chosen by case number.
enum class CaseMatch {
    Prefix, // the case numbers that begin with the text (an empty text: every patient)
    Exact,  // that case number only
};
// The register's rows from a day up to today.
int openRegister(db::Query &query, const QString &caseNo, CaseMatch match, const QDate &from);
// Today's row of a patient, with ds the whole minutes from the sign-in to now.
int openTodaysAttendance(db::Query &query, const QString &caseNo);
// Signs a patient in for today; a patient signed in today already keeps that row.
int signIn(db::Query &query, const QString &caseNo, const QString &idNumber, const QString &name);
// Signs a patient out of today's row; a row signed out already keeps its time.
int signOut(db::Query &query, const QString &caseNo);

} // namespace htsys::stores
