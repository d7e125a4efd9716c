/*
 * Turns the tab-separated lines of the platform's catalogue version files into the bound rows of a
 * multi-row upsert. Two static tables of layouts, one per target, hold for each catalogue number
 * the line test, the value rules and the update clause, and findLayout picks one by target and
 * number. prepare must run first: it learns or checks the columns, builds the one-row statement
 * and fixes the now and today texts. appendRow then reads each line against that same layout, so
 * its bound values match parameterCount. splitFields cuts a line into views that appendRow and
 * versionOf read, so the line's bytes must outlive the fields.
 */
#include "stores/CatalogueFileStore.h"

#include "Idb.h"
#include "PinyinInitials.h"

#include <QDateTime>
#include <QRegularExpression>

#include <vector>

namespace htsys::db {

namespace {

enum class FirstLine { StartLine, LineZero };
// The test appendRow applies before it reads any value; a line that fails it gives no row.
enum class LineTest {
    None,
    Field0LongerThan1,        // the code has more than one character
    // The test field is checked untrimmed, so a field holding a single space passes.
    FieldNotEmpty,            // the test field is not empty
    FieldNeitherEmptyNorNull, // the test field, trimmed, is neither empty nor "null"
};
// Which texts of a catalogue-table field become NULL; merged columns always use the null-only
// test. A missing field reads as empty, so under NullOrEmpty it is NULL and under NullOnly an
// empty text.
enum class NullRule {
    NullOnly,    // "null" is NULL, anything else (an empty field too) is a text
    NullOrEmpty, // "null" and an empty field are NULL
};
// How a column of the merged catalogue takes its value.
enum class ValueKind {
    Field,       // the field, null-only rule
    DateTime,    // the field as a date and time; "null" stays NULL, unreadable gives now
    // Tested after trimming spaces and tabs, and written trimmed: " 12 " binds 12, while an empty
    // field or "abc" binds 1.
    NumberOrOne, // the field when it is a number; anything else gives 1
    Constant,    // the constant written into the statement ("''", "'101'", "0", "now()")
};

// One column of the merged catalogue: its name, how its value is made, the field it reads (-1 for
// a constant) and the SQL text of a constant (null otherwise).
struct MergedColumn
{
    const char *column;
    ValueKind kind;
    int field;
    const char *constant;
};

} // namespace

// Everything prepare and appendRow need for one catalogue number and target. Positions in
// alwaysNull, dateTimes, dates and leftOut are table column positions, which equal field positions
// of the line; appendRow checks them in that order, so a position in alwaysNull is NULL even if it
// is also listed as a date.
struct CatalogueLayout
{
    const char *infNo;
    // prepare prefixes the catalogue schema only for catalogue tables; the merged table name is
    // used as it stands.
    const char *table; // in the catalogue schema for catalogue tables, unqualified for merged
    FirstLine first = FirstLine::StartLine;
    LineTest test = LineTest::None;
    int testField = 0;
    NullRule nullRule = NullRule::NullOrEmpty;
    std::vector<int> alwaysNull = {}; // written as NULL whatever the field holds
    std::vector<int> dateTimes = {};  // rewritten as date and time; unreadable gives now
    std::vector<int> dates = {};      // "0001-01-01" gives 1900-01-01; unreadable gives today
    // Skipped both in prepare's column list and in appendRow, so the count of "?" stays equal to
    // the values of a row.
    std::vector<int> leftOut = {};    // column positions left out of the columns and values
    // prepare still lists this column; appendRow fills every other column from its field and then
    // writes the initials as the last value.
    int pinyinOf = -1;                // the last column: the pinyin initials of this field
    // -1 means the lines carry no version and versionOf gives an empty text.
    int versionField = -1;
    bool versionEveryLine = false; // the last imported line's version (else the first's)
    // Lines per executed statement, read through batchSize.
    int batch = 200;
    bool keepBackslashes = false; // kept (values are bound) instead of removed
    bool logFinal = false;        // the last statement also goes to the platform day log
    // Appended to the statement only for MySQL; other dialects get a plain insert.
    const char *updateClause = nullptr;
    std::vector<MergedColumn> merged = {}; // merged catalogue: its columns in order
};

namespace {

using Target = CatalogueImportPlan::Target;

// An existing row is kept and takes only the incoming validity flag and version name.
const char *const KeepVersion
    = " on duplicate key update vali_flag =values(vali_flag),ver_name=values(ver_name) ";
const char *const KeepVersionAndPinyin = " on duplicate key update vali_flag =values(vali_flag),"
                                         "ver_name=values(ver_name),pinyin=values(pinyin) ";

// The catalogue tables, every field by position, 200 lines per statement.
const std::vector<CatalogueLayout> &catalogueLayouts()
{
    // The positions follow the catalogue files: 1301 keeps backslashes and writes twelve fixed
    // positions as NULL, 1302 leaves out the ten columns from position 20, 1305 reads positions 11
    // and 12 as dates, and 1307, 1314 and 1315 add pinyin initials as the last column.
    static const std::vector<CatalogueLayout> layouts = {
        {.infNo = "1301",
         .table = "yb_drug_ml",
         .nullRule = NullRule::NullOnly,
         .alwaysNull = {18, 22, 30, 33, 35, 65, 66, 67, 68, 77, 89, 90},
         .dateTimes = {80},
         .versionField = 83,
         .keepBackslashes = true,
         .logFinal = true,
         .updateClause
         = " on duplicate key update mkt_stas =values(mkt_stas),ver_name=values(ver_name) "},
        {.infNo = "1302",
         .table = "yb_drug_zy",
         .test = LineTest::Field0LongerThan1,
         .leftOut = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
         .versionField = 18,
         .updateClause = KeepVersion},
        {.infNo = "1305",
         .table = "yb_zlxm",
         .test = LineTest::Field0LongerThan1,
         .nullRule = NullRule::NullOnly,
         .dates = {11, 12},
         .versionField = 15,
         .updateClause = " on duplicate key update vali_flag =values(vali_flag),"
                         "ver_name=values(ver_name),enddate=values(enddate) "},
        {.infNo = "1306", .table = "yb_yyhc", .versionField = 70, .updateClause = KeepVersion},
        {.infNo = "1307",
         .table = "yb_jbmlk",
         .first = FirstLine::LineZero,
         .test = LineTest::FieldNeitherEmptyNorNull,
         .testField = 10,
         .pinyinOf = 11,
         .versionField = 22,
         .updateClause = KeepVersionAndPinyin},
        {.infNo = "1308",
         .table = "yb_ssczdm",
         .first = FirstLine::LineZero,
         .test = LineTest::FieldNotEmpty,
         .versionField = 22,
         .updateClause = KeepVersion},
        {.infNo = "1309",
         .table = "yb_mzmtb",
         .first = FirstLine::LineZero,
         .test = LineTest::FieldNotEmpty,
         .leftOut = {10},
         .versionField = 11,
         .updateClause = KeepVersion},
        {.infNo = "1310",
         .table = "yb_bzfyml",
         .first = FirstLine::LineZero,
         .test = LineTest::FieldNotEmpty,
         .testField = 1,
         .versionField = 12,
         .updateClause = KeepVersion},
        {.infNo = "1311",
         .table = "yb_rjssdm",
         .first = FirstLine::LineZero,
         .versionField = 10,
         .updateClause = KeepVersion},
        {.infNo = "1313",
         .table = "yb_ca",
         .first = FirstLine::LineZero,
         .versionField = 9,
         .updateClause = KeepVersion},
        {.infNo = "1314",
         .table = "yb_zyjbml",
         .first = FirstLine::LineZero,
         .test = LineTest::Field0LongerThan1,
         .pinyinOf = 6,
         .versionField = 12,
         .updateClause = KeepVersionAndPinyin},
        {.infNo = "1315",
         .table = "yb_zyzhml",
         .first = FirstLine::LineZero,
         .test = LineTest::Field0LongerThan1,
         .pinyinOf = 6,
         .versionField = 12,
         .updateClause = KeepVersionAndPinyin},
    };
    return layouts;
}

// f, dateOf, numberOf and constant build MergedColumn entries, so each mapping in mergedLayouts
// stays one short call.
MergedColumn f(const char *column, int field)
{
    return {column, ValueKind::Field, field, nullptr};
}
MergedColumn dateOf(const char *column, int field)
{
    return {column, ValueKind::DateTime, field, nullptr};
}
MergedColumn numberOf(const char *column, int field)
{
    return {column, ValueKind::NumberOrOne, field, nullptr};
}
MergedColumn constant(const char *column, const char *sql)
{
    return {column, ValueKind::Constant, -1, sql};
}

// The merged catalogue yb_ybml through fixed mappings (null-only rule).
const std::vector<CatalogueLayout> &mergedLayouts()
{
    // Each entry maps file fields to yb_ybml columns: 1301 with list_type 101, 1302 with 102 and
    // 1305 with 201, the last two copying field 0 into both hilist_code and drugstdcode. Only 1301
    // sets versionEveryLine, so its version comes from the last imported line.
    static const std::vector<CatalogueLayout> layouts = {
        {.infNo = "1301",
         .table = "yb_ybml",
         .test = LineTest::FieldNeitherEmptyNorNull,
         .nullRule = NullRule::NullOnly,
         .versionField = 83,
         .versionEveryLine = true,
         .batch = 1000,
         .keepBackslashes = true,
         .logFinal = true,
         .updateClause
         = " on duplicate key update mkt_stas =values(mkt_stas),otc_flag=values(otc_flag),"
           "ver_name=values(ver_name) ,vali_flag=values(vali_flag),begndate=values(begndate),"
           "enddate=values(enddate),editdate=values(editdate),`med_chrgitm_type`=values(`med_"
           "chrgitm_type`),`list_type`=values(list_type),`pacspec`=values(pacspec),chemname="
           "values(chemname),min_pac_cnt=values(min_pac_cnt) ",
         .merged = {f("hilist_code", 0),
                    f("drugstdcode", 8),
                    f("drug_prodname", 1),
                    f("chemname", 7),
                    f("drug_dosform", 9),
                    f("used_frqu", 19),
                    f("otc_flag", 27),
                    f("otc_flag_name", 28),
                    dateOf("begndate", 36),
                    dateOf("enddate", 37),
                    numberOf("min_pac_cnt", 41),
                    f("min_pacunt", 42),
                    f("min_prepunt", 43),
                    numberOf("convrat", 46),
                    f("wubi", 49),
                    f("pinyin", 50),
                    f("prodentp_code", 52),
                    f("prodentp_name", 53),
                    f("chld_medc", 84),
                    f("pacspec", 13),
                    f("aprvno", 61),
                    f("pacmatl", 29),
                    f("mkt_stas", 64),
                    f("ver_name", 83),
                    constant("hilist_pric_uplmt_amt", "0"),
                    constant("selfpay_prop", "0"),
                    constant("med_chrgitm_type", "''"),
                    constant("chrgitm_lv", "''"),
                    constant("list_type", "'101'"),
                    constant("hilist_name", "''"),
                    constant("memo", "''"),
                    f("vali_flag", 78),
                    dateOf("uptime", 81),
                    constant("editdate", "now()")}},
        {.infNo = "1302",
         .table = "yb_ybml",
         .test = LineTest::Field0LongerThan1,
         .nullRule = NullRule::NullOnly,
         .versionField = 18,
         .batch = 500,
         .updateClause = " on duplicate key update vali_flag =values(vali_flag),ver_name=values("
                         "ver_name),editdate=values(editdate),med_chrgitm_type=values("
                         "med_chrgitm_type)",
         .merged = {f("hilist_code", 0), f("drugstdcode", 0), constant("drug_prodname", "''"),
                    f("chemname", 1), constant("otc_flag", "3"), constant("otc_flag_name", "3"),
                    dateOf("begndate", 11), dateOf("enddate", 12), f("ver_name", 18),
                    f("vali_flag", 13), dateOf("uptime", 16), constant("list_type", "'102'"),
                    constant("editdate", "now()"), constant("med_chrgitm_type", "'10'")}},
        {.infNo = "1305",
         .table = "yb_ybml",
         .test = LineTest::Field0LongerThan1,
         .nullRule = NullRule::NullOnly,
         .versionField = 15,
         .batch = 500,
         .updateClause = " on duplicate key update vali_flag =values(vali_flag),ver_name=values("
                         "ver_name),editdate=values(editdate) ",
         .merged = {f("hilist_code", 0), f("drugstdcode", 0), constant("drug_prodname", "''"),
                    f("chemname", 9), constant("otc_flag", "0"), constant("otc_flag_name", "0"),
                    dateOf("begndate", 11), dateOf("enddate", 12), f("ver_name", 15),
                    f("vali_flag", 6), dateOf("uptime", 7), constant("list_type", "'201'"),
                    constant("memo", "''"), constant("editdate", "now()")}},
    };
    return layouts;
}

// A linear search over the target's static table; the pointer stays valid for the program's run.
// 1301, 1302 and 1305 appear in both tables, so the target decides which layout is found.
const CatalogueLayout *findLayout(Target target, const QString &infNo)
{
    const auto &list = target == Target::CatalogueTable ? catalogueLayouts() : mergedLayouts();
    for (const CatalogueLayout &l : list)
        if (infNo == QLatin1String(l.infNo))
            return &l;
    return nullptr;
}

bool contains(const std::vector<int> &list, int value)
{
    for (int v : list)
        if (v == value)
            return true;
    return false;
}

// Only the exact lowercase text matches: "NULL" or " null" stay text unless the caller trims
// first.
bool isNullText(QByteArrayView v)
{
    return v == "null";
}

// Removes only spaces and tabs from both ends, by narrowing the view without copying.
QByteArrayView trimmedBytes(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// A text value; backslashes removed unless kept (values are bound, so nothing needs escaping).
void addText(BulkRows &rows, QByteArrayView v, bool keepBackslashes)
{
    if (keepBackslashes || !v.contains('\\')) {
        rows.addUtf8(v);
        return;
    }
    QByteArray copy = v.toByteArray();
    copy.replace("\\", "");
    rows.addUtf8(copy);
}

// A readable date is written in the fixed "yyyy-MM-dd HH:mm:ss" form; anything unreadable gives
// the fallback, which appendRow passes as the import's now or today text.
void addDateTime(BulkRows &rows, QByteArrayView v, const QByteArray &fallback)
{
    QDateTime t;
    if (readCatalogueDateTime(QString::fromUtf8(v), t))
        rows.addUtf8(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1());
    else
        rows.addUtf8(fallback);
}

// A plain decimal number (no "inf", "nan" or hexadecimal).
bool isNumber(QByteArrayView v)
{
    // Static, so the pattern is compiled once. It matches 12, -3.5, 1., .5 and 1e3, and rejects an
    // empty text, inf, nan and 0x1A.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(QString::fromLatin1(trimmedBytes(v))).hasMatch();
}

// Constants are written into the statement as SQL; only now() differs by dialect, becoming
// getdate() for every dialect other than MySQL.
QString sqlConstant(const char *constant, bool mysql)
{
    const QString c = QString::fromLatin1(constant);
    if (!mysql && c == QLatin1String("now()"))
        return QStringLiteral("getdate()");
    return c;
}

} // namespace

// Accepts two shapes: a date separated by "-" or "/" with an optional time after a space or "T",
// or 8, 14 or 17 bare digits. Characters after the 19th of the separated form are not read, so
// fractional seconds pass.
bool readCatalogueDateTime(QStringView v, QDateTime &out)
{
    v = v.trimmed();
    // Reads n digits from position at into value; false when they run past the end or any
    // character is not a digit.
    auto digits = [&](qsizetype at, qsizetype n, int &value) {
        value = 0;
        if (at + n > v.size())
            return false;
        for (qsizetype i = at; i < at + n; ++i) {
            if (!v[i].isDigit())
                return false;
            value = value * 10 + v[i].digitValue();
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    bool ok = false;
    // v[7] == v[4] demands the same separator twice, so yyyy-MM/dd fails.
    if (v.size() >= 10 && (v[4] == u'-' || v[4] == u'/') && v[7] == v[4]) {
        ok = digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d);
        // A date followed by anything must carry the full time, so a text of 11 to 18 characters
        // fails.
        if (ok && v.size() > 10) {
            ok = v.size() >= 19 && (v[10] == u' ' || v[10] == u'T') && digits(11, 2, h)
                 && v[13] == u':' && digits(14, 2, mi) && v[16] == u':' && digits(17, 2, s);
        }
    } else if (v.size() == 14 || v.size() == 17 || v.size() == 8) {
        // Bare digits: 8 give a date only, 14 and 17 add HHmmss; the last three digits of the
        // 17-digit form are never checked.
        ok = digits(0, 4, y) && digits(4, 2, mo) && digits(6, 2, d);
        if (ok && v.size() > 8)
            ok = digits(8, 2, h) && digits(10, 2, mi) && digits(12, 2, s);
    }
    if (!ok)
        return false;
    // A bare date gets midnight. Out-of-range parts such as month 13, hour 24 or 30 February make
    // an invalid QDate or QTime and give false.
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time);
    return true;
}

// Cuts at every tab: "a\t\tb" gives a, an empty field and b; a line without a tab gives one field,
// and an empty line gives one empty field. The fields are views into line.
void splitFields(QByteArrayView line, LineFields &fields)
{
    fields.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0)
            break;
        fields.append(line.sliced(from, tab - from));
        from = tab + 1;
    }
    fields.append(line.sliced(from));
}

bool CatalogueImportPlan::hasLayout(Target target, const QString &infNo)
{
    return findLayout(target, infNo) != nullptr;
}

// Looks only at the catalogue-table layouts; a merged layout never gives a name here.
QString CatalogueImportPlan::catalogueTable(const QString &infNo)
{
    const CatalogueLayout *l = findLayout(Target::CatalogueTable, infNo);
    return l ? QString::fromLatin1(l->table) : QString();
}

// Must run before the plan is read: layout, tableName, insertSql and the counts stay empty or zero
// until it succeeds. An unknown number still sets target and leaves layout null.
bool CatalogueImportPlan::prepare(Query &query, Target target, const QString &infNo,
                                  const QString &schema, Dialect dialect)
{
    this->target = target;
    layout = findLayout(target, infNo);
    if (!layout)
        return false;
    const bool mysql = dialect == Dialect::MySql;
    // now is taken once, so every unreadable date-and-time of the import gets the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    // todayText is midnight of the same day, used for unreadable fields listed as dates.
    todayText = now.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + " 00:00:00";

    QStringList columns, values;
    if (target == Target::CatalogueTable) {
        tableName = schema + QString::fromLatin1(layout->table);
        // "where 1=2" returns no row but gives the table's column names in order, so the count and
        // positions of columns come from the table itself.
        if (Idb::instance().Open(query, QStringLiteral("select * from ") + tableName
                                            + QStringLiteral(" where 1=2"))
            != 0)
            return false;
        const QStringList names = query.fieldNames();
        query.close();
        // columnCount counts every table column, left-out ones too, because appendRow walks the
        // positions up to it.
        columnCount = int(names.size());
        for (int i = 0; i < columnCount; ++i) {
            if (contains(layout->leftOut, i))
                continue;
            columns << quoteIdentifier(names[i], dialect);
            values << QStringLiteral("?");
        }
    } else {
        // The merged columns come from the layout, not from the table; the empty select below only
        // makes sure they all exist before any line is read.
        tableName = QString::fromLatin1(layout->table);
        for (const MergedColumn &c : layout->merged) {
            columns << quoteIdentifier(QString::fromLatin1(c.column), dialect);
            values << (c.kind == ValueKind::Constant ? sqlConstant(c.constant, mysql)
                                                     : QStringLiteral("?"));
        }
        if (Idb::instance().Open(query, QStringLiteral("select ") + columns.join(QLatin1Char(','))
                                            + QStringLiteral(" from ") + tableName
                                            + QStringLiteral(" where 1=2"))
            != 0)
            return false;
        query.close();
        columnCount = int(columns.size());
    }
    // Example: merged 1302 lists 14 columns, 6 of them constants, so each row binds 8 values.
    parameters = int(values.count(QStringLiteral("?")));
    // A table with no columns yields no statement.
    if (columns.isEmpty())
        return false;
    insertSql = QStringLiteral("insert into ") + tableName + QLatin1Char('(')
                + columns.join(QLatin1Char(',')) + QStringLiteral(")values(")
                + values.join(QLatin1Char(',')) + QLatin1Char(')');
    if (mysql)
        insertSql += QString::fromLatin1(layout->updateClause);
    return true;
}

int CatalogueImportPlan::firstLine(int importStartLine) const
{
    // Without a layout, or for LineZero, the caller's start line is ignored; otherwise a negative
    // start becomes 0.
    if (!layout || layout->first == FirstLine::LineZero)
        return 0;
    return qMax(0, importStartLine);
}

int CatalogueImportPlan::batchSize() const
{
    // 200 without a layout, the same as the catalogue layouts' default; merged 1301 uses 1000, and
    // merged 1302 and 1305 use 500.
    return layout ? layout->batch : 200;
}

bool CatalogueImportPlan::appendRow(const LineFields &fields, BulkRows &rows) const
{
    if (!layout)
        return false;
    // A line without any text carries no row (a blank line inside or at the end of a file).
    if (fields.size() == 1 && trimmedBytes(fields[0]).isEmpty())
        return false;
    // An out-of-range position reads as an empty view, so a short line never indexes past its
    // fields.
    const auto field = [&](int i) {
        return i >= 0 && i < fields.size() ? fields[i] : QByteArrayView();
    };
    // A line that fails the test is dropped before any value is added, so rows never holds a
    // partial row.
    switch (layout->test) {
    case LineTest::None:
        break;
    case LineTest::Field0LongerThan1:
        // Counted in UTF-16 units after decoding, so a code of one Chinese character (three UTF-8
        // bytes) fails like a single letter.
        if (QString::fromUtf8(field(0)).size() <= 1)
            return false;
        break;
    case LineTest::FieldNotEmpty:
        if (field(layout->testField).isEmpty())
            return false;
        break;
    case LineTest::FieldNeitherEmptyNorNull: {
        // Trimmed first, so " null " and a field of spaces fail too.
        const QByteArrayView t = trimmedBytes(field(layout->testField));
        if (t.isEmpty() || isNullText(t))
            return false;
        break;
    }
    }

    // Only the 1301 layouts keep backslashes; every other layout strips them from text values.
    const bool keep = layout->keepBackslashes;
    // Merged rows bind only the non-constant columns, in the layout's order, which is the order of
    // the "?" that prepare built.
    if (target == Target::MergedCatalogue) {
        for (const MergedColumn &c : layout->merged) {
            if (c.kind == ValueKind::Constant)
                continue; // written into the statement
            const QByteArrayView v = field(c.field);
            switch (c.kind) {
            case ValueKind::Field:
                if (isNullText(v))
                    rows.addNull();
                else
                    addText(rows, v, keep);
                break;
            case ValueKind::DateTime:
                if (isNullText(v))
                    rows.addNull();
                else
                    addDateTime(rows, v, nowText);
                break;
            case ValueKind::NumberOrOne:
                // Example: " 24 " binds 24, and an empty or missing field binds 1.
                rows.addUtf8(isNumber(v) ? trimmedBytes(v) : QByteArrayView("1"));
                break;
            case ValueKind::Constant:
                break;
            }
        }
        return true;
    }
    // Fields beyond the table's columns are dropped, missing ones read as empty.
    const int filled = columnCount - (layout->pinyinOf >= 0 ? 1 : 0);
    // With pinyin the last table column is kept for the initials; e.g. a 13-column table with
    // pinyinOf 6 fills positions 0 to 11 from the line and writes the initials of field 6 as the
    // thirteenth value.
    for (int i = 0; i < filled; ++i) {
        if (contains(layout->leftOut, i))
            continue;
        const QByteArrayView v = field(i);
        if (contains(layout->alwaysNull, i)) {
            rows.addNull();
        } else if (contains(layout->dateTimes, i)) {
            if (isNullText(v))
                rows.addNull();
            else
                addDateTime(rows, v, nowText);
        } else if (contains(layout->dates, i)) {
            // A date field whose first ten characters are "0001-01-01" is written as 1900-01-01
            // midnight; other unreadable text gives today at midnight.
            if (isNullText(v))
                rows.addNull();
            else if (v.first(qMin<qsizetype>(10, v.size())) == "0001-01-01")
                rows.addUtf8("1900-01-01 00:00:00");
            else
                addDateTime(rows, v, todayText);
        } else if (isNullText(v) || (layout->nullRule == NullRule::NullOrEmpty && v.isEmpty())) {
            // Under NullOrEmpty a missing field is empty and so is NULL as well.
            rows.addNull();
        } else {
            addText(rows, v, keep);
        }
    }
    // The pinyin initials of the name; an empty name has empty initials.
    if (layout->pinyinOf >= 0)
        rows.addText(GetPinyinInitials(QString::fromUtf8(field(layout->pinyinOf))));
    return true;
}

// A layout without a version field, or a line too short to reach it, gives an empty text; spaces
// around the version are removed.
QString CatalogueImportPlan::versionOf(const LineFields &fields) const
{
    if (!layout || layout->versionField < 0 || layout->versionField >= fields.size())
        return QString();
    return QString::fromUtf8(fields[layout->versionField]).trimmed();
}

bool CatalogueImportPlan::versionOfEveryLine() const
{
    return layout && layout->versionEveryLine;
}

bool CatalogueImportPlan::logsFinalStatement() const
{
    return layout && layout->logFinal;
}

// tableName carries the catalogue schema prefix for catalogue tables, so the delete reaches the
// same table as the inserts.
QString CatalogueImportPlan::emptyingStatement() const
{
    return QStringLiteral("delete from ") + tableName;
}

} // namespace htsys::db
