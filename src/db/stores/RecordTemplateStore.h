// The record templates of the record editor: Dict_BingLi_Mu (MUID, MUNAME, PYCODE, pid the
// owner, 0 for every operator, createdate) and DICT_BingLi_Mu_List (one row of content per
// MUID), made by the store when missing. Written for the database kind; values bound; each
// returns 0 or -1 (shown by Idb).
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::db {

class Query;

// A template's content, by column of DICT_BingLi_Mu_List.
struct RecordTemplateContent
{
    QString GMS, JWS, JBMS, XBS, BA, YZ, TW, XL, HX, SZY, SSY, JBBM;
};

class RecordTemplateStore
{
public:
    RecordTemplateStore(Query &query, int dbKind)
        : query(query)
        , dbKind(dbKind)
    {}

    // The tables' definitions for the database kind.
    static QStringList tableDefinitions(int dbKind);
    // Makes the tables that are missing.
    int ensureTables();
    // Whether a template has the name: -1 when the statement failed, else 0 or 1.
    int nameExists(const QString &name);
    // Adds a template under the next number (the highest + 1, 1 for the first) with the
    // pinyin initials of its name, header and content together; saves on several
    // workstations draw their numbers one after the other, so no two take the same. 0 with
    // its number, or -1 (also when another save held the number for more than 10 seconds).
    int add(const QString &name, int ownerPid, const RecordTemplateContent &content, int &muid);
    // The templates an operator may use (public ones and their own), by number, into list.
    int openTemplates(Query &list, int personId);
    // The content of a template: every column of its DICT_BingLi_Mu_List row.
    int openContent(int muid);
    int rename(int muid, const QString &name);
    // Deletes a template's content and header together.
    int remove(int muid);

private:
    QString table(const char *name) const;

    Query &query;
    int dbKind;
};

} // namespace htsys::db
