/*
 * Reads an insured person from the platform with the 1101 query into the context's InsuredPerson
 * and the local tables, or loads a stored person back into that structure. Tx1101QueryPsnInfo
 * refuses a card read without its inner number and sends only the given criteria. Every reply
 * amount is checked before InsuredPerson is touched. The fields are then filled from baseinfo and
 * from the first enrolment and first identity. The enrolment and identity rows for the person are
 * replaced, this year's cumulative amount is taken from a 5206 query, and the person row is
 * upserted. LoadInsuredPerson reads that row back into the same structure and may switch AreaMode.
 */
#include "transactions/InsuredPerson.h"

#include "Dialogs.h"
#include "ExactDecimal.h"
#include "ModuleContext.h"
#include "stores/InsuredPersonStore.h"
#include "transactions/QueryReply.h"
#include "transactions/ServiceQueries.h"
#include "transactions/SignIn.h"

#include <QDate>

#include <QtNumeric>

#include <cmath>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// The stored age; a value that cannot be read counts as 1.
int ageOf(const QString &text)
{
    // For example, "45" gives 45, "45.7" truncates to 45, and empty or non-numeric text gives 1.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? int(d) : 1;
}

// A member the platform may send as "null": an empty text in the record.
QString textOrEmpty(const ordered_json &object, const char *name)
{
    const QString t = memberText(object, name);
    // Only the exact text "null" is emptied; any other text is returned unchanged.
    return t == QLatin1String("null") ? QString() : t;
}

// The age is a number the platform may give with decimals: rounded to whole years.
int roundedAge(const ordered_json &value)
{
    bool ok = false;
    const double years = jsonText(value).trimmed().toDouble(&ok);
    // lround rounds halves away from zero, so "45.5" gives 46. Text that cannot be read, or an
    // infinite value, gives 0.
    return ok && std::isfinite(years) ? int(std::lround(years)) : 0;
}

// exp_content carries the account balances of this year and of earlier years, as a JSON
// object or as the text of one.
ordered_json balancesOf(const ordered_json &expContent)
{
    ordered_json content = expContent;
    // Parsing runs without exceptions. Text that is not valid JSON yields a value that is not an
    // object, so the result becomes an empty object.
    if (content.is_string())
        content = ordered_json::parse(content.get<std::string>(), nullptr, false);
    return content.is_object() ? content : ordered_json::object();
}

void readBalances(const ordered_json &expContent, Decimal &thisYear, Decimal &earlierYears)
{
    const ordered_json content = balancesOf(expContent);
    // crtYearBalc is this year's balance and calYearBalc covers earlier years. A missing member
    // reads through jsonAmount like any other absent amount.
    thisYear = jsonAmount(jsonMember(content, "crtYearBalc"));
    earlierYears = jsonAmount(jsonMember(content, "calYearBalc"));
}

// The first amount of the answer that is given but cannot be read (not a number, or wider
// than an amount column holds), as "name=value"; empty when every amount reads. Such an
// amount is not stored as 0.
QString unreadableAmount(const ordered_json &base, const ordered_json &enrolments)
{
    const auto unreadable = [](const ordered_json &object, const char *name) {
        const ordered_json &value = jsonMember(object, name);
        const QString text = jsonText(value).trimmed();
        Decimal amount;
        // Null, empty and the text "null" count as not given. Only present text that
        // Decimal::parse rejects is reported, cut to its first 60 characters.
        if (value.is_null() || text.isEmpty() || text == QLatin1String("null")
            || Decimal::parse(text, &amount))
            return QString();
        return QString::fromLatin1(name) + QLatin1Char('=') + text.left(60);
    };
    const ordered_json content = balancesOf(jsonMember(base, "exp_content"));
    // Both balances are checked first, then each enrolment's balc, and the first failure found is
    // returned.
    for (const char *name : {"crtYearBalc", "calYearBalc"})
        if (const QString bad = unreadable(content, name); !bad.isEmpty())
            return bad;
    if (enrolments.is_array())
        for (const ordered_json &e : enrolments)
            if (const QString bad = unreadable(e, "balc"); !bad.isEmpty())
                return bad;
    return QString();
}

const ordered_json &firstOf(const ordered_json &list)
{
    // The shared static null value stands in for a missing or empty list, so member lookups on it
    // read nothing instead of stale data.
    static const ordered_json none;
    return list.is_array() && !list.empty() ? list.front() : none;
}

// Fields 10 to 18 from the first enrolment; a reply without one leaves them empty, never
// the previous person's.
void fillEnrolment(TYBGRXX &p, const ordered_json &e)
{
    // The balance passes through Decimal and its text before becoming the struct's double.
    p.balc = jsonAmount(jsonMember(e, "balc")).toString().toDouble();
    p.insutype = memberText(e, "insutype");
    p.psn_type = memberText(e, "psn_type");
    p.psn_insu_stas = textOrEmpty(e, "psn_insu_stas");
    p.psn_insu_date = memberText(e, "psn_insu_date");
    p.paus_insu_date = memberText(e, "paus_insu_date");
    p.cvlserv_flag = memberText(e, "cvlserv_flag");
    p.insuplc_admdvs = memberText(e, "insuplc_admdvs");
    p.emp_name = textOrEmpty(e, "emp_name");
}

// Fields 19 to 23 from the first identity, empty without one.
void fillIdentity(TYBGRXX &p, const ordered_json &e)
{
    p.psn_idet_type = memberText(e, "psn_idet_type");
    p.psn_type_lv = memberText(e, "psn_type_lv");
    p.memo = memberText(e, "memo");
    p.begntime = memberText(e, "begntime");
    p.endtime = memberText(e, "endtime");
}

bool storeEnrolments(db::Query &query, const QString &psnNo, const ordered_json &list)
{
    // A list that is missing or not an array still reaches replaceEnrolments, as an empty row
    // list.
    QList<stores::EnrolmentRow> rows;
    if (list.is_array()) {
        for (const ordered_json &e : list)
            rows.append({psnNo, jsonAmount(jsonMember(e, "balc")).rescaled(2).toString(),
                         memberText(e, "insutype"), memberText(e, "psn_type"),
                         memberTextOrNull(e, "psn_insu_stas"), memberTextOrNull(e, "psn_insu_date"),
                         memberTextOrNull(e, "paus_insu_date"), memberText(e, "cvlserv_flag"),
                         memberText(e, "insuplc_admdvs"), memberTextOrNull(e, "emp_name")});
    }
    return stores::replaceEnrolments(query, psnNo, rows);
}

bool storeIdentities(db::Query &query, const QString &psnNo, const ordered_json &list)
{
    QList<stores::IdentityRow> rows;
    if (list.is_array()) {
        for (const ordered_json &e : list)
            rows.append({psnNo, memberText(e, "psn_idet_type"), memberTextOrNull(e, "psn_type_lv"),
                         memberTextOrNull(e, "memo"), memberText(e, "begntime"),
                         memberTextOrNull(e, "endtime")});
    }
    return stores::replaceIdentities(query, psnNo, rows);
}

// This year's "Q1100" amounts of the 5206 answer in LastResponse, summed exactly in
// ten-thousandths; 0 when the query failed.
qint64 cumulativeAmount10k(int result5206)
{
    // A failed 5206 call or an unsuccessful reply gives 0, the same value as having no amounts.
    if (result5206 != 0)
        return 0;
    const PlatformReply reply = parsePlatformReply(ctx().LastResponse);
    if (!reply.succeeded())
        return 0;
    // The current year as four digits, compared with each entry's year after trimming.
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    qint64 total = 0;
    const ordered_json &list = reply.node(QStringLiteral("output.cuminfo"));
    if (!list.is_array())
        return 0;
    for (const ordered_json &e : list) {
        if (memberText(e, "year").trimmed() == year
            && memberText(e, "cum_type_code").trimmed() == QLatin1String("Q1100")
            && qAddOverflow(total, jsonAmount(jsonMember(e, "cum")).rescaled(4).unscaled(), &total))
            return 0; // no sum of amounts a column could hold
    }
    return total;
}

// The two balances are written as exact decimal text, not as the struct's doubles, and balc is
// passed in as text for the same reason.
stores::PersonRow personRow(const TYBGRXX &p, const QString &balc, const Decimal &thisYear,
                            const Decimal &earlierYears)
{
    stores::PersonRow r;
    r.psn_no = p.psn_no;
    r.emp_name = p.emp_name;
    r.certno = p.certno;
    r.psn_name = p.psn_name;
    r.gend = p.gend;
    r.naty = p.naty;
    r.brdy = p.brdy;
    r.insuplc_admdvs = p.insuplc_admdvs;
    r.bnzhye = thisYear.toString();
    r.lnzhye = earlierYears.toString();
    r.psn_type_lv = p.psn_type_lv;
    r.psn_cert_type = p.psn_cert_type;
    r.card_sn = p.card_sn;
    r.ybkh = p.ybkh;
    r.psn_type = p.psn_type;
    r.cardtype = p.cardtype;
    r.vircardno = p.vircardno;
    r.age = p.age;
    r.balc = balc;
    r.insutype = p.insutype;
    r.psn_insu_stas = p.psn_insu_stas;
    r.cvlserv_flag = p.cvlserv_flag;
    r.psn_idet_type = p.psn_idet_type;
    r.memo = p.memo;
    return r;
}

} // namespace

int Tx1101QueryPsnInfo(db::Query &Query, const QString &OpterNo, const QString &MdtrtCertType,
                       const QString &MdtrtCertNo, const QString &CardSn, const QString &Begntime,
                       const QString &PsnCertType, const QString &Certno, const QString &PsnName)
{
    ModuleContext &c = ctx();
    // The refusal is also put in LastResponse, so callers that read it see why nothing was sent.
    if (MdtrtCertType.trimmed() == QLatin1String("03") && CardSn.trimmed().isEmpty()) {
        const QString refusal = QStringLiteral("未输入医保卡内卡号，请重新读卡！");
        ShowMessageBox(refusal, messageCaption(), QStringLiteral("wring"), 1);
        c.LastResponse = refusal;
        return -1;
    }
    ordered_json input;
    input["data"] = nonBlankMembers({{"mdtrt_cert_type", MdtrtCertType},
                                     {"mdtrt_cert_no", MdtrtCertNo},
                                     {"card_sn", CardSn},
                                     {"begntime", Begntime},
                                     {"psn_cert_type", PsnCertType},
                                     {"certno", Certno},
                                     {"psn_name", PsnName}});

    const PlatformOutcome sent
        = callPlatformSigningInOnce(Query, QStringLiteral("1101"), OpterNo, input);
    // With QueryRefusal::Shown, the refusal is shown to the operator while judging. The reply text
    // is kept in LastResponse whenever a non-zero code came with a reply.
    const int result = judgeQueryReply(sent, QueryRefusal::Shown);
    if (sent.code != 0 && sent.hasReply && !sent.reply.isEmpty())
        c.LastResponse = sent.reply;
    if (result != 0)
        return result;
    const PlatformReply &reply = sent.answer;
    const ordered_json &base = reply.node(QStringLiteral("output.baseinfo"));
    const ordered_json &enrolments = reply.node(QStringLiteral("output.insuinfo"));
    const ordered_json &identities = reply.node(QStringLiteral("output.idetinfo"));
    // This check runs before any field of InsuredPerson is written, so a rejected reply leaves the
    // previous person intact.
    if (const QString bad = unreadableAmount(base, enrolments); !bad.isEmpty()) {
        c.LastResponse
            = QStringLiteral("医保平台返回的金额无法识别（%1），人员信息未读取").arg(bad);
        ShowMessageBox(c.LastResponse, messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }

    TYBGRXX &p = c.InsuredPerson;
    p.psn_no = memberText(base, "psn_no");
    p.psn_cert_type = memberText(base, "psn_cert_type");
    p.certno = memberText(base, "certno");
    p.psn_name = memberText(base, "psn_name");
    p.gend = memberText(base, "gend");
    p.naty = textOrEmpty(base, "naty");
    p.brdy = memberText(base, "brdy");
    p.age = roundedAge(jsonMember(base, "age"));
    p.exp_content = memberText(base, "exp_content");
    Decimal thisYear, earlierYears;
    readBalances(jsonMember(base, "exp_content"), thisYear, earlierYears);
    p.curYearBalance = thisYear.toString().toDouble();
    p.lastYearsBalance = earlierYears.toString().toDouble();
    // The card type and number come from the caller's arguments, not from the reply.
    p.cardtype = p.mdtrt_cert_type = MdtrtCertType;
    p.vircardno = p.mdtrt_cert_no = MdtrtCertNo;
    p.card_sn = CardSn;

    // Taking the first entry through firstOf means a reply without enrolments or identities clears
    // those fields.
    fillEnrolment(p, firstOf(enrolments));
    fillIdentity(p, firstOf(identities));
    const QString balc = jsonAmount(jsonMember(firstOf(enrolments), "balc")).toString();
    bool stored = storeEnrolments(Query, p.psn_no, enrolments);
    // The identities are stored even when the enrolments failed, because the call comes before the
    // && and every failure is accumulated into stored.
    stored = storeIdentities(Query, p.psn_no, identities) && stored;

    p.cumulativeAmount10k
        = cumulativeAmount10k(Tx5206QueryFixmedinsPracPsnSum(Query, OpterNo, p.psn_no, QString()));
    stored = stores::upsertPerson(Query, personRow(p, balc, thisYear, earlierYears)) && stored;
    if (!stored) {
        // Each failed statement has been shown; the caller must not go on with a person the
        // settlement screens cannot read back.
        c.LastResponse = QStringLiteral("人员信息未能保存到本地数据库（人员编号：%1），请处理上述"
                                        "数据库错误后重新读卡")
                             .arg(p.psn_no);
        ShowMessageBox(c.LastResponse, messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }
    return 0;
}

int LoadInsuredPerson(const QString &PsnNo)
{
    ModuleContext &c = ctx();
    db::Query &q = sharedWorkQuery();
    // The message is shown only when the query is open, that is when the person was not found. A
    // failed open returns -1 without this message.
    if (stores::openPerson(q, PsnNo) != 0 || q.isEmpty()) {
        if (q.isOpen())
            ShowApiMessageBox(QStringLiteral("人员信息获取失败，请先读卡！"), messageCaption(),
                              MB_ICONERROR);
        return -1;
    }
    q.first();
    auto text = [&q](const char *name) {
        return q.field(QString::fromLatin1(name)).asString();
    };
    TYBGRXX &p = c.InsuredPerson;
    p.psn_no = PsnNo;
    p.psn_cert_type = text("psn_cert_type");
    p.certno = text("certno");
    p.psn_name = text("psn_name");
    p.gend = text("gend");
    p.naty = text("naty");
    p.brdy = text("brdy");
    // Uses ageOf, so a stored age that cannot be read becomes 1.
    p.age = ageOf(text("age"));
    p.balc = text("balc").toDouble();
    p.psn_type = text("psn_type");
    p.psn_insu_stas = text("psn_insu_stas");
    p.psn_insu_date = text("psn_insu_date");
    p.paus_insu_date = text("paus_insu_date");
    p.cvlserv_flag = text("cvlserv_flag");
    p.insuplc_admdvs = text("insuplc_admdvs");
    p.emp_name = text("emp_name");
    p.psn_idet_type = text("psn_idet_type");
    p.psn_type_lv = text("psn_type_lv");
    p.memo = text("memo");
    p.begntime = text("begntime");
    p.endtime = text("endtime");
    p.cardtype = text("cardtype");
    p.vircardno = text("vircardno");
    p.mdtrt_cert_type = p.cardtype;
    p.mdtrt_cert_no = p.vircardno;
    p.curYearBalance = text("bnzhye").toDouble();
    p.lastYearsBalance = text("lnzhye").toDouble();
    // The card's inner number belongs to a card read only.
    p.card_sn.clear();
    if (p.cardtype == QLatin1String("03"))
        p.card_sn = text("card_sn");
    // AreaMode becomes 2 only when ProvincialFlag is 1 and the insured area matches the province
    // code; otherwise it keeps its value.
    if (c.ProvincialFlag == 1 && p.insuplc_admdvs.trimmed() == c.ProvinceAreaCode.trimmed())
        c.AreaMode = 2;
    return 0;
}

} // namespace htsys
