// The organisation's chronic and special-disease filings with the platform (yb_mtbba, one
// row per filing, keyed by the platform's serial number trt_dcla_detl_sn) and the lists
// a filing is made from: the diseases of the catalogue and the licensed practitioners.
#pragma once

#include "Query.h"

#include <QDate>
#include <QString>

namespace htsys::stores {

struct FilingRow
{
    QString psn_no, insutype, opsp_dise_code, opsp_dise_name, tel, addr, insu_optins;
    QString ide_fixmedins_no, ide_fixmedins_name;
    QDate hosp_ide_date;
    QString diag_dr_codg, diag_dr_name;
    QDate begndate, enddate;
    QString file_no, trt_dcla_detl_sn;
};

// The opens return 0 when open, -1 when the statement failed (shown). The filings come
// with the table's sixteen columns in their order.

// Filings still in force (ending after now), the newest appraisal first.
int openFilingsInForce(db::Query &query);
// Every filing of a person, expired ones too.
int openFilingsOfPerson(db::Query &query, const QString &psnNo);
// The filing of a serial number.
int openFiling(db::Query &query, const QString &serial);
// Adds the filing unless a row already holds its serial number; *added tells which.
// 0 or -1 (shown).
int addFilingOnce(db::Query &query, const FilingRow &row, bool *added = nullptr);
// Removes the filing of a serial number. 0 or -1 (shown).
int deleteFiling(db::Query &query, const QString &serial);

// The valid chronic and special diseases of the catalogue in the given schema ("qtk."):
// opsp_dise_code, opsp_dise_name.
int openChronicDiseases(db::Query &query, const QString &catalogueSchema);
// The organisation's licensed practitioners in service: school (practice certificate
// number), pname.
int openLicensedPractitioners(db::Query &query, int orgid);

} // namespace htsys::stores
