// The outpatient medical records the platform receives: the unit's settled visits with
// the state of their upload (yb_dzbl_sc, one row per visit: mdtrt_sn, empid, status 1
// uploaded, scdate), the record of a visit in the host view insertfixmedinsmedrcdinfo,
// and the parts of an outpatient treatment record (visit, case records, prescription lines).
#pragma once

#include "Query.h"

#include <QDate>
#include <QString>

namespace htsys::stores {

// Every open returns 0 when open, -1 when the statement failed (shown).

// The unit's settled visits of the days (the visit settled, its first prescription
// settled) with patient, record, doctor, department, diagnosis (note of the first
// prescription) and upload state: scdate, status ("未传", "已传") and the uploader's pname.
// withMa adds the record's column ma.
int openMedicalRecordVisits(db::Query &query, const QDate &from, const QDate &to, int unitId,
                            bool withMa);
// The visit's row of the host view insertfixmedinsmedrcdinfo.
int openMedicalRecordView(db::Query &query, const QString &mdtrtSn);
// Records an accepted upload of the visit by the operator (person id): its one row of
// yb_dzbl_sc is made, or updated when there is one. 0 or -1 (shown).
int markMedicalRecordUploaded(db::Query &query, const QString &mdtrtSn, int empid);
// The visit as the treatment record's "rgstinfo": mdtrt_sn, mdtrt_id and psn_no (null),
// begntime (the visit's time, "yyyy-MM-dd HH:mm:ss") and vali_flag 1.
int openTreatmentVisit(db::Query &query, const QString &visitId);
// The visit's case records (out_patientinfo), every column.
int openVisitCaseRecords(db::Query &query, const QString &visitId);
// The visit's prescription lines: rx_detl_name and vali_flag '1'.
int openVisitPrescriptionLines(db::Query &query, const QString &visitId);

} // namespace htsys::stores
