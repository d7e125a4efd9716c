// The sign-ins and sign-outs at the face device (yb_face) and the host procedure proc_yb_face
// (the running number of a staff sign-in; the day's check before a sign-out). Statements per
// database kind with bound values, through Idb on the caller's query; 0 or -1 (the database
// error shown by Idb, a row not written said so).
#pragma once

#include <QDate>
#include <QString>

namespace htsys::db {

class Query;
enum class Dialect;

class FaceStore
{
public:
    explicit FaceStore(Query &query)
        : query(query)
    {}

    // The running number of a new staff sign-in of the unit (the procedure's column "id").
    int staffNumber(int unitId, int &number);
    // The day's record of a person before a sign-out: the procedure's status (first column)
    // and its two texts. check: 0 staff, 2 insured person.
    int checkBeforeSignOut(int unitId, const QString &identity, int check, int &status,
                           QString &text);
    // A sign-in row (zt 1, today, now). -1 with a message when no row was written.
    int signIn(int kind, const QString &identity, const QString &hospitalId, const QString &faceSeq,
               int number, int unitId);
    // Completes today's open sign-in of the person (zt 2, qtsj now, faceseq2). updated: the rows
    // changed; 0 is said in a message and gives -1.
    int signOut(int kind, const QString &identity, const QString &faceSeq, int unitId);
    // The latest rows of a kind signed in between the days, at most count of them.
    int openList(int kind, int count, const QDate &from, const QDate &to);

    // The statements by database kind, with their ":name" placeholders.
    static QString procedureCall(Dialect dialect, const QString &arguments);
    static QString signInStatement(Dialect dialect);
    static QString signOutStatement(Dialect dialect);
    static QString listStatement(Dialect dialect, int kind, int count);

private:
    Query &query;
};

} // namespace htsys::db
