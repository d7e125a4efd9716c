// The outpatient record of a visit as the record editor reads and writes it: the visit
// (out_clinicinfo, keyed by jiuzhenid) with its record (out_patientinfo, by jiuzhenid),
// department (tr_department) and prescriptions (out_recipe), the patient's master data
// (tr_member) and health file (tr_health), both by the patient's card number (cardno), the
// settlement's diagnoses (yb_diag), the marital states of the code dictionary and the
// unit's doctors. Values bound; each statement returns 0 or -1 (shown by Idb).
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace htsys::db {

class Query;

// What a save writes of the patient's master data: the contact name always, the other
// fields only when they were changed (a field left empty is not written).
struct MemberChanges
{
    QString contactName; // LXRXM
    std::optional<QString> phoneKind, maritalStatus, mobile, address;
};

// The record of a visit (out_patientinfo) as the editor saves it.
struct OutpatientRecord
{
    QString complaint, presentIllness, examination, advice, treatment,
        pulseNotes; // JBMS XBS TGJC YZ CZ MA
    QString temperature, heartRate, respiration, systolic,
        diastolic;                  // TW MB HX SSY SZY; empty: NULL
    QString allergies, pastHistory; // GMS JWS
    QString doctorName;             // YSXM
    QString diagnoses;              // JBBM, the diagnosis list text
    QDate visitDay;                 // jiuzhenrq of a new record
    QString recordUid;              // uid of a new record
    int orgid = 0;
};

// The patient's health file (tr_health) as the editor saves it.
struct HealthRecord
{
    QString abo, rh, allergies, pastHistory, marriageHistory,
        menstrualHistory; // ABO RH GMS JWS HYS YJS
    int orgid = 0;
};

// Everything one save of the editor writes.
struct OutpatientRecordSave
{
    QString visitId;   // empty: only the patient's master data and health file
    QString cardNo;    // empty: no patient to write
    int visitKind = 0; // out_clinicinfo.FZ: 0 first visit, 1 return visit, -1 none chosen
    MemberChanges member;
    OutpatientRecord record;
    HealthRecord health;
};

class OutpatientRecordStore
{
public:
    explicit OutpatientRecordStore(Query &query)
        : query(query)
    {}

    // The marital states of the code dictionary (dmsb, dmmc), by code.
    int openMaritalStatuses();
    // The active persons of a unit (pid, pname, is_Licensed).
    int openUnitPersons(int unitId);
    // The patient by card number: every column of tr_member.
    int openMember(const QString &cardNo);
    // The patient's health file: every column of tr_health.
    int openHealth(const QString &cardNo);
    // The visit with its record: the record's columns (null without one), fz (0 when not
    // set), YiShengBM, blh (the visit's patient) and jzks (the department's name). No row
    // when the visit has no header.
    int openVisit(const QString &visitId);
    // The visit's prescriptions (JBMS, Note) by prescription number.
    int openPrescriptions(const QString &visitId);
    // The vital signs (TW, MB, HX, SSY, SZY) of the patient's records of the day whose
    // temperature is above 30.
    int openVitalSignsOfDay(const QString &cardNo, const QDate &day);
    // The settlement's diagnoses of the visit (diag_code, diag_name), in the order stored.
    int openSettlementDiagnoses(const QString &visitId);

    // Writes the master data, the visit's kind, the record (inserted or updated) and the
    // health file (inserted or updated) in one transaction: all of it or nothing. withPulse
    // writes the record's MA (a column not every host has). 0 or -1.
    int save(const OutpatientRecordSave &save, bool withPulse);

private:
    bool writeMember(const QString &cardNo, const MemberChanges &changes);
    bool writeRecord(const OutpatientRecordSave &save, bool withPulse);
    bool writeHealth(const QString &cardNo, const HealthRecord &health);
    // Whether a row answers the statement; nullopt when it failed.
    std::optional<bool> exists(const QString &sql, const QString &key);

    Query &query;
};

} // namespace htsys::db
