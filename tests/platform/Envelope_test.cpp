/*
 * Tests how requests to the platform are built and how its replies are read. BuildEnvelope is
 * checked for member order, fixed values and the members that depend on the interface number. It
 * is also checked in the escaped form (mode 0, ASCII only) and the plain form (mode 1, GBK bytes),
 * and must equal writeEnvelopeJson applied to the same object. parsePlatformReply is checked for
 * its verdict on infcode, the fields it exposes and its nesting bound. It is also checked for how
 * it fills a CatalogueRows with the rows of output.data exactly as the parsed document would give
 * them. The helpers build and parsed fix every argument a test does not vary and read a request
 * back in the form it was written.
 */
#include "Envelope.h"
#include "Gbk.h"
#include "stores/CatalogueRows.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Fixes the institution code and name, version, receiver system and sign type, so a test varies
// only the interface number, form, input, operator name, insured area and sign number. The insured
// area is empty by default, so the treatment area "330100" is used for it.
QByteArray build(const QString &infNo, int unicodeMode = 0,
                 const ordered_json &input = ordered_json::object(),
                 const QString &opterName = QStringLiteral("Li"),
                 const QString &insuplc = QString(), const QString &signNo = QStringLiteral("S1"))
{
    return BuildEnvelope(infNo, QStringLiteral("001"), signNo,
                         QStringLiteral("H3301000000120240102030405"
                                        "0100"),
                         QStringLiteral("H33010000001"), QStringLiteral("Clinic"), opterName,
                         QStringLiteral("V1.0"), QStringLiteral("FSI_LOCAL"), QStringLiteral("SM3"),
                         insuplc, QStringLiteral("330100"), unicodeMode, input);
}

ordered_json parsed(const QByteArray &request, int unicodeMode = 0)
{
    const QString text = unicodeMode == 0 ? QString::fromLatin1(request) : gbk::decode(request);
    return ordered_json::parse(text.toStdString());
}

} // namespace

TEST(Envelope, MembersInOrderWithTheirValues)
{
    const QByteArray request
        = build(QStringLiteral("1101"), 0, ordered_json{{"data", {{"psn_no", "P1"}}}});
    const ordered_json e = parsed(request);
    // ordered_json keeps members in the order they were read, so iterating over them gives the
    // order in which the request wrote them.
    std::vector<std::string> names;
    for (auto it = e.begin(); it != e.end(); ++it)
        names.push_back(it.key());
    const std::vector<std::string> expected = {"infno",
                                               "msgid",
                                               "mdtrtarea_admvs",
                                               "insuplc_admdvs",
                                               "recer_sys_code",
                                               "dev_no",
                                               "dev_safe_info",
                                               "cainfo",
                                               "signtype",
                                               "infver",
                                               "opter_type",
                                               "opter",
                                               "opter_name",
                                               "inf_time",
                                               "fixmedins_code",
                                               "fixmedins_name",
                                               "fixmedins_soft_fcty",
                                               "sign_no",
                                               "input"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(e["infno"], "1101");
    EXPECT_EQ(e["msgid"], "H330100000012024010203040501"
                          "00");
    EXPECT_EQ(e["mdtrtarea_admvs"], "330100");
    EXPECT_EQ(e["insuplc_admdvs"], "330100"); // empty insured area: the treatment area
    EXPECT_EQ(e["dev_no"], "");
    EXPECT_EQ(e["dev_safe_info"], "");
    EXPECT_EQ(e["cainfo"], "");
    EXPECT_EQ(e["opter_type"], "1");
    EXPECT_EQ(e["sign_no"], "S1");
    EXPECT_FALSE(e["fixmedins_soft_fcty"].get<std::string>().empty());
    EXPECT_EQ(e["input"]["data"]["psn_no"], "P1");
    // inf_time is local time to the second. The 5-second tolerance allows for a slow test run
    // between building the request and this check.
    const QDateTime t = QDateTime::fromString(QString::fromStdString(e["inf_time"]),
                                              QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(t.isValid());
    EXPECT_LE(qAbs(t.secsTo(QDateTime::currentDateTime())), 5);
    // Compact: no blank between members.
    EXPECT_FALSE(request.contains("\": \""));
    // The request is written as one line, with no newline at the end either.
    EXPECT_FALSE(request.contains('\n'));
}

TEST(Envelope, SignNumberReceiverAndInsuredArea)
{
    // The sign number is empty for "9001" even with blanks around it. recer_admdvs appears only
    // for exactly "2601": a trailing blank or an extra digit drops it.
    struct Case
    {
        const char *infNo;
        const char *signNo;
        bool receiver;
    } cases[] = {
        {"9001", "", false},  {" 9001 ", "", false},  {"9002", "S1", false},
        {"2601", "S1", true}, {"2601 ", "S1", false}, {"26010", "S1", false},
    };
    for (const Case &c : cases) {
        const ordered_json e = parsed(build(QString::fromUtf8(c.infNo)));
        EXPECT_EQ(e["sign_no"], c.signNo) << c.infNo;
        EXPECT_EQ(e.contains("recer_admdvs"), c.receiver) << c.infNo;
        if (c.receiver) {
            // The receiver area is this constant whatever the receiver system argument is.
            EXPECT_EQ(e["recer_admdvs"], "MBS_LOCAL");
        }
    }
    // A non-empty insured area is written as given, and the treatment area stays "330100".
    const ordered_json other = parsed(build(QStringLiteral("1101"), 0, ordered_json::object(),
                                            QStringLiteral("Li"), QStringLiteral("330000")));
    EXPECT_EQ(other["insuplc_admdvs"], "330000");
    EXPECT_EQ(other["mdtrtarea_admvs"], "330100");
}

TEST(Envelope, EmptyInputIsAnEmptyObject)
{
    // An empty object and a default-constructed (null) ordered_json are both written as {}. Since
    // input is the last member, the request ends with it.
    EXPECT_TRUE(build(QStringLiteral("5101")).endsWith("\"input\":{}}"));
    EXPECT_TRUE(build(QStringLiteral("5101"), 0, ordered_json()).endsWith("\"input\":{}}"));
}

// How a value is written inside the request in each form. Plain-form texts are compared as
// GBK bytes.
TEST(Envelope, EscapingOfBothForms)
{
    struct Case
    {
        const char *value; // UTF-8
        const char *escaped;
        const char *plain; // UTF-8 of the expected text before GBK conversion
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"say \"hi\"", "say \\\"hi\\\"", "say \\\"hi\\\""},
        {"C:\\dl\\a.zip", "C:\\\\dl\\\\a.zip", "C:\\\\dl\\\\a.zip"},
        {"2024/01/02", "2024\\/01\\/02", "2024\\/01\\/02"},
        {"a\tb\nc\rd\be\ff", "a\\tb\\nc\\rd\\be\\ff", "a\\tb\\nc\\rd\\be\\ff"},
        {"x\x01y\x1fz", "x\\u0001y\\u001fz", "x\\u0001y\\u001fz"},
        {"del\x7f", "del\x7f", "del\x7f"},
        {"张三", "\\u5f20\\u4e09", "张三"},
        {"镕", "\\u9555", "镕"},                    // in GBK
        {"한5", "\\ud55c5", "\\ud55c5"},            // not in GBK
        {"𠀀", "\\ud840\\udc00", "\\ud840\\udc00"}, // outside the BMP
        {"ß", "\\u00df", "\\u00df"},                // not in GBK
        {"é", "\\u00e9", "é"},                      // in GBK (pinyin letters)
    };
    for (const Case &c : cases) {
        const ordered_json input = {{"v", c.value}};
        const QByteArray escaped = build(QStringLiteral("1101"), 0, input);
        // input is the last member, so the whole value shows up as the request's suffix.
        const QByteArray expectedEscaped = QByteArray("\"input\":{\"v\":\"") + c.escaped + "\"}}";
        EXPECT_TRUE(escaped.endsWith(expectedEscaped))
            << c.value << " escaped form: " << escaped.toStdString();
        // Every byte of the escaped form must be ASCII, whatever the value holds.
        for (char ch : escaped)
            ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << c.value;

        const QByteArray plain = build(QStringLiteral("1101"), 1, input);
        // The expected text is built in Unicode and then GBK-encoded, so the check compares bytes
        // as the platform receives them.
        const QByteArray expectedPlain
            = gbk::encode(QStringLiteral("\"input\":{\"v\":\"") + QString::fromUtf8(c.plain)
                          + QStringLiteral("\"}}"));
        EXPECT_TRUE(plain.endsWith(expectedPlain)) << c.value;
        // Both forms read back to the original value.
        EXPECT_EQ(parsed(escaped)["input"]["v"], c.value);
        // The plain form is read back through gbk::decode in parsed.
        EXPECT_EQ(parsed(plain, 1)["input"]["v"], c.value);
    }
}

TEST(Envelope, ChineseOperatorNameInBothForms)
{
    const QByteArray escaped
        = build(QStringLiteral("1101"), 0, ordered_json::object(), QStringLiteral("张三"));
    EXPECT_TRUE(escaped.contains("\"opter_name\":\"\\u5f20\\u4e09\""));
    const QByteArray plain
        = build(QStringLiteral("1101"), 1, ordered_json::object(), QStringLiteral("张三"));
    EXPECT_TRUE(plain.contains(QByteArray("\"opter_name\":\"") + gbk::encode(QStringLiteral("张三"))
                               + "\""));
}

TEST(Envelope, NumbersAndNestedValuesAreKept)
{
    // Covers an integer wider than 32 bits, decimals, a negative fraction, a boolean, null and a
    // nested list holding an empty object. All must appear in compact JSON exactly as given.
    const ordered_json input = {{"n", 12},
                                {"big", 1234567890123LL},
                                {"r", 12.5},
                                {"neg", -0.01},
                                {"b", true},
                                {"z", nullptr},
                                {"list", {1, "a", ordered_json::object()}}};
    const QByteArray request = build(QStringLiteral("3505"), 0, input);
    EXPECT_TRUE(request.endsWith("\"input\":{\"n\":12,\"big\":1234567890123,\"r\":12.5,"
                                 "\"neg\":-0.01,\"b\":true,\"z\":null,\"list\":[1,\"a\",{}]}}"))
        << request.toStdString();
}

TEST(Envelope, ReadingReplies)
{
    // One rule for every answer: a JSON object whose "infcode" is absent (success, as the
    // platform's description has it), an integral number that fits, or a text holding one.
    // Anything else cannot be read and is a failure, never a success.
    using V = ReplyVerdict;
    // A reply that cannot be read always reports infcode -1. Text infcodes are trimmed, 0.0 counts
    // as integral, and -2147483648 still fits. Whitespace after the object is allowed, but a NUL,
    // a second object or any other trailing text makes the reply unreadable.
    struct Case
    {
        std::string reply;
        V verdict;
        int infcode;
    } cases[] = {
        {R"({"infcode":0,"output":{}})", V::Accepted, 0},
        {R"({"output":{}})", V::Accepted, 0},
        {R"({"infcode":"0"})", V::Accepted, 0},
        {R"({"infcode":" 0 "})", V::Accepted, 0},
        {R"({"infcode":0.0})", V::Accepted, 0},
        {"{\"infcode\":0}\r\n ", V::Accepted, 0},
        {R"({"infcode":-1,"err_msg":"bad"})", V::Refused, -1},
        {R"({"infcode":"-1","err_msg":"bad"})", V::Refused, -1},
        {R"({"infcode":-2147483648})", V::Refused, -2147483647 - 1},
        {R"({"infcode":"x"})", V::Unreadable, -1},
        {R"({"infcode":null})", V::Unreadable, -1},
        {R"({"infcode":""})", V::Unreadable, -1},
        {R"({"infcode":0.5})", V::Unreadable, -1},
        {R"({"infcode":"0.5"})", V::Unreadable, -1},
        {R"({"infcode":4294967296})", V::Unreadable, -1},
        {R"({"infcode":"4294967296"})", V::Unreadable, -1},
        {R"({"infcode":1e10})", V::Unreadable, -1},
        {R"({"infcode":-1e300})", V::Unreadable, -1},
        {R"({"infcode":true})", V::Unreadable, -1},
        {R"({"infcode":[-1]})", V::Unreadable, -1},
        {R"({"infcode":{"a":0}})", V::Unreadable, -1},
        {std::string("{\"infcode\":0}\0{\"infcode\":-1}", 29), V::Unreadable, -1},
        {R"({"infcode":0}{"infcode":-1})", V::Unreadable, -1},
        {R"({"infcode":0} x)", V::Unreadable, -1},
        {"", V::Unreadable, -1},
        {"<html><body>502</body></html>", V::Unreadable, -1},
        {R"({"infcode":0,"output":{"a":)", V::Unreadable, -1},
        {"[1,2]", V::Unreadable, -1},
        {"Socket Error # 7", V::Unreadable, -1},
    };
    // Each reply is read twice: once without a rows target and once into rows, which is reused
    // across cases. Reading a page's rows separately must not change the verdict or the infcode.
    db::CatalogueRows rows;
    for (const Case &c : cases)
        for (db::CatalogueRows *page : {static_cast<db::CatalogueRows *>(nullptr), &rows}) {
            SCOPED_TRACE(c.reply + (page ? " (a page's rows read apart)" : ""));
            const PlatformReply r = parsePlatformReply(QString::fromUtf8(c.reply), page);
            EXPECT_EQ(r.verdict, c.verdict);
            EXPECT_EQ(r.infcode, c.infcode);
            // succeeded() is true exactly when the verdict is Accepted.
            EXPECT_EQ(r.succeeded(), c.verdict == V::Accepted);
        }
    // A refused reply still gives its err_msg, respond_time and inf_refmsgid.
    const PlatformReply r = parsePlatformReply(QString::fromUtf8(
        R"({"infcode":-1,"err_msg":"签到失败","respond_time":"20240102030405123",)"
        R"("inf_refmsgid":"R1","output":{"signinoutb":{"sign_no":"N1","n":5}}})"));
    EXPECT_EQ(r.errMsg, QStringLiteral("签到失败"));
    EXPECT_EQ(r.respondTime, QStringLiteral("20240102030405123"));
    EXPECT_EQ(r.infRefMsgId, QStringLiteral("R1"));
    // text() follows a dotted path and gives a number as its text, so n reads as "5".
    EXPECT_EQ(r.text(QStringLiteral("output.signinoutb.sign_no")), QStringLiteral("N1"));
    EXPECT_EQ(r.text(QStringLiteral("output.signinoutb.n")), QStringLiteral("5"));
    // A path through a missing member gives a null node rather than failing.
    EXPECT_TRUE(r.node(QStringLiteral("output.missing.deeper")).is_null());
}

// A reply nested far deeper than any answer of the platform is refused while it is read;
// nothing of it is written out again, so the reader's stack stays bounded.
TEST(Envelope, DeeplyNestedRepliesAreUnreadableNotFatal)
{
    for (const char *pair : {"[]", "{}"}) {
        SCOPED_TRACE(pair);
        // 45000 levels is far beyond replyNestingLimit. The nested value sits in err_msg, which
        // the reply would otherwise show.
        const int depth = 45000;
        std::string nested;
        for (int i = 0; i < depth; ++i)
            nested += pair[0] == '[' ? "[" : "{\"a\":";
        nested += "0";
        for (int i = 0; i < depth; ++i)
            nested += pair[1];
        const std::string reply = R"({"infcode":-1,"err_msg":)" + nested + "}";
        const PlatformReply r = parsePlatformReply(QString::fromStdString(reply));
        EXPECT_EQ(r.verdict, ReplyVerdict::Unreadable);
        // A reply refused for its depth is not kept as JSON.
        EXPECT_FALSE(r.isJson);
    }
    // A shallow answer with an err_msg that is not a text shows the reply as it came.
    const QString list = QStringLiteral(R"({"infcode":-1,"err_msg":["甲",["乙"]]})");
    // A non-text err_msg in a shallow reply makes errMsg the whole reply text when it is a list,
    // and the number's text ("12") when it is a number.
    EXPECT_EQ(parsePlatformReply(list).errMsg, list);
    EXPECT_EQ(parsePlatformReply(QStringLiteral(R"({"infcode":-1,"err_msg":12})")).errMsg, "12");
}

namespace {

// The rows of output.data as the answer's document gives them: each object with members, its
// members by lower-cased name, JSON null as a null value, any other value as jsonText has it.
QList<QHash<QString, QVariant>> documentRows(const std::string &reply)
{
    QList<QHash<QString, QVariant>> rows;
    const ordered_json root = ordered_json::parse(reply);
    // When parsing, a later duplicate member replaces an earlier one. So only the second "output"
    // is read here, and memo ends up as "2".
    for (const ordered_json &item : root["output"]["data"]) {
        // Items that are not objects, and empty objects, give no row. Of the nine items in the
        // test reply, only three become rows.
        if (!item.is_object() || item.empty())
            continue;
        QHash<QString, QVariant> row;
        for (const auto &[name, value] : item.items())
            row.insert(QString::fromStdString(name).toLower(),
                       value.is_null() ? QVariant() : QVariant(jsonText(value)));
        rows << row;
    }
    return rows;
}

} // namespace

// A page's rows are read once, while the answer is read, into what the store writes: every
// value must come out as the answer's document would have given it, and the rest of the
// answer stays readable.
TEST(Envelope, APagesRowsAreReadAsTheDocumentHoldsThem)
{
    const std::string reply = R"({"infcode":0,"output":{"pages":2,"data":[{"a":"replaced"}]},
        "output":{"pages":3,"size":4,"data":[
          {"hilist_code":"A1","NAME":"中文 \"q\" \\ \u4e2d\n\u0000x","n":12,"neg":-7,
           "big":18446744073709551615,"f":0.15,"g":1.0,"e":1e2,"t":true,"no":false,"nul":null,
           "s":{"a":[1,{"b":null}],"c":"\u00e9"},"l":[],"o":{}},
          {}, 1, "x", null, [{"hilist_code":"in a list, no row"}], [[]],
          {"n":3,"Hilist_Code":"upper","hilist_code":"A2","memo":1,"memo":"2"},
          {"ÄÖ":"umlaut","hilist_code":"A3","NAME":""}
        ],"recordCounts":4}})";
    db::CatalogueRows rows;
    const PlatformReply r = parsePlatformReply(QString::fromStdString(reply), &rows);
    ASSERT_TRUE(r.succeeded());
    // The members beside data stay readable, while data itself reads as an empty array because its
    // rows went into rows instead.
    EXPECT_EQ(r.text(QStringLiteral("output.pages")), "3");
    EXPECT_EQ(r.text(QStringLiteral("output.recordCounts")), "4");
    EXPECT_EQ(r.node(QStringLiteral("output.data")), ordered_json::array());

    const QList<QHash<QString, QVariant>> expected = documentRows(reply);
    ASSERT_EQ(rows.size(), expected.size());
    ASSERT_EQ(rows.size(), 3);
    // The union of lower-cased member names across all rows, in first-seen order. "missing" is
    // added because no row has it, so every row must report it as absent.
    QStringList names;
    for (const auto &row : expected)
        for (const QString &name : row.keys())
            if (!names.contains(name))
                names << name;
    names << QStringLiteral("missing");
    const db::CatalogueRows::Columns values = rows.columns(names);
    for (qsizetype row = 0; row < rows.size(); ++row)
        for (int column = 0; column < names.size(); ++column) {
            SCOPED_TRACE(QStringLiteral("row %1 %2").arg(row).arg(names[column]).toStdString());
            const db::CatalogueRows::Value v = values.value(row, column);
            const auto it = expected[row].constFind(names[column]);
            // Absent, null and present values must each match the document's row: present values
            // as equal strings, null as null.
            ASSERT_EQ(v.isAbsent(), it == expected[row].constEnd());
            if (v.isAbsent())
                continue;
            ASSERT_EQ(v.isNull(), it->isNull());
            if (!v.isNull()) {
                EXPECT_EQ(v.string(), it->toString());
            }
        }
    // What the rule gives, spelled out for a few.
    EXPECT_EQ(values.value(0, int(names.indexOf("name"))).string(),
              QStringLiteral("中文 \"q\" \\ 中\n") + QChar(0) + QStringLiteral("x"));
    EXPECT_EQ(values.value(0, int(names.indexOf("g"))).string(), "1.0");
    EXPECT_EQ(values.value(0, int(names.indexOf("s"))).string(), R"({"a":[1,{"b":null}],"c":"é"})");
    EXPECT_EQ(values.value(1, int(names.indexOf("hilist_code"))).string(), "A2");
    EXPECT_EQ(values.value(2, int(names.indexOf("äö"))).string(), "umlaut");

    // An answer that cannot be read leaves no rows.
    const std::string cut = reply.substr(0, reply.find("\"ÄÖ\""));
    EXPECT_EQ(parsePlatformReply(QString::fromStdString(cut), &rows).verdict,
              ReplyVerdict::Unreadable);
    EXPECT_TRUE(rows.isEmpty());
}

// The nesting bound holds inside the rows as everywhere else: one level more than the limit
// makes the answer unreadable, whichever way it is read.
TEST(Envelope, ThePageReaderBoundsNestingAsTheDocumentDoes)
{
    // The root, output, the list and the row are four levels; the member's lists the rest.
    const auto reply = [](int depth) {
        // The root, output, the data list and the row object make four levels, so a depth of
        // replyNestingLimit leaves replyNestingLimit - 4 lists inside the member.
        const int lists = depth - 4;
        return R"({"infcode":0,"output":{"data":[{"v":)" + std::string(size_t(lists), '[')
               + std::string(size_t(lists), ']') + "}]}}";
    };
    db::CatalogueRows rows;
    for (int depth : {replyNestingLimit, replyNestingLimit + 1, 45000}) {
        SCOPED_TRACE(depth);
        const QString text = QString::fromStdString(reply(depth));
        const ReplyVerdict verdict
            = depth <= replyNestingLimit ? ReplyVerdict::Accepted : ReplyVerdict::Unreadable;
        EXPECT_EQ(parsePlatformReply(text).verdict, verdict);
        EXPECT_EQ(parsePlatformReply(text, &rows).verdict, verdict);
        // The same rows object is reused across depths. An accepted read leaves the one row, and a
        // refused read leaves none.
        EXPECT_EQ(rows.size(), depth <= replyNestingLimit ? 1 : 0);
    }
}

// In the plain form every character reaches the platform: what GBK cannot hold travels as
// an escape, including characters the code page would silently drop.
TEST(Envelope, PlainFormKeepsCharactersGbkCannotHold)
{
    // A zero-width space, a BOM, a word joiner and U+20000. GBK holds none of them, so each must
    // travel as an escape in mode 1.
    const QString value = QStringLiteral("a\u200Bb\uFEFFc\u2060d\U00020000e");
    const nlohmann::ordered_json input = {{"v", value.toStdString()}};
    const QByteArray request = BuildEnvelope("1101", "001", "S1", "M1", "H1", "诊所", "张三",
                                             "V1.0", "FSI_LOCAL", "SM3", "", "330100", 1, input);
    const auto parsed = nlohmann::ordered_json::parse(gbk::decode(request).toStdString());
    EXPECT_EQ(QString::fromStdString(parsed["input"]["v"].get<std::string>()), value);
    // The escape uses lowercase hex.
    EXPECT_TRUE(request.contains("\\u200b")) << request.toStdString();
}

// The envelope is written member by member with the session's members kept written between
// requests: every request must still be exactly the envelope written as one JSON value, in
// both forms, also when a session's member changes from one request to the next.
TEST(Envelope, WrittenMembersMatchTheWholeEnvelopeAcrossRequests)
{
    struct Case
    {
        // The cases run in order, so each request changes some of the institution name, operator
        // name, version, receiver or form compared with the one before. A member kept from the
        // previous request would show up as a mismatch.
        const char *infNo, *institutionName, *operatorName, *version, *receiver;
        int mode;
    } cases[] = {
        {"3505", "城东诊所", "张三", "V1.0", "FSI_LOCAL", 0},
        {"3505", "城东诊所", "张三", "V1.0", "FSI_LOCAL", 1},
        {"2601", "城东\"诊所\"", "张三", "V1.0", "FSI_LOCAL", 0}, // a name changed
        {"9001", "城东\"诊所\"", "Li/Wang", "V2.0", "FSI\\X", 0},
        {"9001", "城东\"诊所\"", "Li/Wang", "V2.0", "FSI\\X", 1},
        {"1101", "한诊所", "张三", "V1.0", "FSI_LOCAL", 1}, // not all of it in GBK
        {"1101", "한诊所", "张三", "V1.0", "FSI_LOCAL", 0},
    };
    const ordered_json input = {{"selinfo", {{"name", "阿莫西林"}, {"n", 2}, {"x", nullptr}}}};
    for (const Case &c : cases) {
        const QByteArray request
            = BuildEnvelope(c.infNo, "001", "S1", "M1", "H1", QString::fromUtf8(c.institutionName),
                            QString::fromUtf8(c.operatorName), c.version, c.receiver, "SM3", "",
                            "330100", c.mode, input);
        const ordered_json read = parsed(request, c.mode);
        // The expected envelope is built in the request's member order. recer_admdvs comes before
        // sign_no, and only for "2601".
        ordered_json e = ordered_json::object();
        e["infno"] = c.infNo;
        e["msgid"] = "M1";
        e["mdtrtarea_admvs"] = "330100";
        e["insuplc_admdvs"] = "330100";
        e["recer_sys_code"] = c.receiver;
        e["dev_no"] = "";
        e["dev_safe_info"] = "";
        e["cainfo"] = "";
        e["signtype"] = "SM3";
        e["infver"] = c.version;
        e["opter_type"] = "1";
        e["opter"] = "001";
        e["opter_name"] = c.operatorName;
        // inf_time comes from the clock, so it is copied from the request rather than predicted.
        e["inf_time"] = read["inf_time"];
        e["fixmedins_code"] = "H1";
        e["fixmedins_name"] = c.institutionName;
        e["fixmedins_soft_fcty"] = softwareMakerName().toStdString();
        if (QByteArray(c.infNo) == "2601")
            e["recer_admdvs"] = "MBS_LOCAL";
        e["sign_no"] = QByteArray(c.infNo) == "9001" ? "" : "S1";
        e["input"] = input;
        const QString whole = writeEnvelopeJson(e, c.mode);
        // Mode 0 is compared as Latin-1 bytes because the escaped form is ASCII; mode 1 is
        // compared as GBK bytes.
        EXPECT_EQ(request, c.mode == 0 ? whole.toLatin1() : gbk::encode(whole))
            << c.infNo << " form " << c.mode;
    }
}
