/*
 * Writes the pages of the catalogue queries into their tables. upsert first reads the target
 * table's column types with an empty select, then picks how each value is written: as text, as a
 * number or as a date. It then writes the page in slices of RowsPerStatement rows. On MySQL each
 * slice is one prepared insert with its rows bound as arrays and an on duplicate key update
 * clause. On other dialects each slice is a multi-row text insert with the values quoted.
 * storeHilistMapRows and updateMergedCatalogue instead go row by row through stores::execByKey.
 * openTodaysMatches reads back the matches stored today.
 */
#include "stores/CataloguePageStore.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/CatalogueFileStore.h"
#include "stores/KeyedWrite.h"

#include <QLocale>

namespace htsys::db {

namespace {

// The database's current time, written into xzrq of every inserted row and of every row
// storeHilistMapRows updates.
QString nowFunction()
{
    return currentDialect() == Dialect::SqlServer ? QStringLiteral("getdate()")
                                                  : QStringLiteral("now()");
}

// The yb_ka02 columns in statement order. rows.columns looks the answer's members up under these
// lower-cased names, and a member the page lacks is written as ''.
const QStringList HilistColumns = {"hilist_code",   "begndate",       "insu_admdvs",
                                   "hilist_name",   "enddate",        "med_chrgitm_type",
                                   "chrgitm_lv",    "lmt_used_flag",  "list_type",
                                   "med_use_flag",  "matn_used_flag", "hilist_use_type",
                                   "lmt_cpnd_type", "wubi",           "pinyin",
                                   "memo",          "vali_flag",      "rid",
                                   "updt_time",     "crter_id",       "crter_name",
                                   "crte_time",     "crte_optins_no", "opter_id",
                                   "opter_name",    "opt_time",       "optins_no",
                                   "poolarea_no"};

const QStringList MatchColumns = {"fixmedins_code",   "medins_list_codg",
                                  "medins_list_name", "insu_admdvs",
                                  "list_type",        "med_list_codg",
                                  "begndate",         "enddate",
                                  "aprvno",           "dosform",
                                  "exct_cont",        "item_cont",
                                  "prcunt",           "spec",
                                  "pacspec",          "memo",
                                  "vali_flag",        "rid",
                                  "updt_time",        "crter_id",
                                  "crter_name",       "crte_time",
                                  "crte_optins_no",   "opter_id",
                                  "opter_name",       "opt_time",
                                  "optins_no",        "poolarea_no"};

const QStringList SelfPayColumns = {"hilist_code",
                                    "selfpay_prop_psn_type",
                                    "selfpay_prop_type",
                                    "insu_admdvs",
                                    "begndate",
                                    "enddate",
                                    "selfpay_prop",
                                    "vali_flag",
                                    "rid",
                                    "updt_time",
                                    "crter_id",
                                    "crter_name",
                                    "crte_time",
                                    "crte_optins_no",
                                    "opter_id",
                                    "opter_name",
                                    "opt_time",
                                    "optins_no",
                                    "tabname",
                                    "poolarea_no"};

// How a column's value is written: quoted text, an unquoted number, or a quoted date text.
enum class Kind { Text, Number, Date };

// Maps a column's Qt meta type id to a Kind. Every integer, floating and boolean type counts as a
// number, and every date or time type as a date. Anything else, UnknownType included, is text.
Kind kindOf(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return Kind::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return Kind::Date;
    default:
        return Kind::Text;
    }
}

// Only these two types are written as numbers under Values::FloatsAsNumbers. Integer columns stay
// text there.
bool isFloatType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

using Value = CatalogueRows::Value;

// A value of the value rules: absent '', JSON null NULL, any other text quoted.
void appendText(QString &out, const Value &v)
{
    // An absent member becomes an empty string rather than NULL. Only an explicit JSON null
    // becomes NULL.
    if (v.isAbsent())
        out += QStringLiteral("''");
    else if (v.isNull())
        out += QStringLiteral("null");
    else
        out += quote(v.string(), currentDialect());
}

// A number in its shortest decimal form; not ok when the member is absent, null or no number,
// so nothing but a number reaches the statement.
QString numberText(const Value &v, bool &ok)
{
    ok = false;
    const double value = v.isAbsent() || v.isNull() ? 0 : v.string().trimmed().toDouble(&ok);
    // Infinities and NaN are rejected, so they are written as NULL instead of a token the database
    // cannot read.
    ok = ok && qIsFinite(value);
    // The C locale always gives '.' as the decimal separator whatever the system locale is.
    // Shortest form turns 12.50 into "12.5" and 3.0 into "3".
    return ok ? QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest) : QString();
}

// A number written unquoted, or NULL.
void appendNumber(QString &out, const Value &v)
{
    // A value that fails numberText, including an absent member, becomes NULL here rather than the
    // '' that appendText writes.
    bool ok = false;
    const QString number = numberText(v, ok);
    out += ok ? number : QStringLiteral("null");
}

// A date as its text; not ok when absent, null or unreadable. Later than 2099-01-01 it is
// that day when capDates.
QString dateText(const Value &v, bool capDates, bool &ok)
{
    QDateTime t;
    // Absent, null and unreadable texts all end in ok false, which the callers write as NULL.
    ok = !v.isAbsent() && !v.isNull() && readCatalogueDateTime(v.string(), t);
    if (!ok)
        return QString();
    // The cap is midnight of 2099-01-01, so "2099-01-01 00:00:00" itself is kept and any later
    // moment is cut.
    static const QDateTime cap(QDate(2099, 1, 1), QTime(0, 0));
    // With capDates set, "2199-12-31 00:00:00" is written as the date only, "2099-01-01".
    if (capDates && t > cap)
        return QStringLiteral("2099-01-01");
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A date written quoted, or NULL.
void appendDate(QString &out, const Value &v, bool capDates)
{
    bool ok = false;
    const QString date = dateText(v, capDates, ok);
    // The date text is digits, dashes, spaces and colons only, so it is quoted without escaping.
    out += ok ? QLatin1Char('\'') + date + QLatin1Char('\'') : QStringLiteral("null");
}

// The same rules for a value bound to the statement: absent '', JSON null NULL, the text as
// the answer holds it (UTF-8), the number in its shortest decimal form, the date as its text.
void bindText(BulkRows &out, const Value &v)
{
    // Bound values mirror appendText. Absent becomes an empty text, so it stays distinct from
    // NULL.
    if (v.isAbsent())
        out.addUtf8(QByteArrayView(""));
    else if (v.isNull())
        out.addNull();
    else
        out.addUtf8(v.text);
}

// Binding counterpart of appendNumber. The shortest decimal text is bound, or NULL when the value
// is not a finite number.
void bindNumber(BulkRows &out, const Value &v)
{
    bool ok = false;
    const QString number = numberText(v, ok);
    // The number text is ASCII, so toLatin1 loses nothing.
    if (ok)
        out.addUtf8(number.toLatin1());
    else
        out.addNull();
}

// Binding counterpart of appendDate, with the same 2099-01-01 cap when capDates is set.
void bindDate(BulkRows &out, const Value &v, bool capDates)
{
    bool ok = false;
    const QString date = dateText(v, capDates, ok);
    if (ok)
        out.addUtf8(date.toLatin1());
    else
        out.addNull();
}

// Builds an update clause that copies each listed column from the incoming row, e.g. {"a","b"}
// gives "a=values(a),b=values(b)".
QString valuesOf(const QStringList &columns)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << c + QStringLiteral("=values(") + c + QLatin1Char(')');
    return parts.join(QLatin1Char(','));
}

} // namespace

int CataloguePageStore::upsert(const QString &table, QStringList columns, const CatalogueRows &rows,
                               Values values, const QString &updateClause, bool capDates)
{
    // Cleared first so that lastInsert only reports a slice of this call.
    lastInsertText.clear();
    // An empty page runs no statement at all, not even the column probe, and counts as success.
    if (rows.isEmpty())
        return 0;
    const Dialect d = currentDialect();
    QStringList quoted;
    for (const QString &c : columns)
        quoted << quoteIdentifier(c, d);
    // The columns' types; a table that lacks a column fails here with its message.
    const QString select = columns.isEmpty() ? QStringLiteral("*") : quoted.join(QLatin1Char(','));
    // where 1=2 returns no rows, only the column names and types. With columns listed, the
    // result's fields come back in the listed order, so names[i] matches columns[i].
    if (Idb::instance().Open(query, QStringLiteral("select ") + select + QStringLiteral(" from ")
                                        + schema + table + QStringLiteral(" where 1=2"))
        != 0)
        return -1;
    const QStringList names = query.fieldNames();
    const QVector<int> types = query.fieldTypeIds();
    query.close();
    // With no columns listed, the statement's columns become every column of the table except
    // xzrq, lower-cased to match the answer's member names.
    const bool everyColumn = columns.isEmpty();
    QVector<Kind> kinds;
    for (int i = 0; i < names.size(); ++i) {
        if (everyColumn) {
            // The download time is the database's, never the answer's.
            if (names[i].compare(QLatin1String("xzrq"), Qt::CaseInsensitive) == 0)
                continue;
            columns << names[i].toLower();
            quoted << quoteIdentifier(columns.last(), d);
        }
        // A missing type id falls to UnknownType, which kindOf treats as text.
        const int type = types.value(i, QMetaType::UnknownType);
        if (values == Values::Texts)
            kinds << Kind::Text;
        else if (values == Values::FloatsAsNumbers)
            kinds << (isFloatType(type) ? Kind::Number : Kind::Text);
        else
            kinds << kindOf(type);
    }

    // xzrq is always appended as the last column, after the listed ones, and filled with
    // nowFunction.
    const QString head = QStringLiteral("insert into ") + schema + table + QLatin1Char('(')
                         + quoted.join(QLatin1Char(',')) + QStringLiteral(",xzrq)values");
    // The rows' values in the statement's column order.
    const CatalogueRows::Columns cells = rows.columns(columns);
    // Appends one row's tuple with a trailing comma, e.g. "('A1',12.5,null,now()),". sliceText
    // chops the final comma off.
    const auto appendRow = [&](QString &sql, qsizetype row) {
        sql += QLatin1Char('(');
        for (int i = 0; i < columns.size(); ++i) {
            switch (kinds.value(i, Kind::Text)) {
            case Kind::Number:
                appendNumber(sql, cells.value(row, i));
                break;
            case Kind::Date:
                appendDate(sql, cells.value(row, i), capDates);
                break;
            case Kind::Text:
                appendText(sql, cells.value(row, i));
                break;
            }
            sql += QLatin1Char(',');
        }
        sql += nowFunction() + QStringLiteral("),");
    };
    // A slice's statement as text, with its values written in: what the trade log keeps of a
    // slice that failed, and the statement itself where values are not bound in arrays.
    const auto sliceText = [&](qsizetype from) {
        QString sql = head;
        // A slice covers rows [from, from + RowsPerStatement), clipped to the page, so the last
        // slice of 2500 rows holds 500.
        for (qsizetype i = from; i < qMin(rows.size(), from + RowsPerStatement); ++i)
            appendRow(sql, i);
        sql.chop(1);
        return sql;
    };
    // On MySQL one prepared statement per slice, its rows bound as arrays of values; the
    // statement's text is made once for the page.
    QString bound;
    // The placeholder text is built once for the page. It gets one "?" per column and the update
    // clause that decides which columns an existing key row takes from the page.
    if (d == Dialect::MySql) {
        bound = head + QLatin1Char('(');
        for (int i = 0; i < columns.size(); ++i)
            bound += QStringLiteral("?,");
        bound += nowFunction() + QStringLiteral(") on duplicate key update ") + updateClause;
    }
    // One bulk buffer is reused for every slice. It takes columns.size() values per row.
    BulkRows bulk(int(columns.size()));
    const auto insertSlice = [&](qsizetype from) {
        if (d != Dialect::MySql) {
            // Off MySQL the plain insert text, without an update clause, is itself the statement.
            // It is stored before it runs, so after a failure lastInsert holds exactly the failing
            // slice.
            lastInsertText = sliceText(from);
            return Idb::instance().Exec(query, lastInsertText) == 0;
        }
        // Cleared per slice so that only this slice's rows are bound.
        bulk.clear();
        // Values are added row by row and, within a row, in column order, matching the
        // placeholders of the bound text.
        for (qsizetype r = from; r < qMin(rows.size(), from + RowsPerStatement); ++r)
            for (int i = 0; i < columns.size(); ++i) {
                switch (kinds.value(i, Kind::Text)) {
                case Kind::Number:
                    bindNumber(bulk, cells.value(r, i));
                    break;
                case Kind::Date:
                    bindDate(bulk, cells.value(r, i), capDates);
                    break;
                case Kind::Text:
                    bindText(bulk, cells.value(r, i));
                    break;
                }
            }
        DbSession &session = dbSession();
        // The bulk statement runs on the session's main connection whenever the query has no
        // connection or sits on the session's query connection.
        if (!query.connection() || query.connection() == session.QueryConnection)
            query.setConnection(session.MainConnection);
        if (query.execBulk(bound, bulk))
            return true;
        // Only on failure is the slice also written out as text, for the trade log. The database's
        // error is shown in a message box.
        lastInsertText = sliceText(from);
        ShowApiMessageBox(statementErrorPrefix() + query.lastError().text, QStringLiteral("错误"),
                          MB_ICONERROR);
        return false;
    };
    // A page of at most RowsPerStatement rows is one statement and needs no transaction of its
    // own.
    if (rows.size() <= RowsPerStatement)
        return insertSlice(0) ? 0 : -1;
    const auto allSlices = [&] {
        // Slices run in order and stop at the first failure. With 2500 rows they start at 0, 1000
        // and 2000.
        for (qsizetype from = 0; from < rows.size(); from += RowsPerStatement)
            if (!insertSlice(from))
                return false;
        return true;
    };
    // The page stays one unit: its slices in one transaction, or in the caller's.
    if (query.connection() && query.connection()->inTransaction())
        return allSlices() ? 0 : -1;
    // Otherwise the slices run through Idb::InTransaction, whose result is returned as this call's
    // 0 or -1.
    return Idb::instance().InTransaction(query, allSlices);
}

int CataloguePageStore::storeHilistPage(const CatalogueRows &rows)
{
    // All yb_ka02 values go as text. On a duplicate key only xzrq, enddate, med_chrgitm_type,
    // chrgitm_lv and vali_flag change, so the other columns keep their stored values.
    return upsert(QStringLiteral("yb_ka02"), HilistColumns, rows, Values::Texts,
                  QStringLiteral("xzrq=now(),enddate=values(enddate),med_chrgitm_type=values("
                                 "med_chrgitm_type),chrgitm_lv=values(chrgitm_lv),vali_flag="
                                 "values(vali_flag)"));
}

int CataloguePageStore::storeMatchPage(const CatalogueRows &rows)
{
    // All yb_ppml values go as text. An existing match only takes the new xzrq, enddate and
    // vali_flag.
    return upsert(QStringLiteral("yb_ppml"), MatchColumns, rows, Values::Texts,
                  QStringLiteral("xzrq=now(),enddate=values(enddate),vali_flag=values(vali_flag)"));
}

int CataloguePageStore::storeSelfPayPage(const CatalogueRows &rows)
{
    // Float columns of yb_zlbl, such as a floating selfpay_prop column, go as numbers and every
    // other column as text.
    return upsert(QStringLiteral("yb_zlbl"), SelfPayColumns, rows, Values::FloatsAsNumbers,
                  QStringLiteral("xzrq=now(),enddate=values(enddate),selfpay_prop_psn_type="
                                 "values(selfpay_prop_psn_type),vali_flag=values(vali_flag),"
                                 "selfpay_prop=values(selfpay_prop)"));
}

int CataloguePageStore::storePriceLimitPage(const CatalogueRows &rows)
{
    // Every column but xzrq is written by its type, with dates after 2099-01-01 capped.
    // xzrq=values(xzrq) takes the now() of the incoming row.
    return upsert(QStringLiteral("yb_over_price"), {}, rows, Values::ByColumnType,
                  QStringLiteral("xzrq=values(xzrq),enddate=values(enddate),vali_flag="
                                 "values(vali_flag),hilist_pric_uplmt_amt=values("
                                 "hilist_pric_uplmt_amt)"),
                  true);
}

int CataloguePageStore::storePreparedDrugPage(const CatalogueRows &rows)
{
    // Every column but xzrq is written by its type, with no date cap. An existing row takes the
    // listed columns from the page.
    return upsert(
        QStringLiteral("yb_drug_mzy"), {}, rows, Values::ByColumnType,
        QStringLiteral("xzrq=values(xzrq),")
            + valuesOf({"drug_prodname", "genname_codg", "drug_genname", "ethdrug_type", "chemname",
                        "drug_dosform", "drug_spec", "prodentp_name", "aprvno", "begndate",
                        "enddate", "vali_flag", "rid", "updt_time"}),
        false);
}

int CataloguePageStore::updateMergedCatalogue(const CatalogueRows &rows)
{
    // Column indices 0 to 4 below follow this list, with hilist_code at 4.
    const CatalogueRows::Columns values
        = rows.columns({"chrgitm_lv", "wubi", "pinyin", "list_type", "hilist_code"});
    // One update per row, with no transaction here. A failing row stops the loop, and the rows
    // before it stay updated.
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const int rc = stores::execByKey(
            query,
            QStringLiteral("update yb_ybml set chrgitm_lv=:lv,wubi=:wubi,pinyin=:pinyin,"
                           "list_type=:type where hilist_code=:code"),
            {{QStringLiteral(":code"), values.value(row, 4).bound()}},
            {{QStringLiteral(":lv"), values.value(row, 0).bound()},
             {QStringLiteral(":wubi"), values.value(row, 1).bound()},
             {QStringLiteral(":pinyin"), values.value(row, 2).bound()},
             {QStringLiteral(":type"), values.value(row, 3).bound()}});
        if (rc != 0)
            return -1;
    }
    return 0;
}

int CataloguePageStore::storeHilistMapRows(const CatalogueRows &rows)
{
    if (rows.isEmpty())
        return 0;
    const QString table = schema + QStringLiteral("yb_ypml_ybml");
    // The probe gives the table's columns. xzrq is left out because it is always set to
    // nowFunction.
    if (Idb::instance().Open(query, QStringLiteral("select * from ") + table
                                        + QStringLiteral(" where 1=2"))
        != 0)
        return -1;
    QStringList columns;
    for (const QString &name : query.fieldNames())
        if (name.compare(QLatin1String("xzrq"), Qt::CaseInsensitive) != 0)
            columns << name.toLower();
    query.close();
    const Dialect d = currentDialect();
    const QStringList kept = {"hilist_code", "begndate", "insu_admdvs"};
    // The table's columns and the key's, each once.
    QStringList read = columns;
    const auto readAt = [&read](const QString &name) {
        if (!read.contains(name))
            read << name;
        return int(read.indexOf(name));
    };
    const int k1 = readAt(QStringLiteral("med_list_codg"));
    const int k2 = readAt(QStringLiteral("insu_admdvs"));
    const int k3 = readAt(QStringLiteral("list_type"));
    const CatalogueRows::Columns rowValues = rows.columns(read);
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const Bindings key = {{QStringLiteral(":k1"), rowValues.value(row, k1).bound()},
                              {QStringLiteral(":k2"), rowValues.value(row, k2).bound()},
                              {QStringLiteral(":k3"), rowValues.value(row, k3).bound()}};
        const QString where
            = QStringLiteral(" where med_list_codg=:k1 and insu_admdvs=:k2 and list_type=:k3");
        // A select on the three key columns decides whether this row is inserted or updated.
        if (Idb::instance().Open(query, QStringLiteral("select 1 from ") + table + where, key) != 0)
            return -1;
        const bool found = !query.isEmpty();
        query.close();
        Bindings values;
        QString sql;
        stores::RowKey rowKey; // none for an insert
        if (!found) {
            QStringList names, marks;
            for (int i = 0; i < columns.size(); ++i) {
                names << quoteIdentifier(columns[i], d);
                // Marks are numbered by the column's index, e.g. :v0 for the first column.
                marks << QStringLiteral(":v%1").arg(i);
                values.append({marks.last(), rowValues.value(row, i).bound()});
            }
            sql = QStringLiteral("insert into ") + table + QLatin1Char('(')
                  + names.join(QLatin1Char(',')) + QStringLiteral(",xzrq)values(")
                  + marks.join(QLatin1Char(',')) + QLatin1Char(',') + nowFunction()
                  + QLatin1Char(')');
        } else {
            QStringList sets;
            for (int i = 0; i < columns.size(); ++i) {
                // An existing row keeps its hilist_code, begndate and insu_admdvs. The marks of
                // the other columns keep their column index, so :v numbers may skip.
                if (kept.contains(columns[i]))
                    continue;
                sets << quoteIdentifier(columns[i], d) + QStringLiteral("=:v%1").arg(i);
                values.append({QStringLiteral(":v%1").arg(i), rowValues.value(row, i).bound()});
            }
            sql = QStringLiteral("update ") + table + QStringLiteral(" set ")
                  + sets.join(QLatin1Char(',')) + QStringLiteral(",xzrq=") + nowFunction() + where;
            // The catalogue code names the row; its area and list type may be blank.
            rowKey = {.identifying = key.mid(0, 1), .further = key.mid(1)};
        }
        // Rows are stored one at a time without a transaction here. The first failure returns -1,
        // and the rows before it stay stored.
        if (stores::execByKey(query, sql, rowKey, values) != 0)
            return -1;
    }
    return 0;
}

int CataloguePageStore::openTodaysMatches(const QString &institutionCode)
{
    // The aliases are the grid's display headers, quoted with backticks for MySQL.
    const QString columns = QStringLiteral(
        "b.goodsno as `商品编码`,a.fixmedins_code as `机构编码`,a.medins_list_codg as `商品内码`,"
        "a.medins_list_name as `商品名称`,a.insu_admdvs as `区划码`,a.list_type as `分类码`,"
        "a.med_list_codg as `医保编码`,a.begndate as `开始时间`,a.enddate as `结束时间`,"
        "a.aprvno as `批准文号`,a.dosform as `剂型`,a.prcunt as `包装单位`,a.spec as `规格`,"
        "a.pacspec as `包装规格`,a.memo as `备注`,a.vali_flag as `有效标志`,"
        "a.updt_time as `更新时间`,a.crter_id as `创建人ID`,a.crter_name as `创建人`,"
        "a.crte_time as `创建时间`,a.crte_optins_no as `创建人机构`,a.opter_id as `操作员ID`,"
        "a.opter_name as `操作员`,a.opt_time as `操作时间`,a.optins_no as `操作机构`");
    QString sql;
    if (currentDialect() == Dialect::SqlServer) {
        QString bracketed = columns;
        // SQL Server does not take backtick quoting, so the backticks are removed and the aliases
        // are left unquoted.
        bracketed.replace(QLatin1Char('`'), QString());
        // Style 120 turns both xzrq and getdate() into "yyyy-mm-dd" text, so the rows stored today
        // compare equal. The left join keeps matches whose goods are not in TR_MATECODE, with a
        // null goods number.
        sql = QStringLiteral("select ") + bracketed + QStringLiteral(" from ") + schema
              + QStringLiteral("yb_ppml a left join TR_MATECODE b on convert(varchar(20),b.gid)"
                               " = a.medins_list_codg where convert(varchar(10),a.xzrq,120)="
                               "convert(varchar(10),getdate(),120) and a.fixmedins_code=:code");
    } else {
        // Today is the half-open range from curdate() to the next midnight. gid is cast to text to
        // be compared with medins_list_codg.
        sql = QStringLiteral("select ") + columns + QStringLiteral(" from ") + schema
              + QStringLiteral("yb_ppml a left join tr_matecode b on cast(b.gid as char(20))"
                               " = a.medins_list_codg where a.xzrq>=curdate() and a.xzrq<"
                               "curdate() + interval 1 day and a.fixmedins_code=:code");
    }
    return Idb::instance().Open(query, sql,
                                {{QStringLiteral(":code"), stores::boundText(institutionCode)}});
}

} // namespace htsys::db
