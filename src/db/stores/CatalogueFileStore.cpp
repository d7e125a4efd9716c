#include "stores/CatalogueFileStore.h"

#include "Idb.h"
#include "PinyinInitials.h"

#include <QDateTime>
#include <QRegularExpression>

#include <vector>

namespace htsys::db {

namespace {

enum class FirstLine { StartLine, LineZero };
enum class LineTest {
    None,
    Field0LongerThan1,        // the code has more than one character
    FieldNotEmpty,            // the test field is not empty
    FieldNeitherEmptyNorNull, // the test field, trimmed, is neither empty nor "null"
};
enum class NullRule {
    NullOnly,    // "null" is NULL, anything else (an empty field too) is quoted
    NullOrEmpty, // "null" and an empty field are NULL
};
// How a column of the merged catalogue takes its value.
enum class ValueKind {
    Field,       // the field, null-only rule
    DateTime,    // the field as a date and time; "null" stays NULL, unreadable gives now
    NumberOrOne, // the field as a number, unquoted; anything else gives 1
    Constant,    // the constant text as SQL ("''", "'101'", "0", "now()")
};

struct MergedColumn
{
    const char *column;
    ValueKind kind;
    int field;
    const char *constant;
};

} // namespace

struct CatalogueLayout
{
    const char *infNo;
    CatalogueImportPlan::Target target;
    const char *table; // in the catalogue schema for catalogue tables, unqualified for merged
    FirstLine first;
    LineTest test;
    int testField;
    NullRule nullRule;
    std::vector<int> alwaysNull; // written as NULL whatever the field holds
    std::vector<int> dateTimes;  // rewritten as date and time; unreadable gives now
    std::vector<int> dates;      // "0001-01-01" gives 1900-01-01; unreadable gives today
    std::vector<int> leftOut;    // column positions left out of the column and value lists
    int pinyinOf;                // the last column holds the pinyin initials of this field
    int versionField;
    bool versionEveryLine;
    int batch;
    bool keepBackslashes; // escaped for the dialect instead of removed
    bool logFinal;
    const char *updateClause;
    std::vector<MergedColumn> merged; // merged catalogue: the columns in order
};

namespace {

using Target = CatalogueImportPlan::Target;

const char *const KeepVersion
    = " on duplicate key update vali_flag =values(vali_flag),ver_name=values(ver_name) ";
const char *const KeepVersionAndPinyin = " on duplicate key update vali_flag =values(vali_flag),"
                                         "ver_name=values(ver_name),pinyin=values(pinyin) ";

// The catalogue tables, every field by position (200 lines per statement).
const std::vector<CatalogueLayout> &catalogueLayouts()
{
    static const std::vector<CatalogueLayout> layouts = {
        {"1301",
         Target::CatalogueTable,
         "yb_drug_ml",
         FirstLine::StartLine,
         LineTest::None,
         0,
         NullRule::NullOnly,
         {18, 22, 30, 33, 35, 65, 66, 67, 68, 77, 89, 90},
         {80},
         {},
         {},
         -1,
         83,
         false,
         200,
         true,
         true,
         " on duplicate key update mkt_stas =values(mkt_stas),ver_name=values(ver_name) ",
         {}},
        {"1302",
         Target::CatalogueTable,
         "yb_drug_zy",
         FirstLine::StartLine,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
         -1,
         18,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1305",
         Target::CatalogueTable,
         "yb_zlxm",
         FirstLine::StartLine,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOnly,
         {},
         {},
         {11, 12},
         {},
         -1,
         15,
         false,
         200,
         false,
         false,
         " on duplicate key update vali_flag =values(vali_flag),ver_name=values(ver_name),"
         "enddate=values(enddate) ",
         {}},
        {"1306",
         Target::CatalogueTable,
         "yb_yyhc",
         FirstLine::StartLine,
         LineTest::None,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         -1,
         70,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1307",
         Target::CatalogueTable,
         "yb_jbmlk",
         FirstLine::LineZero,
         LineTest::FieldNeitherEmptyNorNull,
         10,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         11,
         22,
         false,
         200,
         false,
         false,
         KeepVersionAndPinyin,
         {}},
        {"1308",
         Target::CatalogueTable,
         "yb_ssczdm",
         FirstLine::LineZero,
         LineTest::FieldNotEmpty,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         -1,
         22,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1309",
         Target::CatalogueTable,
         "yb_mzmtb",
         FirstLine::LineZero,
         LineTest::FieldNotEmpty,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {10},
         -1,
         11,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1310",
         Target::CatalogueTable,
         "yb_bzfyml",
         FirstLine::LineZero,
         LineTest::FieldNotEmpty,
         1,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         -1,
         12,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1311",
         Target::CatalogueTable,
         "yb_rjssdm",
         FirstLine::LineZero,
         LineTest::None,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         -1,
         10,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1313",
         Target::CatalogueTable,
         "yb_ca",
         FirstLine::LineZero,
         LineTest::None,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         -1,
         9,
         false,
         200,
         false,
         false,
         KeepVersion,
         {}},
        {"1314",
         Target::CatalogueTable,
         "yb_zyjbml",
         FirstLine::LineZero,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         6,
         12,
         false,
         200,
         false,
         false,
         KeepVersionAndPinyin,
         {}},
        {"1315",
         Target::CatalogueTable,
         "yb_zyzhml",
         FirstLine::LineZero,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOrEmpty,
         {},
         {},
         {},
         {},
         6,
         12,
         false,
         200,
         false,
         false,
         KeepVersionAndPinyin,
         {}},
    };
    return layouts;
}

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

// The merged catalogue yb_ybml through fixed mappings.
const std::vector<CatalogueLayout> &mergedLayouts()
{
    static const std::vector<CatalogueLayout> layouts = {
        {"1301",
         Target::MergedCatalogue,
         "yb_ybml",
         FirstLine::StartLine,
         LineTest::FieldNeitherEmptyNorNull,
         0,
         NullRule::NullOnly,
         {},
         {},
         {},
         {},
         -1,
         83,
         true,
         1000,
         true,
         true,
         " on duplicate key update mkt_stas =values(mkt_stas),otc_flag=values(otc_flag),"
         "ver_name=values(ver_name) ,vali_flag=values(vali_flag),begndate=values(begndate),"
         "enddate=values(enddate),editdate=values(editdate),`med_chrgitm_type`=values(`med_"
         "chrgitm_type`),`list_type`=values(list_type),`pacspec`=values(pacspec),chemname="
         "values(chemname),min_pac_cnt=values(min_pac_cnt) ",
         {f("hilist_code", 0),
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
        {"1302",
         Target::MergedCatalogue,
         "yb_ybml",
         FirstLine::StartLine,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOnly,
         {},
         {},
         {},
         {},
         -1,
         18,
         false,
         500,
         false,
         false,
         " on duplicate key update vali_flag =values(vali_flag),ver_name=values(ver_name),"
         "editdate=values(editdate),med_chrgitm_type=values(med_chrgitm_type)",
         {f("hilist_code", 0), f("drugstdcode", 0), constant("drug_prodname", "''"),
          f("chemname", 1), constant("otc_flag", "3"), constant("otc_flag_name", "3"),
          dateOf("begndate", 11), dateOf("enddate", 12), f("ver_name", 18), f("vali_flag", 13),
          dateOf("uptime", 16), constant("list_type", "'102'"), constant("editdate", "now()"),
          constant("med_chrgitm_type", "'10'")}},
        {"1305",
         Target::MergedCatalogue,
         "yb_ybml",
         FirstLine::StartLine,
         LineTest::Field0LongerThan1,
         0,
         NullRule::NullOnly,
         {},
         {},
         {},
         {},
         -1,
         15,
         false,
         500,
         false,
         false,
         " on duplicate key update vali_flag =values(vali_flag),ver_name=values(ver_name),"
         "editdate=values(editdate) ",
         {f("hilist_code", 0), f("drugstdcode", 0), constant("drug_prodname", "''"),
          f("chemname", 9), constant("otc_flag", "0"), constant("otc_flag_name", "0"),
          dateOf("begndate", 11), dateOf("enddate", 12), f("ver_name", 15), f("vali_flag", 6),
          dateOf("uptime", 7), constant("list_type", "'201'"), constant("memo", "''"),
          constant("editdate", "now()")}},
    };
    return layouts;
}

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

bool isNullText(QStringView v)
{
    return v == u"null";
}

// A quoted text: single quotes doubled; backslashes removed, or escaped for MySQL.
void appendQuoted(QString &out, QStringView v, bool mysql, bool keepBackslashes)
{
    out += QLatin1Char('\'');
    qsizetype from = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar ch = v[i];
        if (ch != u'\'' && ch != u'\\')
            continue;
        out += v.mid(from, i - from);
        if (ch == u'\'')
            out += QLatin1String("''");
        else if (keepBackslashes)
            out += mysql ? QLatin1String("\\\\") : QLatin1String("\\");
        from = i + 1;
    }
    out += v.mid(from);
    out += QLatin1Char('\'');
}

} // namespace

bool readCatalogueDateTime(QStringView v, QDateTime &out)
{
    v = v.trimmed();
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
    if (v.size() >= 10 && (v[4] == u'-' || v[4] == u'/') && v[7] == v[4]) {
        ok = digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d);
        if (ok && v.size() > 10) {
            ok = v.size() >= 19 && (v[10] == u' ' || v[10] == u'T') && digits(11, 2, h)
                 && v[13] == u':' && digits(14, 2, mi) && v[16] == u':' && digits(17, 2, s);
        }
    } else if (v.size() == 14 || v.size() == 17 || v.size() == 8) {
        ok = digits(0, 4, y) && digits(4, 2, mo) && digits(6, 2, d);
        if (ok && v.size() > 8)
            ok = digits(8, 2, h) && digits(10, 2, mi) && digits(12, 2, s);
    }
    if (!ok)
        return false;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time);
    return true;
}

namespace {

void appendDateTime(QString &out, QStringView v, const QString &fallback)
{
    QDateTime t;
    out += QLatin1Char('\'');
    out += readCatalogueDateTime(v, t) ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                       : fallback;
    out += QLatin1Char('\'');
}

// A plain decimal number (no "inf", "nan" or hexadecimal), the only text written unquoted.
bool isNumber(QStringView v)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(v.trimmed().toString()).hasMatch();
}

QString sqlConstant(const char *constant, bool mysql)
{
    const QString c = QString::fromLatin1(constant);
    if (!mysql && c == QLatin1String("now()"))
        return QStringLiteral("getdate()");
    return c;
}

} // namespace

void splitFields(QStringView line, LineFields &fields)
{
    fields.clear();
    qsizetype from = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\t') {
            fields.append(line.mid(from, i - from));
            from = i + 1;
        }
    }
    fields.append(line.mid(from));
}

bool CatalogueImportPlan::hasLayout(Target target, const QString &infNo)
{
    return findLayout(target, infNo) != nullptr;
}

QString CatalogueImportPlan::catalogueTable(const QString &infNo)
{
    const CatalogueLayout *l = findLayout(Target::CatalogueTable, infNo);
    return l ? QString::fromLatin1(l->table) : QString();
}

bool CatalogueImportPlan::prepare(Query &query, Target target, const QString &infNo,
                                  const QString &schema, Dialect dialect)
{
    this->target = target;
    layout = findLayout(target, infNo);
    if (!layout)
        return false;
    mysql = dialect == Dialect::MySql;
    const QDateTime now = QDateTime::currentDateTime();
    nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    todayText = now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");

    QStringList columns;
    if (target == Target::CatalogueTable) {
        tableName = schema + QString::fromLatin1(layout->table);
        if (Idb::instance().Open(query, QStringLiteral("select * from ") + tableName
                                            + QStringLiteral(" where 1=2"))
            != 0)
            return false;
        const QStringList names = query.fieldNames();
        query.close();
        columnCount = int(names.size());
        for (int i = 0; i < columnCount; ++i)
            if (!contains(layout->leftOut, i))
                columns << quoteIdentifier(names[i], dialect);
    } else {
        tableName = QString::fromLatin1(layout->table);
        QStringList names;
        for (const MergedColumn &c : layout->merged)
            names << quoteIdentifier(QString::fromLatin1(c.column), dialect);
        if (Idb::instance().Open(query, QStringLiteral("select ") + names.join(QLatin1Char(','))
                                            + QStringLiteral(" from ") + tableName
                                            + QStringLiteral(" where 1=2"))
            != 0)
            return false;
        query.close();
        columns = names;
        columnCount = int(names.size());
    }
    writtenCount = int(columns.size());
    if (writtenCount == 0)
        return false;
    prefix = QStringLiteral("insert into ") + tableName + QLatin1Char('(')
             + columns.join(QLatin1Char(',')) + QStringLiteral(")values");
    return true;
}

int CatalogueImportPlan::firstLine(int importStartLine) const
{
    if (!layout || layout->first == FirstLine::LineZero)
        return 0;
    return qMax(0, importStartLine);
}

int CatalogueImportPlan::batchSize() const
{
    return layout ? layout->batch : 200;
}

bool CatalogueImportPlan::appendRow(const LineFields &fields, QString &gathered) const
{
    if (!layout)
        return false;
    // A line without any text carries no row (a blank line inside or at the end of a file).
    if (fields.size() == 1 && fields[0].trimmed().isEmpty())
        return false;
    const auto field = [&](int i) {
        return i < fields.size() ? fields[i] : QStringView();
    };
    switch (layout->test) {
    case LineTest::None:
        break;
    case LineTest::Field0LongerThan1:
        if (field(0).size() <= 1)
            return false;
        break;
    case LineTest::FieldNotEmpty:
        if (field(layout->testField).isEmpty())
            return false;
        break;
    case LineTest::FieldNeitherEmptyNorNull: {
        const QStringView t = field(layout->testField).trimmed();
        if (t.isEmpty() || isNullText(t))
            return false;
        break;
    }
    }

    const bool keep = layout->keepBackslashes;
    gathered += QLatin1Char('(');
    if (target == Target::MergedCatalogue) {
        for (const MergedColumn &c : layout->merged) {
            const QStringView v = field(c.field);
            switch (c.kind) {
            case ValueKind::Field:
                if (isNullText(v))
                    gathered += QLatin1String("null");
                else
                    appendQuoted(gathered, v, mysql, keep);
                break;
            case ValueKind::DateTime:
                if (isNullText(v))
                    gathered += QLatin1String("null");
                else
                    appendDateTime(gathered, v, nowText);
                break;
            case ValueKind::NumberOrOne:
                // Written unquoted only when it is a number: nothing else reaches the text.
                if (isNumber(v))
                    gathered += v.trimmed();
                else
                    gathered += QLatin1Char('1');
                break;
            case ValueKind::Constant:
                gathered += sqlConstant(c.constant, mysql);
                break;
            }
            gathered += QLatin1Char(',');
        }
    } else {
        // Fields beyond the table's columns are dropped, missing ones read as empty.
        const int filled = columnCount - (layout->pinyinOf >= 0 ? 1 : 0);
        for (int i = 0; i < filled; ++i) {
            if (contains(layout->leftOut, i))
                continue;
            const QStringView v = field(i);
            if (contains(layout->alwaysNull, i)) {
                gathered += QLatin1String("null");
            } else if (contains(layout->dateTimes, i)) {
                if (isNullText(v))
                    gathered += QLatin1String("null");
                else
                    appendDateTime(gathered, v, nowText);
            } else if (contains(layout->dates, i)) {
                if (isNullText(v))
                    gathered += QLatin1String("null");
                else if (v.left(10) == u"0001-01-01")
                    gathered += QLatin1String("'1900-01-01 00:00:00'");
                else
                    appendDateTime(gathered, v, todayText);
            } else if (isNullText(v)
                       || (layout->nullRule == NullRule::NullOrEmpty && v.isEmpty())) {
                gathered += QLatin1String("null");
            } else {
                appendQuoted(gathered, v, mysql, keep);
            }
            gathered += QLatin1Char(',');
        }
        if (layout->pinyinOf >= 0) {
            // An empty name has empty initials.
            appendQuoted(gathered, GetPinyinInitials(field(layout->pinyinOf).toString()), mysql,
                         keep);
            gathered += QLatin1Char(',');
        }
    }
    gathered.chop(1);
    gathered += QStringLiteral("),");
    return true;
}

QString CatalogueImportPlan::versionOf(const LineFields &fields) const
{
    if (!layout || layout->versionField < 0 || layout->versionField >= fields.size())
        return QString();
    return fields[layout->versionField].trimmed().toString();
}

bool CatalogueImportPlan::versionOfEveryLine() const
{
    return layout && layout->versionEveryLine;
}

QString CatalogueImportPlan::statement(const QString &gathered) const
{
    QString sql;
    sql.reserve(prefix.size() + gathered.size() + 400);
    sql += prefix;
    sql += QStringView(gathered).chopped(gathered.endsWith(QLatin1Char(',')) ? 1 : 0);
    if (mysql && layout)
        sql += QString::fromLatin1(layout->updateClause);
    return sql;
}

bool CatalogueImportPlan::logsFinalStatement() const
{
    return layout && layout->logFinal;
}

QString CatalogueImportPlan::emptyingStatement() const
{
    return QStringLiteral("delete from ") + tableName;
}

} // namespace htsys::db
