/*
 * Reads the record editor's data into one shared query and writes a save in one transaction. save
 * runs writeMember, writeRecord and writeHealth in that order inside Idb's transaction. The record
 * and health writes each ask exists whether a row is already there, then update it or insert a new
 * one. Every open method leaves its rows in the query given at construction, so each call replaces
 * what the previous one left there.
 */
#include "stores/OutpatientRecordStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QDateTime>
#include <QStringList>

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Binds the visit id as text to :visit, the name every visit-keyed statement below uses; byPatient
// does the same for the card number and :patient.
Bindings byVisit(const QString &visitId)
{
    return {{s(":visit"), stores::boundText(visitId)}};
}

Bindings byPatient(const QString &cardNo)
{
    return {{s(":patient"), stores::boundText(cardNo)}};
}

// A vital sign as typed, or NULL when blank.
QVariant vital(const QString &text)
{
    // Whitespace-only input counts as blank, so "  " is written as NULL; any other text is bound
    // as typed, surrounding spaces included.
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

int OutpatientRecordStore::openMaritalStatuses()
{
    return Idb::instance().Open(
        query, s("select dmsb,dmmc from yb_dmzd_new where dmlb='mrg_stas' order by dmsb"));
}

int OutpatientRecordStore::openUnitPersons(int unitId)
{
    return Idb::instance().Open(
        query, s("select pid,pname,is_Licensed from tr_person where state=1 and uid=:uid"),
        {{s(":uid"), unitId}});
}

int OutpatientRecordStore::openMember(const QString &cardNo)
{
    return Idb::instance().Open(query, s("select * from tr_member where cardno=:patient"),
                                byPatient(cardNo));
}

int OutpatientRecordStore::openHealth(const QString &cardNo)
{
    return Idb::instance().Open(query, s("select * from tr_health where cardno=:patient"),
                                byPatient(cardNo));
}

int OutpatientRecordStore::openVisit(const QString &visitId)
{
    return Idb::instance().Open(
        query,
        s("select a.*,b.uname,coalesce(c.FZ,0) fz,c.YiShengBM,c.binglihao blh,d.uname jzks "
          "from out_clinicinfo c left join out_patientinfo a on a.jiuzhenid=c.jiuzhenid "
          "left join tr_member b on b.cardno=a.binglihao "
          "left join tr_department d on d.uid=c.keshibm where c.jiuzhenid=:visit"),
        byVisit(visitId));
}

int OutpatientRecordStore::openPrescriptions(const QString &visitId)
{
    return Idb::instance().Open(
        query, s("select JBMS,Note from out_recipe where JiuZhenid=:visit order by chufanglh"),
        byVisit(visitId));
}

// The day is the half-open span from its midnight to the next one, so a visit at 23:59:59 counts
// and one at the next midnight does not. Rows with no temperature become 0 through coalesce and
// are left out, like those at or below 30.
int OutpatientRecordStore::openVitalSignsOfDay(const QString &cardNo, const QDate &day)
{
    return Idb::instance().Open(
        query,
        s("select TW,MB,HX,SSY,SZY from out_patientinfo where JiuZhenRQ>=:day and "
          "JiuZhenRQ<:next and BingLiHao=:patient and coalesce(TW,0)>30"),
        {{s(":day"), day.startOfDay()},
         {s(":next"), day.addDays(1).startOfDay()},
         {s(":patient"), stores::boundText(cardNo)}});
}

int OutpatientRecordStore::openSettlementDiagnoses(const QString &visitId)
{
    return Idb::instance().Open(
        query, s("select diag_code,diag_name from yb_diag where jzid=:visit order by id"),
        byVisit(visitId));
}

// Binds key to :key; a failed open gives nullopt, so callers can tell "no row" from "could not
// ask". The query is closed before returning because the caller's next statement runs on the same
// query.
std::optional<bool> OutpatientRecordStore::exists(const QString &sql, const QString &key)
{
    if (Idb::instance().Open(query, sql, {{s(":key"), stores::boundText(key)}}) != 0)
        return std::nullopt;
    const bool found = !query.isEmpty();
    query.close();
    return found;
}

bool OutpatientRecordStore::writeMember(const QString &cardNo, const MemberChanges &m)
{
    // LXRXM is always written, even when empty; the lambda adds each engaged optional as
    // column=:column. With only phoneKind and mobile set, the text is "update tr_member set
    // LXRXM=:LXRXM,LXDHLBDM=:LXDHLBDM,mobile=:mobile where cardno=:patient".
    QStringList sets{s("LXRXM=:LXRXM")};
    Bindings values{{s(":LXRXM"), stores::boundText(m.contactName)}};
    const auto changed = [&](const char *column, const std::optional<QString> &value) {
        if (!value)
            return;
        const QString name = s(column);
        sets << name + s("=:") + name;
        values.append({s(":") + name, stores::boundText(*value)});
    };
    changed("LXDHLBDM", m.phoneKind);
    changed("HYZK", m.maritalStatus);
    changed("mobile", m.mobile);
    changed("address", m.address);
    return stores::execByKey(query,
                             s("update tr_member set ") + sets.join(QLatin1Char(','))
                                 + s(" where cardno=:patient"),
                             {{s(":patient"), stores::boundText(cardNo)}}, values)
           == 0;
}

bool OutpatientRecordStore::writeRecord(const OutpatientRecordSave &save, bool withPulse)
{
    Idb &db = Idb::instance();
    const OutpatientRecord &r = save.record;
    const Bindings visit{{s(":visit"), stores::boundText(save.visitId)}};
    // A visitKind of -1 leaves FZ as it is; 0 or 1 is written before the record, and a failure
    // ends the write here.
    if (save.visitKind >= 0
        && stores::execByKey(query, s("update out_clinicinfo set FZ=:fz where jiuzhenid=:visit"),
                             visit, {{s(":fz"), save.visitKind}})
               != 0)
        return false;
    // Whether the visit already has a record decides between update and insert below; nullopt
    // means the check itself failed.
    const std::optional<bool> stored
        = exists(s("select jiuzhenid from out_patientinfo where jiuzhenid=:key"), save.visitId);
    if (!stored)
        return false;
    Bindings values{{s(":jbms"), stores::boundText(r.complaint)},
                    {s(":xbs"), stores::boundText(r.presentIllness)},
                    {s(":tw"), vital(r.temperature)},
                    {s(":mb"), vital(r.heartRate)},
                    {s(":hx"), vital(r.respiration)},
                    {s(":ssy"), vital(r.systolic)},
                    {s(":szy"), vital(r.diastolic)},
                    {s(":tgjc"), stores::boundText(r.examination)},
                    {s(":yz"), stores::boundText(r.advice)},
                    {s(":ysxm"), stores::boundText(r.doctorName)},
                    {s(":jbbm"), stores::boundText(r.diagnoses)},
                    {s(":cz"), stores::boundText(r.treatment)},
                    {s(":gms"), stores::boundText(r.allergies)},
                    {s(":jws"), stores::boundText(r.pastHistory)}};
    // MA is bound only under the same test that adds it to the statement text below, so text and
    // bindings stay matched.
    if (withPulse)
        values.append({s(":ma"), stores::boundText(r.pulseNotes)});
    if (*stored) {
        return stores::execByKey(query,
                                 s("update out_patientinfo set GMS=:gms,JWS=:jws,JBMS=:jbms,TW=:tw,"
                                   "MB=:mb,HX=:hx,SSY=:ssy,SZY=:szy,TGJC=:tgjc,XBS=:xbs,YSXM=:ysxm,"
                                   "YZ=:yz,CZ=:cz,")
                                     + (withPulse ? s("MA=:ma,") : QString())
                                     + s("JBBM=:jbbm where jiuzhenid=:visit"),
                                 visit, values)
               == 0;
    }
    // From here the record is new, so it also needs orgid, patient, day and uid, which an update
    // leaves as they are.
    values += visit;
    values.append({s(":orgid"), r.orgid});
    values.append({s(":patient"), stores::boundText(save.cardNo)});
    values.append({s(":day"), r.visitDay});
    // A blank or whitespace-only recordUid is replaced by the text 5; otherwise the trimmed value
    // is stored.
    values.append({s(":uid"), r.recordUid.trimmed().isEmpty() ? s("5") : r.recordUid.trimmed()});
    return db.Exec(query,
                   s("insert into out_patientinfo(orgid,binglihao,jiuzhenid,jbms,xbs,tw,mb,hx,"
                     "ssy,szy,tgjc,yz,jiuzhenrq,ysxm,uid,jbbm,cz,gms,jws")
                       + (withPulse ? s(",ma") : QString())
                       + s(") values(:orgid,:patient,:visit,:jbms,:xbs,:tw,:mb,:hx,:ssy,:szy,"
                           ":tgjc,:yz,:day,:ysxm,:uid,:jbbm,:cz,:gms,:jws")
                       + (withPulse ? s(",:ma") : QString()) + s(")"),
                   values)
           == 0;
}

bool OutpatientRecordStore::writeHealth(const QString &cardNo, const HealthRecord &h)
{
    const std::optional<bool> stored
        = exists(s("select cardno from tr_health where cardno=:key"), cardNo);
    if (!stored)
        return false;
    // A new file carries the member's id as binglihao, by which the health profile page finds
    // it; the card number stands in for a patient without a member row.
    QString memberKey = cardNo;
    if (!*stored) {
        // min(id) picks the lowest id when several members share the card. With no member row, the
        // aggregate still gives one row whose id is null, which keeps the card number as the key.
        if (Idb::instance().Open(query, s("select min(id) as id from tr_member where cardno=:key"),
                                 {{s(":key"), stores::boundText(cardNo)}})
            != 0)
            return false;
        if (!query.isEmpty() && !query.field(s("id")).isNull())
            memberKey = query.field(s("id")).asString();
        query.close();
    }
    const Bindings patient{{s(":patient"), stores::boundText(cardNo)}};
    const Bindings values{{s(":abo"), stores::boundText(h.abo)},
                          {s(":rh"), stores::boundText(h.rh)},
                          {s(":gms"), stores::boundText(h.allergies)},
                          {s(":jws"), stores::boundText(h.pastHistory)},
                          {s(":hys"), stores::boundText(h.marriageHistory)},
                          {s(":yjs"), stores::boundText(h.menstrualHistory)},
                          {s(":now"), QDateTime::currentDateTime()}};
    // An update sets only EDITDATE; the insert below fills both createdate and editdate from the
    // same :now value.
    if (*stored)
        return stores::execByKey(query,
                                 s("update tr_health set ABO=:abo,RH=:rh,GMS=:gms,JWS=:jws,"
                                   "HYS=:hys,YJS=:yjs,EDITDATE=:now where cardno=:patient"),
                                 patient, values)
               == 0;
    return Idb::instance().Exec(
               query,
               s("insert into tr_health(orgid,binglihao,cardno,abo,rh,gms,jws,hys,"
                 "yjs,createdate,editdate) values(:orgid,:member,:patient,:abo,"
                 ":rh,:gms,:jws,:hys,:yjs,:now,:now)"),
               values + patient
                   + Bindings{{s(":member"), stores::boundText(memberKey)}, {s(":orgid"), h.orgid}})
           == 0;
}

// A false from any step makes the lambda return at once, so later steps are not tried. An empty
// cardNo skips the master data and the health file, and an empty visitId skips the visit kind and
// the record; with both empty nothing is written and the lambda returns true.
int OutpatientRecordStore::save(const OutpatientRecordSave &save, bool withPulse)
{
    return Idb::instance().InTransaction(query, [&] {
        if (!save.cardNo.isEmpty() && !writeMember(save.cardNo, save.member))
            return false;
        if (!save.visitId.isEmpty() && !writeRecord(save, withPulse))
            return false;
        return save.cardNo.isEmpty() || writeHealth(save.cardNo, save.health);
    });
}

} // namespace htsys::db
