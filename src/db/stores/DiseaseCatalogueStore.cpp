/*
 * Builds and runs the bound statements for the catalogue ka06_new and the organisation's list
 * ka06_bd_new. Each function takes the caller's query and returns the status from Idb's Open or
 * Exec, or from execByKey. The anonymous helpers build the key bindings and turn catalogue cells
 * into the text or NULL that a bulk insert takes; addOwnDiseases uses them to copy the chosen
 * catalogue rows in a single statement. Work that touches two statements, such as a reset followed
 * by a join or a delete followed by an insert, runs inside InTransaction. Where quoting differs,
 * the form is chosen from currentDialect() at each call.
 */
#include "stores/DiseaseCatalogueStore.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "Idb.h"
#include "TextRoutines.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QDateTime>
#include <QMetaType>

namespace htsys::stores {

namespace {

// The width diseaseImportValues pads a line to. A line of 10 tab-separated fields gets 8 empty
// ones, and each of those becomes NULL. Lines with more than 18 fields keep all of them.
const int CatalogueColumns = 18;

// Every literal goes through fromUtf8 because many of them hold Chinese column names.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

db::Bindings codeKey(const QString &code)
{
    return {{s(":code"), boundText(code)}};
}

// The pair that singles out one organisation's disease: the code bound as text, plus the
// organisation as an integer.
db::Bindings codeAndOrg(const QString &code, int orgid)
{
    return codeKey(code) + db::Bindings{{s(":orgid"), orgid}};
}

// A column name taken from the catalogue as read: plain text without backticks or quotes.
bool plainColumnName(const QString &name)
{
    // Rejects blank names, names over 64 characters, and any name holding a quote, backtick,
    // bracket or whitespace. The name is written into the statement text, not bound. For example,
    // a name with a space fails.
    if (name.trimmed().isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('`') || c == QLatin1Char('\'') || c == QLatin1Char('"')
            || c == QLatin1Char('[') || c == QLatin1Char(']') || c.isSpace())
            return false;
    return true;
}

bool isDateType(int type)
{
    return type == QMetaType::QDate || type == QMetaType::QDateTime || type == QMetaType::QTime;
}

// A catalogue value as the organisation's row takes it: dates as "yyyy-MM-dd HH:mm:ss"
// (NULL when empty), other columns as their text.
void addValue(db::BulkRows &rows, const QVariant &value, int type)
{
    // A date-typed column, or a cell that itself holds a date or date-time, takes the fixed text
    // form. An empty or invalid date becomes NULL, not a zero date.
    if (isDateType(type) || value.typeId() == QMetaType::QDateTime
        || value.typeId() == QMetaType::QDate) {
        const QDateTime moment = value.toDateTime();
        if (value.isNull() || !moment.isValid())
            rows.addNull();
        else
            rows.addText(moment.toString(s("yyyy-MM-dd HH:mm:ss")));
        return;
    }
    if (value.isNull()) {
        // Texts take an empty text; numbers have none.
        if (type == QMetaType::QString || type == QMetaType::UnknownType)
            rows.addText(QString());
        else
            rows.addNull();
        return;
    }
    // Anything else goes as its toString text; for example, the integer 3 becomes "3".
    rows.addText(value.toString());
}

} // namespace

int openDiseaseCatalogue(db::Query &query, int kind)
{
    Idb &db = Idb::instance();
    // Zero or a negative kind reads the whole catalogue. A positive kind is bound as its text, so
    // kind 2 filters on '2'.
    if (kind <= 0)
        return db.Open(query, s("select * from ka06_new"));
    return db.Open(query, s("select * from ka06_new where `病种标识码`=:kind"),
                   {{s(":kind"), QString::number(kind)}});
}

int openDiseaseCatalogueQuietly(db::Query &query)
{
    // Goes through OpenQueryReconnect instead of Idb, and always reads every kind.
    return OpenQueryReconnect(query, s("select * from ka06_new"));
}

int openOwnDiseases(db::Query &query, int orgid)
{
    // Only a negative orgid lists every organisation; orgid 0 still filters on 0.
    if (orgid < 0)
        return Idb::instance().Open(query, s("select * from ka06_bd_new"));
    return Idb::instance().Open(query, s("select * from ka06_bd_new where `orgid`=:orgid"),
                                {{s(":orgid"), orgid}});
}

int openOwnDisease(db::Query &query, const QString &code, int orgid)
{
    return Idb::instance().Open(
        query, s("select * from ka06_bd_new where `疾病编码`=:code and `orgid`=:orgid"),
        codeAndOrg(code, orgid));
}

int addOwnDiseases(db::Query &statement, const db::Query &catalogue, const QVector<int> &rows,
                   int orgid, bool revalidate)
{
    // No rows to add, or a catalogue with no columns, returns success without running any
    // statement.
    if (rows.isEmpty() || catalogue.fieldCount() == 0)
        return 0;
    QStringList columns, marks;
    // The column list comes from the catalogue query itself, so the insert follows whatever
    // columns ka06_new has, in its order. Each name is checked before it is quoted into the text,
    // and the first bad name stops everything with -1.
    for (const QString &name : catalogue.fieldNames()) {
        if (!plainColumnName(name)) {
            ShowApiMessageBox(s("疾病目录的列名无法使用：") + name, s("错误"), MB_ICONERROR);
            return -1;
        }
        columns << db::quoteIdentifier(name);
        marks << s("?");
    }
    // For catalogue columns A and B this gives: insert into
    // ka06_bd_new(A,B,orgid,editdate)values(?,?,?,now()) on duplicate key update editdate=...,
    // with the valid flag added only when revalidate is set.
    const QString sql = s("insert into ka06_bd_new(") + columns.join(QLatin1Char(','))
                        + s(",`orgid`,`editdate`)values(") + marks.join(QLatin1Char(','))
                        + s(",?,now()) on duplicate key update `editdate`=values(`editdate`)")
                        + (revalidate ? s(",`有效标志`=values(`有效标志`)") : QString());
    // Each bulk row holds the catalogue's fields plus orgid; editdate comes from now() and takes
    // no value. Values are appended row by row in the same order as the placeholders.
    db::BulkRows values(catalogue.fieldCount() + 1);
    for (const int row : rows) {
        for (int c = 0; c < catalogue.fieldCount(); ++c)
            addValue(values, catalogue.valueAt(row, c), catalogue.fieldTypeId(c));
        values.addText(QString::number(orgid));
    }
    // The statement is closed and moved to the main connection before the bulk run, whichever
    // connection the catalogue query reads from.
    statement.close();
    statement.setConnection(dbSession().MainConnection);
    if (statement.execBulk(sql, values))
        return 0;
    ShowApiMessageBox(statementErrorPrefix() + statement.lastError().text, s("错误"), MB_ICONERROR);
    return -1;
}

int invalidateOwnDisease(db::Query &query, const QString &code, int orgid)
{
    // execByKey takes the code as the identifying binding and orgid as a further one.
    return execByKey(query,
                     s("update ka06_bd_new set `有效标志`='0' where `orgid`=:orgid "
                       "and `疾病编码`=:code"),
                     codeKey(code), {{s(":orgid"), orgid}});
}

int invalidateOwnDiseases(db::Query &query, int orgid)
{
    return Idb::instance().Exec(query,
                                s("update ka06_bd_new set `有效标志`='0' where `orgid`=:orgid"),
                                {{s(":orgid"), orgid}});
}

int removeDiseasesNotInCatalogue(db::Query &query)
{
    // The dialect is read at each call: SQL Server takes bracketed names, and the other hosts take
    // backticks.
    const bool sqlServer = currentDialect() == db::Dialect::SqlServer;
    return Idb::instance().Exec(query, sqlServer ? s("delete from ka06_bd_new where [疾病编码] "
                                                     "not in(select [疾病编码] from ka06_new)")
                                                 : s("delete from ka06_bd_new where `疾病编码` "
                                                     "not in(select `疾病编码` from ka06_new)"));
}

int takeKindsFromProvincialList(db::Query &query)
{
    const bool sqlServer = currentDialect() == db::Dialect::SqlServer;
    // Every kind is reset to '0' first, so a code missing from yb_ka06 ends at 0. The join then
    // copies the kind of each matching code. The && stops at the first failed step and hands false
    // to InTransaction.
    const QString reset = sqlServer ? s("update ka06_bd_new set [病种标识码]='0'")
                                    : s("update ka06_bd_new set `病种标识码`='0'");
    const QString take
        = sqlServer ? s("update b set b.[病种标识码]=a.[病种标识码] from yb_ka06 a inner join "
                        "ka06_bd_new b on a.[疾病编码]=b.[疾病编码]")
                    : s("update yb_ka06 a,ka06_bd_new b set b.`病种标识码`=a.`病种标识码` where "
                        "a.`疾病编码`=b.`疾病编码`");
    Idb &db = Idb::instance();
    return db.InTransaction(
        query, [&] { return db.Exec(query, reset) == 0 && db.Exec(query, take) == 0; });
}

int setCataloguePinyin(db::Query &query, const QString &code, const QString &pinyin)
{
    return execByKey(query, s("update ka06_new set `拼音码`=:pinyin where `疾病编码`=:code"),
                     codeKey(code), {{s(":pinyin"), boundText(pinyin)}});
}

int setOwnWubi(db::Query &query, const QString &code, int orgid, const QString &wubi)
{
    return execByKey(query,
                     s("update ka06_bd_new set `五笔码`=:wubi where `疾病编码`=:code "
                       "and `orgid`=:orgid"),
                     codeKey(code), {{s(":orgid"), orgid}, {s(":wubi"), boundText(wubi)}});
}

int wubiCodeOf(db::Query &query, const QString &text, QString *code)
{
    // The output is cleared first, so any failure or empty result leaves the caller with an empty
    // code.
    code->clear();
    const QString sql = currentDialect() == db::Dialect::SqlServer
                            ? s("EXECUTE GetSpellCode :text,2")
                            : s("call GetSpellCode(:text,2)");
    if (Idb::instance().Open(query, sql, {{s(":text"), boundText(text)}}) != 0)
        return -1;
    // Only the first field of the first row is taken. An empty or closed result leaves the code
    // empty and still returns 0.
    if (query.isOpen() && !query.isEmpty() && query.fieldCount() > 0)
        *code = query.field(0).asString();
    query.close();
    return 0;
}

QVector<QVariant> diseaseImportValues(const QString &line)
{
    QString text = line;
    // Quotes and backticks are dropped anywhere in the line, including inside values.
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('`'));
    QStringList fields = SplitString(text, s("\t"));
    while (fields.size() < CatalogueColumns)
        fields << QString();
    QVector<QVariant> values;
    // For example, "A01\t  \tname" gives A01, NULL and name, followed by 15 NULLs.
    for (const QString &f : std::as_const(fields))
        values << (f.trimmed().isEmpty() ? QVariant() : QVariant(f));
    return values;
}

int importCatalogueLine(db::Query &query, const QVector<QVariant> &values)
{
    QStringList marks;
    db::Bindings bound;
    // Each value gets its own name (:f0, :f1 and so on) in order, and the insert has no column
    // list, so the values fill ka06_new's columns by position.
    for (int i = 0; i < values.size(); ++i) {
        const QString name = s(":f") + QString::number(i);
        marks << name;
        bound.append({name, values.at(i)});
    }
    const QString insert
        = s("insert into ka06_new values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString remove = currentDialect() == db::Dialect::SqlServer
                               ? s("delete from ka06_new where [疾病编码]=:code")
                               : s("delete from ka06_new where `疾病编码`=:code");
    Idb &db = Idb::instance();
    // The old row goes only when the new one is stored.
    return db.InTransaction(query, [&] {
        // The first value is the code. The delete runs before the insert, so an existing row with
        // that code is gone before the new one goes in.
        return execByKey(query, remove, {{s(":code"), values.value(0)}}) == 0
               && db.Exec(query, insert, bound) == 0;
    });
}

} // namespace htsys::stores
