// The patient files of the host (tr_member, one row per patient: id the member id, cardno
// the card number, orgid the organisation) as the patient file editors read and write them:
// the load by card number or member id, the host's procedure memberupdate that saves a file
// by card number, the direct insert and update, the duplicate look-ups, the card classes
// (the host's procedure CardClassQRY and its table qv_cardclass) and the code lists of the
// file. Every call returns 0 or -1 (the failure shown by Idb).
#pragma once

#include "Query.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace htsys::stores {

// The columns of a patient file in the order the editors number them: a control's tag is
// its column's position. 0 cardno ... 40 adrflag, 41 ageunit, 42 id.
const QStringList &memberFileColumns();
// Positions of the columns the editors treat apart.
enum MemberColumn {
    MemberCardNo = 0,
    MemberAge = 13,
    MemberPurpose = 14,
    MemberPurpose2 = 15,
    MemberGoods = 16,
    MemberGoods2 = 17,
    MemberRegDate = 20,
    MemberCardClass = 21,
    MemberEndDate = 22,
    MemberState = 23,
    MemberLastDate = 36,
    MemberAgeUnit = 41,
    MemberId = 42,
};
// The number of values memberupdate takes (positions 0 to 36).
constexpr int MemberUpdateSlots = 37;

// The file of a card number, the columns of memberFileColumns() in their order (no
// organisation filter: card numbers are the host's).
int openMemberByCard(db::Query &query, const QString &cardNo);
// The file of a member id within the organisation.
int openMemberById(db::Query &query, int memberId, int orgid);

// Saves a file through the host's procedure with its 37 values; the query then holds its
// answer: column 0 the result (0 done), column 1 the message, cardno and, when the host's
// procedure gives it, id.
// SQL Server calls it with the host's procedure prefix ("exec" when there is none).
int callMemberUpdate(db::Query &query, const QStringList &values, const QString &procCallPrefix);
// The call as a database kind writes it, with the values bound to :s0 ... :s36.
QString memberUpdateStatement(db::Dialect dialect, const QString &procCallPrefix);

// Inserts a file: values holds one value per column of memberFileColumns() before id (an
// empty value is stored as null); the organisation's id goes to orgid. newId takes the member
// id the database gave.
int insertMember(db::Query &query, const QVector<QString> &values, int orgid, int &newId);
// Updates the file of a member id with the columns an editor shows, from values as for
// insertMember: every shown column but the card number (written too when withCardNo), an
// empty text as an empty text (an empty age as null: the age is a number).
int updateMember(db::Query &query, int memberId, const QVector<QString> &values,
                 bool withCardNo = false);

// The files of the organisation with an insured person's number or a certificate number
// (id, cardno, uname, members, certif_no), by member id.
int openMembersByInsuredNumber(db::Query &query, int orgid, const QString &number);
int openMembersByCertificate(db::Query &query, int orgid, const QString &number);

// The card classes of the host's procedure CardClassQRY: value, name.
int openCardClassProcedure(db::Query &query);
// The card classes of the organisation and of every organisation (orgid 0), by card_type.
int openCardClasses(db::Query &query, int orgid);
// The code lists of a patient file in one pass: the dictionary rows (dmlb, dmsb, dmmc) of
// marital status, nationality, ethnicity, certificate type, relation and occupation.
int openMemberCodeLists(db::Query &query);
// The nationalities whose name holds the text, as the pick-a-row dialog shows them (id the
// code, mc the name); 1 when the operator picked one (the query stays on it).
int pickNationality(db::Query &query, const QString &text);

} // namespace htsys::stores
