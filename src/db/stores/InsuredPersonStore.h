// The host tables of the insured person as the person query 1101 leaves them: the
// person (yb_prn_baseinfo, one row per psn_no), the enrolments (yb_insuinfo) and the
// identities (yb_idetinfo), each replaced as a whole for the person.
#pragma once

#include "Query.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace htsys::stores {

// Columns that the platform may send as "null" are QVariants: a null QVariant stores
// SQL null. Amounts are decimal texts ("12.50"), never binary floating point.
struct EnrolmentRow
{
    QString psn_no, balc, insutype, psn_type;
    QVariant psn_insu_stas, psn_insu_date, paus_insu_date;
    QString cvlserv_flag, insuplc_admdvs;
    QVariant emp_name;
};

struct IdentityRow
{
    QString psn_no, psn_idet_type;
    QVariant psn_type_lv, memo;
    QString begntime;
    QVariant endtime;
};

struct PersonRow
{
    QString psn_no, emp_name, certno, psn_name, gend, naty, brdy, insuplc_admdvs;
    QString bnzhye, lnzhye;
    QString psn_type_lv, psn_cert_type, card_sn, ybkh, psn_type, cardtype, vircardno;
    int age = 0;
    QString balc, insutype, psn_insu_stas, cvlserv_flag, psn_idet_type, memo;
};

// Deletes the person's rows of a table and inserts the new ones (each insert with its own
// bound values) in one transaction: a failed statement is shown, undoes the delete and the
// inserts before it, and stops the rest. False on a failure.
bool replacePersonRows(db::Query &query, const QString &table, const QString &psnNo,
                       const QString &insert, const QList<db::Bindings> &rows);
// The person's stored enrolments replaced by the rows, as replacePersonRows.
bool replaceEnrolments(db::Query &query, const QString &psnNo, const QList<EnrolmentRow> &rows);
// The same for the identities.
bool replaceIdentities(db::Query &query, const QString &psnNo, const QList<IdentityRow> &rows);
// Inserts the person, or refreshes a stored one: a person read again keeps the certno,
// psn_name, gend, naty, brdy and memo stored first.
bool upsertPerson(db::Query &query, const PersonRow &row);

// Opens the stored row of a person (every column). 0 when open (empty without a row), -1
// when the statement failed (shown).
int openPerson(db::Query &query, const QString &psnNo);
// Opens the person's enrolments with the insurance type's name (dmmc) from the code
// dictionary; enrolments of a type the dictionary lacks are left out.
int openEnrolmentsWithTypeNames(db::Query &query, const QString &psnNo);

} // namespace htsys::stores
