/*
 * Reads and edits the editor's phrase categories and phrases. Reads, and keyed updates or deletes,
 * go through Idb and execByKey; new rows go through host procedures whose one-row answer
 * callProcedure reads into a ProcedureAnswer. addCategory then finds the id of the row the
 * procedure made from the code in that answer. Every method shares the one query, so each opened
 * result replaces the one before.
 */
#include "stores/PhraseDictionaryStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

Bindings byCode(const QString &code)
{
    return {{s(":code"), stores::boundText(code)}};
}

} // namespace

// SQL Server gives "execute p args", the other dialects "call p(args)": ins_dict_BingLi with
// ":bz,..." becomes "call ins_dict_BingLi(:bz,...)".
QString PhraseDictionaryStore::procedureCall(const QString &procedure, const QString &arguments,
                                             int dbKind)
{
    if (dialectOfKind(dbKind) == Dialect::SqlServer)
        return s("execute ") + procedure + QLatin1Char(' ') + arguments;
    return s("call ") + procedure + QLatin1Char('(') + arguments + QLatin1Char(')');
}

int PhraseDictionaryStore::openCategories(int page, int scope)
{
    return Idb::instance().Open(query,
                                s("select id,CODE,NOTE,UPCODE,GRADE from dict_bingli where BZ=:bz "
                                  "and LB=:lb order by GRADE,CODE"),
                                {{s(":bz"), page}, {s(":lb"), scope}});
}

int PhraseDictionaryStore::openCategoryPhrases(const QString &categoryCode)
{
    return Idb::instance().Open(query, s("select * from dict_binglidetail where code=:code"),
                                byCode(categoryCode));
}

int PhraseDictionaryStore::openPagePhrases(int page, int scope)
{
    return Idb::instance().Open(query, s("select * from dict_binglidetail where bz=:bz and LB=:lb"),
                                {{s(":bz"), QString::number(page)}, {s(":lb"), scope}});
}

// A failed call returns -1 and leaves answer as it was. Otherwise answer is reset first, so an
// empty result leaves status -1. The first field is trimmed and read as a number (" 0 " gives 0,
// text gives -1); the second field, when present, is the text.
int PhraseDictionaryStore::callProcedure(const QString &procedure, const QString &arguments,
                                         const Bindings &values, ProcedureAnswer &answer)
{
    if (Idb::instance().Open(query, procedureCall(procedure, arguments, dbKind), values) != 0)
        return -1;
    answer = ProcedureAnswer();
    if (!query.isEmpty() && query.fieldCount() > 0) {
        bool number = false;
        const int status = query.field(0).asString().trimmed().toInt(&number);
        answer.status = number ? status : -1;
        answer.text = query.fieldCount() > 1 ? query.field(1).asString() : QString();
    }
    query.close();
    return 0;
}

int PhraseDictionaryStore::addCategory(int page, const QString &name, int scope,
                                       const QString &parentCode, int grade,
                                       ProcedureAnswer &answer)
{
    if (callProcedure(s("ins_dict_BingLi"), s(":bz,'',:note,:lb,:upcode,:grade"),
                      {{s(":bz"), page},
                       {s(":note"), stores::boundText(name)},
                       {s(":lb"), scope},
                       {s(":upcode"), stores::boundText(parentCode)},
                       {s(":grade"), grade}},
                      answer)
        != 0)
        return -1;
    // A refused call still returns 0; the error text is in answer and the caller must check
    // status.
    if (answer.status != 0)
        return 0;
    // The procedure answers with the code; the row it made is the newest of that code.
    if (Idb::instance().Open(query,
                             s("select max(id) from dict_bingli where BZ=:bz and LB=:lb and "
                               "CODE=:code"),
                             {{s(":bz"), page}, {s(":lb"), scope}, {s(":code"), answer.text}})
        != 0)
        return -1;
    // With no row the id stays an empty QVariant.
    if (!query.isEmpty())
        answer.id = query.value(0);
    query.close();
    return 0;
}

int PhraseDictionaryStore::renameCategory(const QVariant &id, const QString &name)
{
    return stores::execByKey(query, s("update dict_bingli set NOTE=:note where id=:id"),
                             {{s(":id"), id}}, {{s(":note"), stores::boundText(name)}});
}

int PhraseDictionaryStore::categoryHasPhrases(const QString &code)
{
    // Any matching row is enough; no count is taken.
    if (Idb::instance().Open(query, s("select code from dict_binglidetail where code=:code"),
                             byCode(code))
        != 0)
        return -1;
    const bool found = !query.isEmpty();
    query.close();
    return found ? 1 : 0;
}

int PhraseDictionaryStore::deleteCategory(const QVariant &id)
{
    return stores::execByKey(query, s("delete from dict_bingli where id=:id"), {{s(":id"), id}});
}

int PhraseDictionaryStore::addPhrase(int page, const QString &categoryCode, const QString &phrase,
                                     int scope, ProcedureAnswer &answer)
{
    return callProcedure(s("ins_dict_BingLiDetail"), s(":bz,:code,'',:note,:lb"),
                         {{s(":bz"), page},
                          {s(":code"), stores::boundText(categoryCode)},
                          {s(":note"), stores::boundText(phrase)},
                          {s(":lb"), scope}},
                         answer);
}

int PhraseDictionaryStore::updatePhrase(const QVariant &rowId, const QString &text)
{
    return stores::execByKey(query, s("update dict_binglidetail set note=:text where _id=:id"),
                             {{s(":id"), rowId}}, {{s(":text"), stores::boundText(text)}});
}

int PhraseDictionaryStore::deletePhrase(const QVariant &rowId)
{
    return stores::execByKey(query, s("delete from dict_binglidetail where _id=:id"),
                             {{s(":id"), rowId}});
}

} // namespace htsys::db
