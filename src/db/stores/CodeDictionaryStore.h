// The code dictionary kept in the host tables yb_dmzdhz (the categories: dmlb the category,
// dmmc its name) and yb_dmzd_new (the codes of each category: dmsb the code, dmmc its name,
// memo a remark, editdate the last save, state 1 in use). The platform's dictionary download
// fills the codes; the code dictionary screen keeps both.
#pragma once

#include "Query.h"

#include <QList>
#include <QString>

namespace htsys::stores {

// Opens the codes in use of one kind, by code. 0 when open, -1 when the statement failed
// (shown).
int openCodes(db::Query &query, const QString &kind);

// The categories (dmlb, dmmc), by code.
int openCategories(db::Query &query);
// The columns of yb_dmzd_new in the table's order, without rows.
int openCodeColumns(db::Query &query);
// Every code of a category, in the table's columns.
int openCategoryCodes(db::Query &query, const QString &category);
// Whether a category exists (exists is set only when the statement ran).
int findCategory(db::Query &query, const QString &category, bool &exists);
int addCategory(db::Query &query, const QString &category, const QString &name);
int renameCategory(db::Query &query, const QString &category, const QString &name);
// Deletes a category and all its codes in one transaction: both go, or neither.
int deleteCategory(db::Query &query, const QString &category);

struct CodeRow
{
    QString category, code, name, memo;
    int state = 0;
};
// Inserts the codes or updates their name, remark and state (editdate now), all in one
// transaction. Codes not listed stay as they are.
int saveCodes(db::Query &query, const QList<CodeRow> &rows);

// The rows of an export: the categories (every column) or the codes (dmlb, dmsb, dmmc, memo,
// state) whose category begins with prefix.
int openCategoryExport(db::Query &query, const QString &prefix);
int openCodeExport(db::Query &query, const QString &prefix);
// One line of an import: the category added or renamed; the code added or its name, remark
// and state replaced.
int importCategory(db::Query &query, const QString &category, const QString &name);
int importCode(db::Query &query, const CodeRow &row);
// After a code import: every category of codes edited after the fixed day that has no
// category row gets one, named after its codes' remark.
int addCategoriesOfImportedCodes(db::Query &query);

} // namespace htsys::stores
