// The disease catalogue screen's statements: the catalogue ka06_new (in the local SQLite
// store or the host database, whichever the caller's query is bound to), the organisation's
// own diseases ka06_bd_new, and the import of catalogue lines. Every value is bound.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace htsys::db {
class Query;
}

namespace htsys::stores {

// The catalogue on the query's own connection: every kind (0) or the rows of kind 1 to 3
// (western, traditional Chinese diagnosis, traditional Chinese syndrome). 0 or -1 (shown).
int openDiseaseCatalogue(db::Query &query, int kind = 0);
// The catalogue without a box on failure (the local store may not hold it). 0 or -1.
int openDiseaseCatalogueQuietly(db::Query &query);
// The organisation's diseases; every organisation's when orgid is negative.
int openOwnDiseases(db::Query &query, int orgid);
// One of the organisation's diseases.
int openOwnDisease(db::Query &query, const QString &code, int orgid);

// Adds catalogue rows (query rows of the catalogue, its columns in its order) to the
// organisation's diseases in one statement. A disease the organisation has gets a new edit
// time; with revalidate it also takes the catalogue's valid flag. 0 or -1 (shown).
int addOwnDiseases(db::Query &statement, const db::Query &catalogue, const QVector<int> &rows,
                   int orgid, bool revalidate);
// Marks one disease, or all, of the organisation invalid; rows are kept.
int invalidateOwnDisease(db::Query &query, const QString &code, int orgid);
int invalidateOwnDiseases(db::Query &query, int orgid);
// Deletes, for every organisation, the diseases the catalogue no longer has.
int removeDiseasesNotInCatalogue(db::Query &query);
// Takes the kinds of the diseases from the provincial list yb_ka06 (unknown codes: 0), in
// one transaction.
int takeKindsFromProvincialList(db::Query &query);

// The pinyin initials of a catalogue disease (on the query's own connection), and the wubi
// code of one of the organisation's diseases.
int setCataloguePinyin(db::Query &query, const QString &code, const QString &pinyin);
int setOwnWubi(db::Query &query, const QString &code, int orgid, const QString &wubi);
// The wubi code of a text from the host's procedure GetSpellCode; empty when it has none.
int wubiCodeOf(db::Query &query, const QString &text, QString *code);

// The values of one catalogue line of the import: quotes and backticks removed, split at
// tabs, padded to 18 fields; a field of blanks is NULL (an invalid value), any other kept
// as it is.
QVector<QVariant> diseaseImportValues(const QString &line);
// Replaces the catalogue row of the line's code by the line's values, in one transaction.
int importCatalogueLine(db::Query &query, const QVector<QVariant> &values);

} // namespace htsys::stores
