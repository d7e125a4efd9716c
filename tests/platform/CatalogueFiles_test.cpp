// Catalogue version files: the import of a file into a catalogue table or the merged
// catalogue (batches, value rules, versions, failures) and the download through the
// simulator's catalogue service.
#include "CatalogueFixture.h"

#include "CatalogueFiles.h"

#include <QDateTime>
#include <QFile>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Each test imports through the one query on the main connection; catalogues serves version files
// through the platform simulator for the download tests.
class CatalogueFilesTest : public test::CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The import functions take this query, so its connection is set before any test calls
        // them.
        query.setConnection(ctx().MainConnection);
    }
    // A line of the 1301 file: 91 fields, the code in field 0, the version in 83.
    static QString drug(int n, QMap<int, QString> values = {}, const QString &version = "V1")
    {
        // Unless given, the code is X plus n padded to five digits (n 7 gives X00007), and field
        // 83 holds the version, V1 by default. The rest comes from the fixture's line() with 91
        // fields.
        if (!values.contains(0))
            values[0] = QStringLiteral("X%1").arg(n, 5, 10, QLatin1Char('0'));
        if (!values.contains(83))
            values[83] = version;
        return line(91, values);
    }
    static QStringList drugs(int count, int badLine = -1)
    {
        QStringList lines;
        // The line at badLine gets the code "null", which the batch cases use to make the
        // statement holding that line fail.
        for (int i = 0; i < count; ++i)
            lines << drug(i, i == badLine ? QMap<int, QString>{{0, "null"}} : QMap<int, QString>{});
        return lines;
    }
    int import(const QString &infNo, const QString &file, int startLine = 0,
               ImportMode mode = ImportMode::Upsert)
    {
        // The start line is read from ctx(), so it is set on each call; lines before it are not
        // imported.
        ctx().ImportStartLine = startLine;
        return ImportCatalogueFile(query, {}, infNo, file, mode);
    }
    int importMerged(const QString &infNo, const QString &file)
    {
        // The start line is reset so that one left by an earlier import() does not carry over.
        ctx().ImportStartLine = 0;
        return ImportHilistFile(query, {}, infNo, file);
    }
    void addSpelling(const QString &character, const QString &initial)
    {
        // tc_spellcode maps a character to its initial; the 1307 import reads it for the pinyin
        // column.
        ASSERT_TRUE(database->run(QStringLiteral("insert into tc_spellcode(name,uppercase) "
                                                 "values('%1','%2')")
                                      .arg(character, initial)));
    }
    void openOneVersion(const QString &infNo, const QString &version, const QStringList &lines)
    {
        // Each line ends with a newline, the last one too, before the text is registered as one
        // version of the given catalogue number.
        QString text;
        for (const QString &l : lines)
            text += l + QLatin1Char('\n');
        catalogues.addVersion(infNo.toStdString(), version.toStdString(), text.toStdString());
    }

    db::Query query;
    sim::CatalogueService catalogues{sim};
};

} // namespace

// The first statement of an import from line 0 holds lines 0 to 200, later ones 200 lines;
// a failed batch is counted, its lines are missing and the import fails.
TEST_F(CatalogueFilesTest, BatchesFollowTheLineNumbers)
{
    struct Case
    {
        const char *name;
        int lines, start, badLine;
        int statements;
        // A lastPresent below firstPresent means no rows, as in the empty and past-the-end cases.
        int firstPresent, lastPresent; // rows present, by line
        int result;
        const char *failure; // the failure box's start, empty when none
    } cases[] = {
        {"whole file", 401, 0, -1, 2, 0, 400, 0, ""},
        {"first statement of 201 lines fails", 401, 0, 200, 2, 201, 400, -1, "第0至200行"},
        {"start 199: first statement of 2 lines", 401, 199, 201, 2, 199, 200, -1, "第201至400行"},
        {"empty file", 0, 0, -1, 0, 0, -1, 0, ""},
        {"start past the end", 401, 500, -1, 0, 0, -1, 0, ""},
    };
    // Message boxes are answered automatically and kept, so messages() can be checked.
    dialogs->acceptMessages();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from qtk.yb_drug_ml"));
        // Boxes from the previous case are cleared so that each case sees only its own.
        dialogs->clear();
        writeFile("1301.txt", drugs(c.lines, c.badLine));
        // insertStatements() is a running count, so the case's statements are the difference.
        const int before = insertStatements();
        EXPECT_EQ(import("1301", "1301.txt", c.start), c.result);
        EXPECT_EQ(insertStatements() - before, c.statements);
        // Rows 201 to 400 give 400 - 201 + 1 = 200 rows.
        const int present = c.lastPresent - c.firstPresent + 1;
        EXPECT_EQ(count("qtk.yb_drug_ml"), present);
        if (present > 0) {
            EXPECT_EQ(cell("qtk.yb_drug_ml", "med_list_codg", "1=1 order by med_list_codg limit 1"),
                      QStringLiteral("X%1").arg(c.firstPresent, 5, 10, QLatin1Char('0')));
        }
        // The total is the file's line count, even when a start line skips some lines or a batch
        // is not written.
        const QString counted = QStringLiteral("共下载到数据条数：%1 条").arg(c.lines);
        EXPECT_TRUE(ctx().LastResponse.startsWith(counted)) << ctx().LastResponse.toStdString();
        if (*c.failure) {
            ASSERT_EQ(dialogs->messages().size(), 1);
            EXPECT_TRUE(dialogs->messages()[0].startsWith(QString::fromUtf8(c.failure)));
            EXPECT_TRUE(ctx().LastResponse.contains("未能导入"));
            // After a failed import no version is recorded.
            EXPECT_TRUE(ctx().LastImportVersion.isEmpty());
        } else {
            EXPECT_TRUE(dialogs->messages().isEmpty());
            // The version is V1 only when some statement ran; there is none for an empty file or a
            // start past the end.
            EXPECT_EQ(ctx().LastImportVersion, c.statements > 0 ? "V1" : "");
        }
    }
}

TEST_F(CatalogueFilesTest, EachCatalogueWritesItsFieldsByItsRules)
{
    // With these two entries the name 感冒 gives the pinyin GM.
    addSpelling("感", "G");
    addSpelling("冒", "M");
    // The time is taken before the import at minute precision, so an updt_time set from the
    // import's own clock compares greater or equal.
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    // Unreadable 1305 dates become midnight of today.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd") + " 00:00:00";
    // X00001 tests the 1301 value rules, X00002 an unreadable time, X00003 a null time, and X00004
    // two fields beyond the 91, which do not stop the row.
    writeFile("1301.txt",
              {drug(1, {{1, "null"},
                        {2, ""},
                        {18, "forced"},
                        {80, "2023-05-06 07:08:09"},
                        {7, "a\\b"},
                        {9, "abc\\"},
                        {13, "O'Neil"},
                        {89, "x"}}),
               drug(2, {{80, "garbage"}}), drug(3, {{80, "null"}}), drug(4) + "\textra1\textra2"});
    // The 1302 file has 20 fields with the version at 18. The code "T" is one character long and
    // is skipped, and the first line's three extra fields are not written.
    writeFile("1302.txt",
              {line(20, {{0, "T001"}, {2, ""}, {3, "c:\\dir\\"}, {18, "V2"}}) + "\tx\tx\tx",
               line(20, {{0, "T"}, {18, "V0"}}), line(20, {{0, "T002"}, {18, "V3"}})});
    // The 1305 dates sit at fields 11 and 12: a year-1 date, a null, an unreadable value and a
    // full time.
    writeFile("1305.txt", {line(30, {{0, "001"}, {2, ""}, {11, "0001-01-01"}, {12, "null"}}),
                           line(30, {{0, "002"}, {11, "bad"}, {12, "2024-02-03 04:05:06"}})});
    // The 1307 code sits at field 10. The empty code and " null " are both skipped, leaving A01
    // and A02.
    writeFile("1307.txt", {line(24, {{10, "A01"}, {11, "感冒"}}), line(24, {{10, ""}}),
                           line(24, {{10, " null "}}), line(24, {{10, "A02"}, {11, ""}})});
    // Field 10 of the 1309 file is not written; field 11 is the version.
    writeFile("1309.txt", {line(14, {{0, "M01"}, {10, "local"}, {11, "V9"}})});
    dialogs->acceptMessages();
    // Each file must import with result 0 and no message box.
    for (const char *n : {"1301", "1302", "1305", "1307", "1309"})
        EXPECT_EQ(import(n, QString::fromLatin1(n) + ".txt"), 0) << n;
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join('\n').toStdString();

    struct Check
    {
        std::string sql;
        QVariant expected; // a null variant: SQL NULL
    } checks[] = {
        // 1301: "null" is NULL, an empty field '', forced positions NULL, backslashes kept
        {"select drug_prodname from qtk.yb_drug_ml where med_list_codg='X00001'", QVariant()},
        {"select genname_codg from qtk.yb_drug_ml where med_list_codg='X00001'", ""},
        {"select reg_spec_code from qtk.yb_drug_ml where med_list_codg='X00001'", QVariant()},
        {"select memo from qtk.yb_drug_ml where med_list_codg='X00001'", QVariant()},
        {"select chemname from qtk.yb_drug_ml where med_list_codg='X00001'", "a\\b"},
        {"select drug_dosform from qtk.yb_drug_ml where med_list_codg='X00001'", "abc\\"},
        {"select pacspec from qtk.yb_drug_ml where med_list_codg='X00001'", "O'Neil"},
        {"select date_format(updt_time,'%Y-%m-%d %H:%i:%s') from qtk.yb_drug_ml where "
         "med_list_codg='X00001'",
         "2023-05-06 07:08:09"},
        {"select date_format(updt_time,'%Y-%m-%d %H:%i') >= '" + now.toStdString()
             + "' from qtk.yb_drug_ml where med_list_codg='X00002'",
         1},
        {"select updt_time from qtk.yb_drug_ml where med_list_codg='X00003'", QVariant()},
        {"select count(*) from qtk.yb_drug_ml where med_list_codg='X00004'", 1},
        // 1302: empty is NULL, backslashes removed, one-character codes skipped, positions
        // 20 to 29 left alone, the first imported line's version
        {"select drug_prodname from qtk.yb_drug_zy where hilist_code='T001'", QVariant()},
        {"select genname_codg from qtk.yb_drug_zy where hilist_code='T001'", "c:dir"},
        {"select local_1 from qtk.yb_drug_zy where hilist_code='T001'", QVariant()},
        {"select count(*) from qtk.yb_drug_zy", 2},
        // 1305: "0001-01-01" is 1900, "null" NULL, unreadable today, empty ''
        {"select date_format(begndate,'%Y-%m-%d %H:%i:%s') from qtk.yb_zlxm where "
         "hilist_code='001'",
         "1900-01-01 00:00:00"},
        {"select enddate from qtk.yb_zlxm where hilist_code='001'", QVariant()},
        {"select item_name from qtk.yb_zlxm where hilist_code='001'", ""},
        {"select date_format(begndate,'%Y-%m-%d %H:%i:%s') from qtk.yb_zlxm where "
         "hilist_code='002'",
         today},
        // 1307: lines without a code are skipped; the pinyin column is computed
        {"select pinyin from qtk.yb_jbmlk where diag_code='A01'", "GM"},
        {"select pinyin from qtk.yb_jbmlk where diag_code='A02'", ""},
        {"select count(*) from qtk.yb_jbmlk", 2},
        // 1309: position 10 is the organisation's own
        {"select local_flag from qtk.yb_mzmtb where opsp_dise_code='M01'", QVariant()},
        {"select ver_name from qtk.yb_mzmtb where opsp_dise_code='M01'", "V9"},
    };
    for (const Check &c : checks) {
        SCOPED_TRACE(c.sql);
        const QVariant v = fetch(QString::fromStdString(c.sql));
        // An expected null asks for SQL NULL. Otherwise both sides are compared as strings, so a
        // number 1 matches "1".
        if (c.expected.isNull()) {
            EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        } else
            EXPECT_EQ(v.toString(), c.expected.toString());
    }
}

TEST_F(CatalogueFilesTest, TheVersionOfTheImportedLines)
{
    // T001's version field is empty, so the first line that names a version is T002, with V2.
    writeFile("1302.txt", {line(20, {{0, "T001"}, {18, ""}}), line(20, {{0, "T002"}, {18, "V2"}}),
                           line(20, {{0, "T003"}, {18, "V3"}})});
    EXPECT_EQ(import("1302", "1302.txt"), 0);
    EXPECT_EQ(ctx().LastImportVersion, "V2"); // the first line that names one

    // The merged 1301 takes every line's version: the last one stays.
    writeFile("m1301.txt", {drug(1, {}, "V5"), drug(2, {}, "V6"), drug(3, {}, "V7")});
    EXPECT_EQ(importMerged("1301", "m1301.txt"), 0);
    EXPECT_EQ(ctx().LastImportVersion, "V7");
    // The merged 1302 keeps the first.
    writeFile("m1302.txt",
              {line(30, {{0, "T001"}, {18, "V8"}}), line(30, {{0, "T002"}, {18, "V9"}})});
    EXPECT_EQ(importMerged("1302", "m1302.txt"), 0);
    EXPECT_EQ(ctx().LastImportVersion, "V8");
}

TEST_F(CatalogueFilesTest, TheMergedCatalogueTakesItsColumnsByMapping)
{
    // X00001 sets the name, the dates and two numeric fields, and X00002 puts text in both numeric
    // fields. The line coded " null " is not written, so three rows end up with list type 101.
    writeFile("m1301.txt",
              {drug(1, {{1, "阿莫西林胶囊"},
                        {36, "2023-01-02 00:00:00"},
                        {37, "null"},
                        {41, "null"},
                        {46, "2.5"}}),
               drug(2, {{41, "12;drop table x"}, {46, "inf"}}), drug(3, {{0, " null "}}),
               // More fields than a line keeps in place: the constant columns read none.
               line(200, {{0, "X00004"}, {83, "V1"}})});
    // Merged 1302 rows get charge-item type 10 and take their uptime from field 16.
    writeFile("m1302.txt", {line(30, {{0, "T001"}, {1, "当归"}, {16, "2023-03-04"}})});
    // Merged 1305 rows get list type 201, the name from field 9, uptime from field 7, and an edit
    // date.
    writeFile(
        "m1305.txt",
        {line(30,
              {{0, "001"}, {6, "1"}, {7, "2023-05-06 07:08:09"}, {9, "挂号费"}, {15, "F001V1"}})});
    EXPECT_EQ(importMerged("1301", "m1301.txt"), 0);
    EXPECT_EQ(importMerged("1302", "m1302.txt"), 0);
    EXPECT_EQ(importMerged("1305", "m1305.txt"), 0);
    struct Check
    {
        const char *sql;
        QVariant expected;
    } checks[] = {
        {"select drug_prodname from yb_ybml where hilist_code='X00001'", "阿莫西林胶囊"},
        {"select list_type from yb_ybml where hilist_code='X00001'", "101"},
        {"select date_format(begndate,'%Y-%m-%d') from yb_ybml where hilist_code='X00001'",
         "2023-01-02"},
        {"select enddate from yb_ybml where hilist_code='X00001'", QVariant()},
        {"select min_pac_cnt from yb_ybml where hilist_code='X00001'", "1.0000"},
        {"select convrat from yb_ybml where hilist_code='X00001'", "2.5000"},
        // Anything but a number gives 1: nothing else reaches the statement unquoted.
        {"select min_pac_cnt from yb_ybml where hilist_code='X00002'", "1.0000"},
        {"select convrat from yb_ybml where hilist_code='X00002'", "1.0000"},
        {"select count(*) from yb_ybml where list_type='101'", 3},
        {"select med_chrgitm_type from yb_ybml where hilist_code='T001'", "10"},
        {"select date_format(uptime,'%Y-%m-%d') from yb_ybml where hilist_code='T001'",
         "2023-03-04"},
        {"select list_type from yb_ybml where hilist_code='001'", "201"},
        {"select chemname from yb_ybml where hilist_code='001'", "挂号费"},
        {"select date_format(uptime,'%Y-%m-%d %H:%i:%s') from yb_ybml where hilist_code='001'",
         "2023-05-06 07:08:09"},
        {"select editdate is not null from yb_ybml where hilist_code='001'", 1},
    };
    for (const Check &c : checks) {
        SCOPED_TRACE(c.sql);
        const QVariant v = fetch(QString::fromUtf8(c.sql));
        if (c.expected.isNull()) {
            EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        } else
            EXPECT_EQ(v.toString(), c.expected.toString());
    }
}

TEST_F(CatalogueFilesTest, AMissingUnreadableOrUnsafePackageStopsTheImport)
{
    // The file holds text that is not an archive.
    home->write("dl/broken.zip", "no archive");
    // The archive's only entry names a path above the extraction folder.
    home->write("dl/slip.zip",
                QByteArray::fromStdString(sim::storedZip({{"../x.txt", "X1\tV\n"}})));
    // An entry inside a subfolder is still found and imported.
    home->write("dl/inner.zip",
                QByteArray::fromStdString(sim::storedZip({{"sub/1313.txt", "C1\tname\n"}})));
    struct Case
    {
        const char *file;
        int result;
        const char *box; // empty: none
    } cases[] = {
        {"missing.zip", -1, "数据包不存在，请重新下载！"},
        {"../outside.txt", -1, "数据包不存在，请重新下载！"},
        {"broken.zip", -1, "数据包解压失败，请重新下载！"},
        {"slip.zip", -1, "数据包解压失败，请重新下载！"},
        {"inner.zip", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        dialogs->clear();
        ctx().LastResponse.clear();
        // Only a case that shows a box queues an OK for it.
        if (*c.box)
            dialogs->answer(IDOK);
        EXPECT_EQ(import("1313", QString::fromLatin1(c.file)), c.result);
        // Each failure shows its box once; the archive with a subfolder shows none.
        EXPECT_EQ(dialogs->messages(),
                  *c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
        if (c.result != 0) {
            // A stopped import reports no line count.
            EXPECT_FALSE(ctx().LastResponse.startsWith("共下载到数据条数"));
        }
    }
    // The entry naming a path above the folder was not written into home.
    EXPECT_FALSE(QFile::exists(home->file("x.txt")));
    // C1 from sub/1313.txt reached yb_ca.
    EXPECT_EQ(cell("qtk.yb_ca", "tumr_mocd_name", "tumr_mocd_code='C1'"), "name");
}

TEST_F(CatalogueFilesTest, ACatalogueReloadedWholeKeepsItsRowsWhenTheImportFails)
{
    // Two rows are loaded first through the default upsert.
    writeFile("old.txt", {line(24, {{10, "OLD1"}}), line(24, {{10, "OLD2"}})});
    ASSERT_EQ(import("1307", "old.txt"), 0);

    // The second line's 200-character field 22 cannot be written, so the statement holding it
    // fails.
    writeFile("bad.txt",
              {line(24, {{10, "NEW1"}}), line(24, {{10, "NEW2"}, {22, QString(200, 'v')}})});
    dialogs->acceptMessages();
    // Replacing the whole table and failing returns -1, reports the undo, and leaves OLD1 and OLD2
    // in place.
    EXPECT_EQ(import("1307", "bad.txt", 0, ImportMode::ReplaceTable), -1);
    EXPECT_TRUE(ctx().LastResponse.contains("已撤销"));
    EXPECT_EQ(database->column("select diag_code from qtk.yb_jbmlk order by diag_code"),
              QStringList({"OLD1", "OLD2"}));

    writeFile("new.txt", {line(24, {{10, "NEW1"}})});
    // A replace that succeeds leaves only the new file's rows.
    EXPECT_EQ(import("1307", "new.txt", 0, ImportMode::ReplaceTable), 0);
    EXPECT_EQ(database->column("select diag_code from qtk.yb_jbmlk"), QStringList({"NEW1"}));
}

TEST_F(CatalogueFilesTest, ACatalogueWithoutATableIsOnlyCounted)
{
    // Catalogue 1303 has no table: its lines are counted and no insert runs.
    writeFile("1303.txt", {"a\tb", "c\td"});
    const int before = insertStatements();
    EXPECT_EQ(import("1303", "1303.txt"), 0);
    EXPECT_EQ(ctx().LastResponse, "共下载到数据条数：2 条");
    EXPECT_EQ(insertStatements(), before);
}

// ---- download through the platform ------------------------------------------------------

TEST_F(CatalogueFilesTest, ADownloadFetchesTheNextVersionFileAndImportsIt)
{
    // Signing in on the simulator comes before any platform request.
    openSignIn();
    // Two generated versions are made, each of 30 lines.
    catalogues.addGeneratedVersions("1301", 2, 30);
    const std::string first = sim::CatalogueService::versionName("1301", 1);
    // From version "0" the platform names the first version's file. The two false flags import it
    // into the catalogue table, rather than only fetching it or writing the merged catalogue.
    EXPECT_EQ(DownloadCatalogueFile(query, {}, "001", "1301", "0", false, false), 0);
    EXPECT_EQ(ctx().LastResponse, "共下载到数据条数：30 条");
    EXPECT_EQ(count("qtk.yb_drug_ml"), 30);
    EXPECT_EQ(ctx().LastImportVersion.toStdString(), first);

    // There is one 1301 request carrying the given version, then one 9102 file request with the
    // institution code and the file name the simulator gave.
    const auto asked = sim.requests("1301");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].input(), ordered_json::parse(R"({"data":{"ver":"0"}})"));
    const auto files = sim.requests("9102");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].input()["fsdownloadin"]["filename"], "plc");
    EXPECT_EQ(files[0].input()["fsdownloadin"]["fixmedins_code"], InstitutionCode);
    EXPECT_EQ(files[0].input()["fs"], sim::CatalogueService::fileName("1301", first));

    // The merged catalogue from that version: the second file.
    EXPECT_EQ(
        DownloadCatalogueFile(query, {}, "001", "1301", QString::fromStdString(first), false, true),
        0);
    EXPECT_EQ(count("yb_ybml"), 30);
    EXPECT_EQ(ctx().LastImportVersion.toStdString(), sim::CatalogueService::versionName("1301", 2));
    // After the last version the platform names no file: nothing is imported.
    EXPECT_EQ(
        DownloadCatalogueFile(query, {}, "001", "1301",
                              QString::fromStdString(sim::CatalogueService::versionName("1301", 2)),
                              false, true),
        0);
    EXPECT_TRUE(ctx().LastImportVersion.isEmpty());
    EXPECT_TRUE(ctx().LastResponse.contains("之后没有新的数据"));
    // The third call made no 9102 request.
    EXPECT_EQ(sim.requests("9102").size(), 2u);
}

TEST_F(CatalogueFilesTest, AFailedDownloadImportsNothingAndEmptiesNothing)
{
    openSignIn();
    // OLD1 is loaded so that each case can show the table untouched.
    writeFile("old.txt", {line(24, {{10, "OLD1"}})});
    ASSERT_EQ(import("1307", "old.txt"), 0);
    catalogues.addGeneratedVersions("1307", 1, 5);
    const std::string v1 = sim::CatalogueService::versionName("1307", 1);
    // Each case breaks the download at a different step; box is the message expected, empty when
    // none.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        const char *box; // empty: none
    } cases[] = {
        {"refused", [&] { sim.failNext(sim::PlatformSimulator::Failure::Refuse); },
         "交易处理失败：平台拒绝了该请求"},
        {"file expired", [&] { catalogues.expireFile("1307", v1); }, ""},
        {"no output",
         [&] {
             // An answer with infcode 0 but no output names no file; its raw text becomes the box.
             sim.setRawHandler("1307", [](const sim::Request &) {
                 return std::string(R"({"infcode":0,"err_msg":""})");
             });
         },
         R"({"infcode":0,"err_msg":""})"},
        // Without "infcode" the answer reads as success; the file it names is not served.
        {"no infcode, file not served",
         [&] {
             sim.setRawHandler("1307", [](const sim::Request &) {
                 return std::string(R"({"output":{"filename":"x.zip"}})");
             });
         },
         ""},
        {"unsafe file name",
         [&] {
             // The named file leads out of the download folder and is refused with a box naming
             // it.
             sim.setRawHandler("1307", [](const sim::Request &) {
                 return std::string(
                     R"({"infcode":0,"output":{"file_qury_no":"1","filename":"../evil.zip"}})");
             });
         },
         "平台返回的文件名不能使用：../evil.zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        c.arrange();
        // Only cases with a box queue an OK.
        if (*c.box)
            dialogs->answer(IDOK);
        // The call runs in ReplaceTable mode; in every case the result is nonzero and OLD1
        // remains.
        EXPECT_NE(DownloadCatalogueFile(query, {}, "001", "1307", "0", false, false,
                                        ImportMode::ReplaceTable),
                  0);
        EXPECT_EQ(dialogs->messages(),
                  *c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
        EXPECT_EQ(database->column("select diag_code from qtk.yb_jbmlk"), QStringList({"OLD1"}));
        // No case records a version.
        EXPECT_TRUE(ctx().LastImportVersion.isEmpty());
    }
    // Nothing was written under the name that leads out of the folder.
    EXPECT_FALSE(QFile::exists(home->file("evil.zip")));
}

TEST_F(CatalogueFilesTest, ATestDownloadFetchesTheFileWithoutImportingIt)
{
    openSignIn();
    catalogues.addGeneratedVersions("1306", 1, 5);
    const std::string v1 = sim::CatalogueService::versionName("1306", 1);
    // A true fifth argument only fetches: the file lands in dl/ under the simulator's name,
    // yb_yyhc stays empty, and LastResponse holds the platform's raw answer.
    EXPECT_EQ(DownloadCatalogueFile(query, {}, "001", "1306", "0", true, false), 0);
    EXPECT_TRUE(QFile::exists(
        home->file("dl/" + QString::fromStdString(sim::CatalogueService::fileName("1306", v1)))));
    EXPECT_EQ(count("qtk.yb_yyhc"), 0);
    EXPECT_TRUE(ctx().LastResponse.contains("\"infcode\":0")) << ctx().LastResponse.toStdString();
}
