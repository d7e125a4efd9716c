/*
 * Turns the lines of price and catalogue files into batched bound statements, with one rule set
 * per MakerLayout. A rule set gives the first line to read, which lines are taken, the batch size,
 * each statement with the field and conversion of every placeholder, and SQL to run before and
 * after. MakerFilePlan finds its layout's rules. prepare expands the schema prefix, or for
 * DrugList builds an insert from the live table. takes filters a line, and appendRows adds one row
 * of values per statement. MakerFileStore runs one-off maintenance statements on the shared query.
 */
#include "stores/MakerFileStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QLocale>

#include <cmath>
#include <vector>

namespace htsys::db {

namespace {

// How a bound value is made from the line.
enum class Rule {
    Text,            // the field as it stands
    Trimmed,         // the field without surrounding blanks
    // Example: "3" gives "03", "-5" gives "-05", "123" stays "123", and a non-number gives "00".
    Level,           // an integer (0 when the field is none) with at least two digits
    // Example: "12.50" gives "12.5"; blank, unparsable or non-finite text gives "0".
    Price,           // a number (0 when none) in its shortest decimal form
    Price2,          // the same with two decimals
    Price4,          // the same with four decimals
    // Example: a blank or non-numeric field gives 1, while "0" stays 0.
    IntegerOrOne,    // an integer, 1 when the field is none
    NegotiatedFlag,  // '1' when the field reads exactly "国谈药品", else '0'
    NullWord,        // "null" is NULL, any other field its text
    // Only the untrimmed field is tested, so " null" and a single blank are bound as text.
    NullOrEmptyWord, // an empty field or "null" in any letter case is NULL
    Null,            // always NULL
    Empty,           // always the empty text
};

struct ColumnRule
{
    Rule rule;
    // fieldAt gives an empty view for -1 or for an index past the line's end, so such a column
    // reads as an empty field.
    int field = -1;
};

// Which lines a layout takes.
enum class Take {
    CodeWithPrice, // field 0 not blank and a price above 0 in field 1
    NotHerbal,     // the field not blank and not starting with "T"
    CodeAndRemark, // fields 0 and 2 not blank
    NotBlank,      // the field not blank
};

// A statement only some taken lines write.
enum class When {
    Always,
    Negotiated, // field 3, trimmed, reads "国谈药品"
};

struct StatementRule
{
    // inSchema replaces every "qtk." in the text with the schema; statements without it are left
    // as written.
    const char *sql; // "qtk." stands for the catalogue schema
    std::vector<ColumnRule> columns;
    When when = When::Always;
};

const QByteArray Negotiated = QByteArrayLiteral("国谈药品");

ColumnRule text(int field)
{
    return {Rule::Text, field};
}

// Only the code and the price are placeholders; the limit type, handling, region and dates are
// fixed in the text.
const char *const PriceLimitInsert
    = "insert into qtk.yb_over_price(hilist_code,hilist_lmtpric_type,overlmt_dspo_way,"
      "insu_admdvs,begndate,hilist_pric_uplmt_amt,vali_flag,xzrq)values(?,0,1,'330000',"
      "date_format(now(),'%Y-%m-%d'),?,1,now())";
const char *const RemarkUpdate = "update qtk.yb_ka02 set chrgitm_lv=?,memo=? where hilist_code=?";
// Written without "qtk.", so this statement is never given the schema.
const char *const NegotiatedUpdate = "update tr_matecode_ext a, tr_matecode b set a.gtyp=1 "
                                     "where a.gid=b.gid and a.ybcode=?";
// Appended to both catalogue inserts, so a code already present is updated instead of rejecting
// the row.
const char *const CatalogueUpdate
    = " on duplicate key update hilist_pric_uplmt_amt=values(hilist_pric_uplmt_amt),"
      "`chrgitm_lv`=values(`chrgitm_lv`), convrat=values(convrat),`gtyp`=values(gtyp),"
      "`jcyp` =values(jcyp),mkt_stas=values(mkt_stas),`vali_flag`=values(vali_flag),"
      "editdate=now(),`hilist_name`=values(hilist_name)";
// 18 placeholders, matching the 18 fields that changeColumns produces.
const char *const ChangeColumns = "insert into `chageprice`(`hilist_code`, `fl`, `ybmc`, `ybjx`, "
                                  "`bz`, `zbid`, `zbmc`, `spm`, `jx`,`gg`, `dw`, `zhb`, `bzcz`, "
                                  "`sccs`, `zfbz`, `bg`, `bgyy`, `yplx`)values(?,?,?,?,?,?,?,?,?,?,"
                                  "?,?,?,?,?,?,?,?)";

// The catalogue layout of "price.txt": 17 fields, a header line.
std::vector<ColumnRule> catalogueColumns()
{
    // Eleven values in placeholder order: code, level, chemname and hilist_name (both field 7),
    // price, dosage form, maker, convrat, min_pacunt, the gtyp flag and pacspec.
    return {text(1),
            {Rule::Level, 2},
            text(7),
            text(7),
            {Rule::Price4, 15},
            text(9),
            text(14),
            {Rule::IntegerOrOne, 12},
            text(11),
            {Rule::NegotiatedFlag, 16},
            {Rule::Trimmed, 10}};
}

// Field i feeds placeholder i, except index 4 (the bz column), which takes the remark rule
// instead.
std::vector<ColumnRule> changeColumns(Rule each, Rule remark)
{
    std::vector<ColumnRule> columns;
    for (int i = 0; i < 18; ++i)
        columns.push_back({i == 4 ? remark : each, i});
    return columns;
}

} // namespace

struct MakerLayoutRules
{
    MakerLayout layout;
    int firstLine = 0;
    int fields = 0; // the minimum count a line is padded to
    Take take = Take::NotBlank;
    int takeField = 0;
    int batch = 500;
    std::vector<StatementRule> statements;
    std::vector<const char *> before = {};
    std::vector<const char *> after = {};
};

namespace {

const std::vector<MakerLayoutRules> &layoutRules()
{
    // The rules keep c_str() pointers into these strings. They are static locals, built on the
    // first call before the rules vector, so the pointers outlive every plan.
    static const std::string catalogueInsert
        = std::string("insert into yb_ybml(hilist_code,`chrgitm_lv`,`chemname`,`hilist_name`,"
                      "begndate,hilist_pric_uplmt_amt,vali_flag,drug_dosform,prodentp_name,"
                      "convrat,`min_pacunt`,`gtyp`,`jcyp`,wubi,pinyin,editdate,mkt_stas,pacspec)"
                      "values(?,?,?,?,now(),?,1,?,?,?,?,?,0,'','',now(),'已上市',?)")
          + CatalogueUpdate;
    static const std::string temporaryInsert
        = std::string("insert into yb_ybml_tmp(hilist_code,`chrgitm_lv`,`chemname`,`hilist_name`,"
                      "begndate,hilist_pric_uplmt_amt,vali_flag,drug_dosform,prodentp_name,"
                      "convrat,`min_pacunt`,`gtyp`,`jcyp`,wubi,pinyin,editdate,mkt_stas,pacspec)"
                      "values(?,?,?,?,now(),?,1,?,?,?,?,?,0,'','',null,'已上市',?)")
          + CatalogueUpdate;
    // Seven placeholders: code, level, chemname, name, price, min_pacunt and memo. Unlike the
    // other catalogue inserts, a duplicate here also refreshes min_pacunt and memo.
    static const std::string treatmentInsert
        = std::string("insert into yb_ybml(hilist_code,`chrgitm_lv`,`chemname`,`hilist_name`,"
                      "begndate,hilist_pric_uplmt_amt,vali_flag,drug_dosform,prodentp_name,"
                      "convrat,`min_pacunt`,`gtyp`,`jcyp`,wubi,pinyin,editdate,mkt_stas,memo)"
                      "values(?,?,?,?,now(),?,1,'','',1,?,'0',0,'','',now(),'已上市',?)")
          + " on duplicate key update hilist_pric_uplmt_amt=values(hilist_pric_uplmt_amt),"
            "`chrgitm_lv`=values(`chrgitm_lv`), convrat=values(convrat),`gtyp`=values(gtyp),"
            "`jcyp`=values(jcyp),mkt_stas=values(mkt_stas),`vali_flag`=values(vali_flag),"
            "editdate=now(),`hilist_name`=values(hilist_name),min_pacunt=values(min_pacunt),"
            "memo=values(memo)";
    static const std::string limitsInsert
        = std::string(PriceLimitInsert)
          + " on duplicate key update begndate=values(begndate),hilist_pric_uplmt_amt=values("
            "hilist_pric_uplmt_amt),vali_flag=values(vali_flag),xzrq=now()";
    static const std::string pricesInsert
        = std::string(PriceLimitInsert)
          + " on duplicate key update hilist_pric_uplmt_amt=values(hilist_pric_uplmt_amt)";
    static const std::string localChanges
        = std::string(ChangeColumns) + " on duplicate key update bz=values(bz)";
    // The first row of a code stays: the table was emptied before.
    static const std::string serverChanges
        = std::string(ChangeColumns) + " on duplicate key update hilist_code=hilist_code";
    // Copies every staged row into yb_ybml, column for column. editdate keeps the time set by the
    // first after-step, or becomes now when it is still null. An existing code only has vali_flag
    // replaced.
    static const std::string mergeTemporary = [] {
        QStringList columns, values;
        for (const QString &c : mergedCatalogueColumns()) {
            columns << QLatin1Char('`') + c + QLatin1Char('`');
            values << (c == QLatin1String("editdate") ? QStringLiteral("IFNULL(`editdate`,NOW())")
                                                      : QLatin1Char('`') + c + QLatin1Char('`'));
        }
        return (QStringLiteral("insert into yb_ybml(") + columns.join(QLatin1Char(','))
                + QStringLiteral(") select ") + values.join(QLatin1Char(','))
                + QStringLiteral(" from yb_ybml_tmp ON DUPLICATE KEY UPDATE "
                                 "vali_flag=VALUES(vali_flag)"))
            .toStdString();
    }();

    // takeField defaults to 0, so the first three layouts key on field 0. The catalogue layouts
    // skip a header line and key on field 1.
    static const std::vector<MakerLayoutRules> rules = {
        {.layout = MakerLayout::PriceLimits,
         .fields = 4,
         .take = Take::CodeWithPrice,
         .batch = 1000,
         .statements = {{limitsInsert.c_str(), {text(0), {Rule::Price, 1}}},
                        {RemarkUpdate, {text(3), text(2), text(0)}},
                        {NegotiatedUpdate, {text(0)}, When::Negotiated}}},
        {.layout = MakerLayout::ServerPrices,
         .fields = 4,
         .take = Take::NotHerbal,
         .statements = {{pricesInsert.c_str(), {text(0), {Rule::Price, 1}}},
                        {RemarkUpdate, {text(3), text(2), text(0)}},
                        {NegotiatedUpdate, {text(0)}, When::Negotiated}}},
        {.layout = MakerLayout::Restrictions,
         .fields = 3,
         .take = Take::CodeAndRemark,
         .statements = {{"update qtk.yb_ka02 set memo=? where hilist_code=?", {text(2), text(0)}}},
         .before = {"update qtk.yb_ka02 set memo=''"}},
        {.layout = MakerLayout::PaymentPrices,
         .firstLine = 1,
         .fields = 17,
         .take = Take::NotHerbal,
         .takeField = 1,
         .statements = {{catalogueInsert.c_str(), catalogueColumns()}}},
        {.layout = MakerLayout::TemporaryCatalogue,
         .firstLine = 1,
         .fields = 17,
         .take = Take::NotHerbal,
         .takeField = 1,
         .batch = 1000,
         .statements = {{temporaryInsert.c_str(), catalogueColumns()}},
         // Rows of an earlier run would take part in the merge: the staging table starts empty.
         .before = {"delete from yb_ybml_tmp"},
         .after = {"UPDATE   yb_ybml_tmp a,chageprice b SET a.editdate=NOW(),a.vali_flag=case bg "
                   "when '停用' then '0' ELSE '1' END WHERE a.hilist_code=b.hilist_code;",
                   "UPDATE yb_ybml_tmp SET yb_ybml_tmp.hilist_pric_uplmt_amt=0 WHERE "
                   "yb_ybml_tmp.vali_flag='0';",
                   mergeTemporary.c_str(),
                   "UPDATE   yb_ybml a,yb_ybml_tmp b SET a.editdate=NOW(),a.vali_flag=b.vali_flag,"
                   "a.hilist_pric_uplmt_amt=b.hilist_pric_uplmt_amt WHERE a.hilist_code="
                   "b.hilist_code AND ifnull(a.hilist_pric_uplmt_amt,0)<>ifnull(b.hilist_pric_"
                   "uplmt_amt,0);"}},
        {.layout = MakerLayout::TreatmentItems,
         .firstLine = 1,
         .fields = 17,
         .take = Take::NotBlank,
         .takeField = 1,
         .statements
         = {{treatmentInsert.c_str(),
             {text(9), {Rule::Level, 4}, text(8), text(2), {Rule::Price2, 10}, text(5), text(6)}}}},
        {.layout = MakerLayout::ChangesLocal,
         .firstLine = 1,
         .fields = 18,
         .batch = 1000,
         .statements = {{localChanges.c_str(), changeColumns(Rule::NullWord, Rule::Null)}},
         .before = {"delete from chageprice"}},
        {.layout = MakerLayout::ChangesServer,
         .fields = 18,
         .batch = 1000,
         .statements = {{serverChanges.c_str(), changeColumns(Rule::Text, Rule::Empty)}},
         .before = {"delete from chageprice"}},
        {.layout = MakerLayout::DrugList, .batch = 200, .statements = {}},
    };
    // TemporaryCatalogue's after-steps depend on their order. Staged rows are first marked from
    // chageprice, disabled ones get price 0, then the stage is merged, and finally yb_ybml takes
    // any price that differs.
    return rules;
}

const MakerLayoutRules *findRules(MakerLayout layout)
{
    for (const MakerLayoutRules &r : layoutRules())
        if (r.layout == layout)
            return &r;
    return nullptr;
}

QByteArrayView fieldAt(const LineFields &fields, int i)
{
    return i >= 0 && i < fields.size() ? fields[i] : QByteArrayView();
}

bool fieldInteger(QByteArrayView field, int &value)
{
    bool ok = false;
    value = trimmedField(field).toInt(&ok);
    return ok;
}

QByteArray levelText(QByteArrayView field)
{
    int level = 0;
    if (!fieldInteger(field, level))
        level = 0;
    // Widening before qAbs keeps the smallest int from overflowing when negated.
    const QByteArray digits = QByteArray::number(qAbs(qint64(level))).rightJustified(2, '0');
    return level < 0 ? '-' + digits : digits;
}

void addValue(BulkRows &rows, const ColumnRule &c, const LineFields &fields)
{
    const QByteArrayView v = fieldAt(fields, c.field);
    switch (c.rule) {
    case Rule::Text:
        rows.addUtf8(v);
        break;
    case Rule::Trimmed:
        rows.addUtf8(trimmedField(v));
        break;
    case Rule::Level:
        rows.addUtf8(levelText(v));
        break;
    case Rule::Price:
        rows.addUtf8(shortestDecimal(fieldPrice(v)));
        break;
    case Rule::Price2:
        rows.addUtf8(QByteArray::number(fieldPrice(v), 'f', 2));
        break;
    case Rule::Price4:
        rows.addUtf8(QByteArray::number(fieldPrice(v), 'f', 4));
        break;
    case Rule::IntegerOrOne: {
        int n = 1;
        // fieldInteger overwrites n even when parsing fails, so the fallback to 1 is chosen here.
        rows.addUtf8(QByteArray::number(fieldInteger(v, n) ? n : 1));
        break;
    }
    case Rule::NegotiatedFlag:
        // The field is compared untrimmed, so surrounding blanks give "0", while When::Negotiated
        // trims and would still match.
        rows.addUtf8(v == Negotiated ? "1" : "0");
        break;
    case Rule::NullWord:
        if (v == "null")
            rows.addNull();
        else
            rows.addUtf8(v);
        break;
    case Rule::NullOrEmptyWord:
        // Any letter case of the four bytes counts, so "NULL" and "Null" both bind as NULL.
        if (v.isEmpty() || (v.size() == 4 && QByteArray(v.data(), 4).toLower() == "null"))
            rows.addNull();
        else
            rows.addUtf8(v);
        break;
    case Rule::Null:
        rows.addNull();
        break;
    case Rule::Empty:
        rows.addUtf8("");
        break;
    }
}

QString inSchema(const char *sql, const QString &schema)
{
    return QString::fromUtf8(sql).replace(QStringLiteral("qtk."), schema);
}

} // namespace

const QStringList &mergedCatalogueColumns()
{
    // Both the insert column list and the select list of the merge follow this order, so yb_ybml
    // and yb_ybml_tmp both need every one of these names.
    static const QStringList columns = {
        "hilist_code",    "drugstdcode",      "drug_prodname", "chemname",  "drug_dosform",
        "used_frqu",      "otc_flag",         "otc_flag_name", "begndate",  "enddate",
        "min_pac_cnt",    "min_pacunt",       "min_prepunt",   "convrat",   "wubi",
        "pinyin",         "prodentp_code",    "prodentp_name", "chld_medc", "pacspec",
        "aprvno",         "pacmatl",          "mkt_stas",      "ver_name",  "hilist_pric_uplmt_amt",
        "selfpay_prop",   "med_chrgitm_type", "chrgitm_lv",    "list_type", "hilist_name",
        "memo",           "vali_flag",        "uptime",        "editdate",  "med_use_flag",
        "matn_used_flag", "hilist_use_type",  "lmt_cpnd_type", "gtyp",      "jcyp"};
    return columns;
}

QByteArrayView trimmedField(QByteArrayView field)
{
    // Every byte up to and including the space goes, so tabs, CR and LF are trimmed as well; UTF-8
    // bytes above 0x7F are kept.
    while (!field.isEmpty() && uchar(field.front()) <= ' ')
        field = field.sliced(1);
    while (!field.isEmpty() && uchar(field.back()) <= ' ')
        field.chop(1);
    return field;
}

bool fieldNumber(QByteArrayView field, double &value)
{
    const QByteArrayView t = trimmedField(field);
    bool ok = false;
    // Text left empty by trimming never sets ok, so it gives 0 and false, just as unparsable or
    // non-finite text does.
    value = t.isEmpty() ? 0 : QByteArray(t.data(), t.size()).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        value = 0;
        return false;
    }
    return true;
}

double fieldPrice(QByteArrayView field)
{
    double value = 0;
    return fieldNumber(field, value) ? value : 0;
}

QByteArray shortestDecimal(double value)
{
    // Tested first so that -0.0, which compares equal to 0, is also written as "0".
    if (value == 0)
        return QByteArrayLiteral("0");
    return QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
}

MakerFilePlan::MakerFilePlan(MakerLayout layout)
    : rules(findRules(layout))
{}

bool MakerFilePlan::prepare(Query &query, const QString &schema, Dialect dialect)
{
    // Cleared first so a repeated prepare leaves no statements from an earlier run.
    statements.clear();
    parameters.clear();
    beforeLines.clear();
    afterLines.clear();
    if (!rules)
        return false;
    // "where 1=2" returns no rows, only the column names and types. The one insert has a
    // placeholder for each column of the live table.
    if (rules->layout == MakerLayout::DrugList) {
        const QString table = schema + QStringLiteral("yb_drug_ml");
        if (Idb::instance().Open(query, QStringLiteral("select * from ") + table
                                            + QStringLiteral(" where 1=2"))
            != 0)
            return false;
        const QStringList names = query.fieldNames();
        textColumns.clear();
        for (int i = 0; i < names.size(); ++i) {
            const int type = query.fieldTypeId(i);
            // Columns of string, byte-array or unknown type are marked as text, in column order.
            textColumns << (type == QMetaType::QString || type == QMetaType::QByteArray
                            || type == QMetaType::UnknownType);
        }
        query.close();
        columnNames = names;
        columnCount = int(names.size());
        if (columnCount == 0)
            return false;
        QStringList columns, values;
        for (const QString &n : names) {
            columns << quoteIdentifier(n, dialect);
            values << QStringLiteral("?");
        }
        // A code already there is left as it is.
        statements << QStringLiteral("insert into ") + table + QLatin1Char('(')
                          + columns.join(QLatin1Char(',')) + QStringLiteral(")values(")
                          + values.join(QLatin1Char(','))
                          + QStringLiteral(") on duplicate key update ") + columns.first()
                          + QLatin1Char('=') + columns.first();
        // parameters holds each statement's placeholder count, at the same index as statements.
        parameters << columnCount;
        return true;
    }
    for (const StatementRule &s : rules->statements) {
        statements << inSchema(s.sql, schema);
        parameters << int(s.columns.size());
    }
    for (const char *sql : rules->before)
        beforeLines << inSchema(sql, schema);
    for (const char *sql : rules->after)
        afterLines << inSchema(sql, schema);
    return true;
}

MakerLayout MakerFilePlan::layout() const
{
    return rules ? rules->layout : MakerLayout::PriceLimits;
}

int MakerFilePlan::firstLine() const
{
    return rules ? rules->firstLine : 0;
}

int MakerFilePlan::batchLines() const
{
    return rules ? rules->batch : 500;
}

bool MakerFilePlan::takes(const LineFields &fields) const
{
    if (!rules)
        return false;
    // The key field is trimmed first, so a field of only blanks counts as blank.
    const QByteArrayView key = trimmedField(fieldAt(fields, rules->takeField));
    switch (rules->take) {
    case Take::CodeWithPrice:
        // Field 1 must parse to more than zero, so "0", a blank or a word skips the line.
        return !key.isEmpty() && fieldPrice(fieldAt(fields, 1)) > 0;
    case Take::NotHerbal:
        // Only an uppercase 'T' after trimming excludes a line, so " T12" is skipped and "t12" is
        // taken.
        return !key.isEmpty() && !key.startsWith('T');
    case Take::CodeAndRemark:
        return !key.isEmpty() && !trimmedField(fieldAt(fields, 2)).isEmpty();
    case Take::NotBlank:
        return !key.isEmpty();
    }
    return false;
}

bool MakerFilePlan::appendRows(const LineFields &fields, QList<BulkRows> &rows) const
{
    if (!takes(fields))
        return false;
    // Field i fills column i of the one statement, so fields missing from a short line bind as
    // NULL.
    if (rules->layout == MakerLayout::DrugList) {
        for (int i = 0; i < columnCount; ++i)
            addValue(rows[0], {Rule::NullOrEmptyWord, i}, fields);
        return true;
    }
    // rows must hold one BulkRows per statement, at the statement's index.
    for (int s = 0; s < int(rules->statements.size()); ++s) {
        const StatementRule &statement = rules->statements[size_t(s)];
        // A line without the marker adds nothing to this statement, so its rows can be fewer than
        // the other statements'.
        if (statement.when == When::Negotiated
            && trimmedField(fieldAt(fields, 3)) != QByteArrayView(Negotiated))
            continue;
        for (const ColumnRule &c : statement.columns)
            addValue(rows[s], c, fields);
    }
    return true;
}

qint64 MakerFileStore::packetLimit()
{
    // A failed query or an empty result gives 0.
    if (Idb::instance().Open(query, QStringLiteral("select @@max_allowed_packet")) != 0
        || query.isEmpty())
        return 0;
    const qint64 limit = query.value(0).toLongLong();
    query.close();
    return limit;
}

int MakerFileStore::clearPaymentPrices()
{
    // Codes starting with 0, T, Q or J, and rows whose price is already 0, are left unchanged.
    return Idb::instance().Exec(
        query, QStringLiteral("update yb_ybml set hilist_pric_uplmt_amt=0,editdate=now(),"
                              "hilist_name='' where hilist_pric_uplmt_amt>0 and "
                              "left(hilist_code,1) not in('0','T','Q','J') "));
}

int MakerFileStore::clearHerbalPrices(const QString &schema)
{
    return Idb::instance().Exec(query, QStringLiteral("update %1yb_over_price set "
                                                      "hilist_pric_uplmt_amt=0  where "
                                                      "left(hilist_code,1) ='T' ")
                                           .arg(schema));
}

int MakerFileStore::ensureChangeTable(Dialect dialect)
{
    // An existing table is kept as it is. Only the non-SQL Server form declares hilist_code as
    // primary key, which the duplicate-key clauses of the change layouts rely on.
    if (TableExists(QStringLiteral("chageprice"), QStringLiteral("IsUserTable")))
        return 0;
    if (dialect == Dialect::SqlServer)
        return Idb::instance().Exec(
            query,
            QStringLiteral("create table chageprice([hilist_code][varchar](50),[fl][varchar](10),"
                           "[ybmc][varchar](300),[ybjx][varchar](50),[bz][varchar](100),[zbid]"
                           "[varchar](50),[zbmc][varchar](300),[spm][varchar](200),[jx][varchar]"
                           "(200),[gg][varchar](200),[dw][varchar](30),[zhb][varchar](10),[bzcz]"
                           "[varchar](100),[sccs][varchar](200),[zfbz][varchar](12),[bg][varchar]"
                           "(50),[bgyy][varchar](100),[yplx][varchar](100))"));
    return Idb::instance().Exec(
        query,
        QStringLiteral("create table chageprice(hilist_code varchar (50) not null,fl varchar "
                       "(10),ybmc varchar (300),ybjx varchar (50),bz varchar (100),zbid varchar "
                       "(50),zbmc varchar (300),spm varchar (200),jx varchar (200),gg varchar "
                       "(200),dw varchar (30),zhb varchar (10),bzcz varchar (100),sccs varchar "
                       "(200),zfbz varchar (12),bg varchar (50),bgyy varchar (100),yplx varchar "
                       "(100),primary key (hilist_code)) ENGINE = innodb ;"));
}

int MakerFileStore::setHerbalLimit(const QString &schema, const QString &code,
                                   const QByteArray &price, const QString &area)
{
    Idb &db = Idb::instance();
    // Counts the code's rows in the fixed region or in any region whose first four characters
    // match area's.
    if (db.Open(query,
                QStringLiteral("select count(*) from %1yb_over_price where hilist_code=:code and "
                               "(insu_admdvs=:province or left(insu_admdvs,4)=:area)")
                    .arg(schema),
                {{QStringLiteral(":code"), stores::boundText(code)},
                 {QStringLiteral(":province"), QStringLiteral("330000")},
                 {QStringLiteral(":area"), stores::boundText(area.left(4))}})
        != 0)
        return -1;
    // An empty result counts as no row.
    const bool exists = !query.isEmpty() && query.value(0).toInt() > 0;
    query.close();
    // The update matches on the code alone, so every region's row of that code gets the price.
    if (exists)
        return stores::execByKey(query,
                                 QStringLiteral("update %1yb_over_price set vali_flag='1',"
                                                "enddate=null,hilist_pric_uplmt_amt=:price where "
                                                "hilist_code=:code")
                                     .arg(schema),
                                 {{QStringLiteral(":code"), stores::boundText(code)}},
                                 {{QStringLiteral(":price"), QString::fromLatin1(price)}});
    return db.Exec(query,
                   QStringLiteral("insert into %1yb_over_price(hilist_code,hilist_lmtpric_type,"
                                  "overlmt_dspo_way,insu_admdvs,begndate,hilist_pric_uplmt_amt,"
                                  "vali_flag,xzrq)values(:code,'0','1','330000',curdate(),:price,"
                                  "'1',now())")
                       .arg(schema),
                   {{QStringLiteral(":code"), stores::boundText(code)},
                    {QStringLiteral(":price"), QString::fromLatin1(price)}});
}

int MakerFileStore::replaceHerbalLimit(const QString &schema, const QString &code,
                                       const QByteArray &price)
{
    Idb &db = Idb::instance();
    // A blank code is refused here with -1, so the insert never runs.
    if (stores::execByKey(
            query,
            QStringLiteral("delete from %1yb_over_price where hilist_code=:code").arg(schema),
            {{QStringLiteral(":code"), stores::boundText(code)}})
        != 0)
        return -1;
    return db.Exec(query,
                   QStringLiteral("insert into %1yb_over_price(hilist_code,hilist_lmtpric_type,"
                                  "overlmt_dspo_way,insu_admdvs,begndate,hilist_pric_uplmt_amt,"
                                  "vali_flag,xzrq)values(:code,0,1,'330000',curdate(),:price,1,"
                                  "now())")
                       .arg(schema),
                   {{QStringLiteral(":code"), stores::boundText(code)},
                    {QStringLiteral(":price"), QString::fromLatin1(price)}});
}

int MakerFileStore::setHerbalPriceByName(const QString &nameKey, const QByteArray &price,
                                         const QString &level, const QString &name)
{
    // A null name keeps HILIST_NAME equal to the row's own chemname. Any non-null name, an empty
    // one included, is bound as :name.
    const QString insuranceName
        = name.isNull() ? QStringLiteral("chemname") : QStringLiteral(":name");
    db::Bindings values = {{QStringLiteral(":price"), QString::fromLatin1(price)}};
    if (!name.isNull())
        values.append({QStringLiteral(":name"), stores::boundText(name)});
    values.append({QStringLiteral(":level"), stores::boundText(level)});
    // Full-width parentheses in chemname become ASCII ones before the comparison, so the key must
    // use ASCII parentheses to match.
    return stores::execByKey(
        query,
        QStringLiteral("update yb_ybml set vali_flag='1',enddate=null,hilist_pric_uplmt_amt="
                       ":price,editdate=now(),MED_CHRGITM_TYPE='10',HILIST_NAME=%1,chrgitm_lv="
                       ":level where replace(replace(chemname,'）',')'),'（','(') =:key")
            .arg(insuranceName),
        {{QStringLiteral(":key"), stores::boundText(nameKey)}}, values);
}

} // namespace htsys::db
