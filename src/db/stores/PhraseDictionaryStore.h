// The phrase dictionaries of the record editor: categories (dict_bingli: CODE, NOTE, UPCODE,
// GRADE, BZ the editor's page, LB the scope 0 全院, 1 本科, 2 本人) and their phrases
// (dict_binglidetail: code the category's, note, bz, LB). New categories and phrases are made
// by the host's procedures ins_dict_BingLi and ins_dict_BingLiDetail, called in the form of
// the database kind; a row is renamed, edited or deleted by its own key (dict_bingli.id,
// dict_binglidetail._id), never by code and text, which other rows share (the health profile
// page's categories and phrases all have code 0, in every organisation). Values bound; each
// returns 0 or -1 (shown by Idb).
#pragma once

#include "Query.h"

#include <QString>
#include <QVariant>

namespace htsys::db {

// The one-row answer of the procedures: status 0 and the new code, or the error text; for a
// new category also its row (id).
struct ProcedureAnswer
{
    int status = -1;
    QString text;
    QVariant id;
};

class PhraseDictionaryStore
{
public:
    PhraseDictionaryStore(Query &query, int dbKind)
        : query(query)
        , dbKind(dbKind)
    {}

    // The categories of a page and scope (id, CODE, NOTE, UPCODE, GRADE) by grade, then code.
    int openCategories(int page, int scope);
    // The phrases of a category.
    int openCategoryPhrases(const QString &categoryCode);
    // Every phrase of a page and scope.
    int openPagePhrases(int page, int scope);

    // Makes a category through ins_dict_BingLi; 0 with the procedure's answer, -1 when the
    // call failed (shown).
    int addCategory(int page, const QString &name, int scope, const QString &parentCode, int grade,
                    ProcedureAnswer &answer);
    // Renames the one category row.
    int renameCategory(const QVariant &id, const QString &name);
    // Whether the category holds phrases; -1 when the statement failed, else 0 or 1.
    int categoryHasPhrases(const QString &code);
    // Deletes the one category row.
    int deleteCategory(const QVariant &id);

    // Makes a phrase through ins_dict_BingLiDetail; as addCategory.
    int addPhrase(int page, const QString &categoryCode, const QString &phrase, int scope,
                  ProcedureAnswer &answer);
    // Edits and deletes the one phrase row (its _id).
    int updatePhrase(const QVariant &rowId, const QString &text);
    int deletePhrase(const QVariant &rowId);

    // The call of a procedure with its bound arguments, in the form of the database kind.
    static QString procedureCall(const QString &procedure, const QString &arguments, int dbKind);

private:
    int callProcedure(const QString &procedure, const QString &arguments, const Bindings &values,
                      ProcedureAnswer &answer);

    Query &query;
    int dbKind;
};

} // namespace htsys::db
