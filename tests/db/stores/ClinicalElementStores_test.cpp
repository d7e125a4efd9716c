// The stores of the record aids against the clinic's tables: data elements and their values,
// laboratory lines kept by visit, detail and line in one transaction, examination reports
// kept once per item, and the look-ups of earlier records and template owners.
#include "stores/DataElementStore.h"
#include "stores/ExaminationReportStore.h"
#include "stores/LabResultStore.h"
#include "stores/RecordLookupStore.h"

#include "DbSession.h"
#include "ModuleContext.h"
#include "Query.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

class ClinicalElementStoreTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        // The fixture script is added before ModuleTest::SetUp, the same ordering as the
        // constructor in the catalogue test.
        fixtures << QStringLiteral("clinical_elements.sql");
        ModuleTest::SetUp();
        connectModule();
        // The query is made on the main connection once the module is connected. TearDown drops it
        // before the base teardown runs.
        query = std::make_unique<db::Query>(main());
    }
    void TearDown() override
    {
        query.reset();
        ModuleTest::TearDown();
    }
    // Renders a visit's laboratory lines as one string. Each line is
    // mxxh/jylsh/jybm/jymc/jyjg/ycts/scflag, lines are ordered by mxxh then jylsh, and they are
    // joined by spaces. An empty jylsh keeps its slot, as in "1//1001/...". MySQL's concat_ws
    // skips NULLs, so a NULL field would drop its slot instead.
    QString lines(const char *visit) const
    {
        return database->scalar(QStringLiteral("select group_concat(concat_ws('/',mxxh,jylsh,"
                                               "jybm,jymc,jyjg,ycts,scflag) order by mxxh,jylsh "
                                               "separator ' ') from out_jymx where jiuzhenid='%1'")
                                    .arg(visit));
    }
    // Makes the server refuse every result "fail".
    void refuseFailingResults()
    {
        // With the check constraint in place, any insert or update that writes jyjg='fail' fails
        // on the server.
        ASSERT_TRUE(database->run("alter table out_jymx add constraint out_jymx_refuse "
                                  "check (jyjg<>'fail')"));
    }
    std::unique_ptr<db::Query> query;
};

// Builds a LabLine from visit, detail (mxxh), line number (jylsh), code, name, result and flag.
// The flag lands in ycts and defaults to "0". Only the name goes through fromUtf8.
db::LabLine line(const char *visit, const char *detail, const char *no, const char *code,
                 const char *name, const char *result, const char *flag = "0")
{
    return {visit, detail, no, code, QString::fromUtf8(name), result, flag};
}

} // namespace

TEST_F(ClinicalElementStoreTest, ElementsAreFoundByTheirWholeNameAndKeepTheirValues)
{
    db::DataElementStore store(*query);
    // An element is found only by its whole name including the braces: "体温" without them is not
    // found.
    EXPECT_EQ(store.elementExists("{体温}"), 1);
    EXPECT_EQ(store.elementExists("体温"), 0);
    // The unit list is stored as given, commas included, and reads back through openElement's
    // vDeUnit field.
    ASSERT_EQ(store.addElement("{脉搏}", "N", "次/分,次/秒"), 0);
    ASSERT_EQ(store.openElement("{脉搏}"), 0);
    EXPECT_EQ(query->field("ElementCode").asString(), "N");
    EXPECT_EQ(query->field("vDeUnit").asString(), QString::fromUtf8("次/分,次/秒"));

    ASSERT_EQ(store.addValue("{过敏史}", "磺胺", "HA"), 0);
    ASSERT_EQ(store.deleteValue("{过敏史}", "头孢"), 0);
    // Besides the value added here, the fixture value still listed after deleting another is 青霉素.
    // The added value comes after it.
    ASSERT_EQ(store.openValues("{过敏史}"), 0);
    QStringList values;
    for (query->first(); !query->eof(); query->next())
        values << query->field("note").asString() + "/" + query->field("py").asString();
    EXPECT_EQ(values, (QStringList{QString::fromUtf8("青霉素/QMS"), QString::fromUtf8("磺胺/HA")}));
    // The other element's values are untouched.
    EXPECT_EQ(database->scalar("select count(*) from dict_erm where GJZ='{体检}'"), "1");
}

// The host's collation takes 'MG' and 'mg ' for 'mg': deleting a value deletes that value's row
// and no look-alike, and of two rows of one value only one.
TEST_F(ClinicalElementStoreTest, DeletingAValueDeletesItsOneRowAndNoLookAlike)
{
    // Six rows are set up: three look-alikes of 'mg' under one name, two identical 'g' rows, and a
    // 'mg' under the name with a trailing space.
    ASSERT_TRUE(database->run("delete from dict_erm;"
                              "insert into dict_erm(GJZ,note,py) values ('{剂量}','mg','MG'),"
                              "('{剂量}','MG','MG'),('{剂量}','mg ','MG'),('{剂量}','g','G'),"
                              "('{剂量}','g','G'),('{剂量} ','mg','MG')"));
    // Lists the remaining rows in insertion order as [name|value]. The brackets make trailing
    // spaces visible.
    const auto left = [&] {
        return database->column("select concat('[',GJZ,'|',note,']') from dict_erm "
                                "order by _id");
    };
    db::DataElementStore store(*query);
    // Only the exact 'mg' row goes. 'MG', 'mg ' and the row of the name with a trailing space all
    // stay.
    ASSERT_EQ(store.deleteValue("{剂量}", "mg"), 0);
    EXPECT_EQ(left(), (QStringList{"[{剂量}|MG]", "[{剂量}|mg ]", "[{剂量}|g]", "[{剂量}|g]",
                                   "[{剂量} |mg]"}));
    // Of the two identical 'g' rows, exactly one is deleted.
    ASSERT_EQ(store.deleteValue("{剂量}", "g"), 0);
    EXPECT_EQ(left(), (QStringList{"[{剂量}|MG]", "[{剂量}|mg ]", "[{剂量}|g]", "[{剂量} |mg]"}));
    // 'mg ' with its trailing space deletes only its own row and leaves 'MG' in place.
    ASSERT_EQ(store.deleteValue("{剂量}", "mg "), 0);
    EXPECT_EQ(left(), (QStringList{"[{剂量}|MG]", "[{剂量}|g]", "[{剂量} |mg]"}));
}

TEST_F(ClinicalElementStoreTest, LabLinesAreUpdatedByVisitDetailAndLineAndInsertedOtherwise)
{
    db::LabResultStore store(*query, dbSession().DbKind);
    // save takes the lines to write, then the lines to remove. A line matches a row by visit, mxxh
    // and jylsh. "1","2" finds the stored row and updates it to 135 with flag 1. "1","3" and
    // "2","2" find no row and are inserted, even though "2","2" has the same code 1002.
    ASSERT_EQ(store.save({line("V100", "1", "2", "1002", "血红蛋白", "135", "1"),
                          line("V100", "1", "3", "1003", "血小板", "200"),
                          line("V100", "2", "2", "1002", "血红蛋白", "99")},
                         {}),
              0);
    EXPECT_EQ(lines("V100"), QString::fromUtf8("1/1/1001/白细胞/5.2/0/1 1/2/1002/血红蛋白/135/1/0 "
                                               "1/3/1003/血小板/200/0/0 2/2/1002/血红蛋白/99/0/0"));
}

// Lines proposed from the laboratory catalogue have no line number: such a line updates the
// row of its item without one and no other; two lines that would share one row are refused
// before anything is written.
TEST_F(ClinicalElementStoreTest, ALabLineWithoutALineNumberKeepsToItsOwnRow)
{
    const QString stored = QString::fromUtf8("1//1001/白细胞/5.0/0/0 1/2/1002/血红蛋白/120/0/0");
    // First case: a line with no number and code 1001 updates the stored 1//1001 row. Second:
    // detail 2 with code 1003 has no row, so it is inserted as 2//1003. Third: "" and " " both
    // count as no number on detail 1, so they would share one row; the save returns -1 and writes
    // nothing.
    const struct
    {
        const char *what;
        QList<db::LabLine> lines;
        const char *after; // empty: refused, nothing written
    } cases[] = {
        {"the item's line without a number",
         {line("V200", "1", "", "1001", "白细胞", "6.0")},
         "1//1001/白细胞/6.0/0/0 1/2/1002/血红蛋白/120/0/0"},
        {"another item's line without a number",
         {line("V200", "2", "", "1003", "血小板", "210")},
         "1//1001/白细胞/5.0/0/0 1/2/1002/血红蛋白/120/0/0 2//1003/血小板/210/0/0"},
        {"two lines without a number",
         {line("V200", "1", "", "1001", "白细胞", "6.1"),
          line("V200", "1", " ", "1003", "血小板", "210")},
         ""},
    };
    db::LabResultStore store(*query, dbSession().DbKind);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The two rows are reset for each case, so no case sees another's writes.
        ASSERT_TRUE(database->run(
            "delete from out_jymx where jiuzhenid='V200';"
            "insert into out_jymx(jiuzhenid,mxxh,jylsh,jybm,jymc,jyjg,ycts,scflag) values"
            "('V200','1','','1001','白细胞','5.0','0',0),"
            "('V200','1','2','1002','血红蛋白','120','0',0)"));
        ASSERT_EQ(lines("V200"), stored);
        // Messages are cleared per case, so the single-message check counts only this case's
        // refusal.
        dialogs->clear();
        dialogs->acceptMessages();
        if (*c.after) {
            EXPECT_EQ(store.save(c.lines, {}), 0);
            EXPECT_TRUE(dialogs->messages().isEmpty());
            EXPECT_EQ(lines("V200"), QString::fromUtf8(c.after));
        } else {
            EXPECT_EQ(store.save(c.lines, {}), -1);
            ASSERT_EQ(dialogs->messages().size(), 1);
            EXPECT_TRUE(dialogs->messages().at(0).contains(QString::fromUtf8("流水号相同")))
                << dialogs->messages().at(0).toStdString();
            EXPECT_EQ(lines("V200"), stored);
        }
    }
}

TEST_F(ClinicalElementStoreTest, RemovedLabLinesGoUnlessUploaded)
{
    db::LabResultStore store(*query, dbSession().DbKind);
    // The fixture's 1/1 row carries scflag 1 and survives removal; 1/2 has scflag 0 and is
    // deleted.
    ASSERT_EQ(store.save({}, {line("V100", "1", "1", "1001", "白细胞", "5.2"),
                              line("V100", "1", "2", "1002", "血红蛋白", "120")}),
              0);
    EXPECT_EQ(lines("V100"), QString::fromUtf8("1/1/1001/白细胞/5.2/0/1"));
}

TEST_F(ClinicalElementStoreTest, ALabSaveThatFailsWritesNothing)
{
    refuseFailingResults();
    dialogs->acceptMessages();
    db::LabResultStore store(*query, dbSession().DbKind);
    const QString before = lines("V100");
    // The update of 1/2, the insert of the 'fail' line and the removal are written together. The
    // refused insert leaves none of them behind, so the rows equal what they were before.
    EXPECT_EQ(store.save({line("V100", "1", "2", "1002", "血红蛋白", "140"),
                          line("V100", "1", "4", "1004", "淋巴细胞", "fail")},
                         {line("V100", "1", "2", "1002", "血红蛋白", "120")}),
              -1);
    EXPECT_EQ(lines("V100"), before);
    EXPECT_FALSE(dialogs->messages().isEmpty()); // the server's refusal was shown
}

TEST_F(ClinicalElementStoreTest, LimitsGoToTheLaboratoryItemAtOnce)
{
    db::LabResultStore store(*query, dbSession().DbKind);
    // false sets the lower limit ckxx and true sets the upper limit cksx, both on the 0130 row of
    // code 1002. Code 1001 keeps its 4|10.
    ASSERT_EQ(store.setLimit("1002", false, "110"), 0);
    ASSERT_EQ(store.setLimit("1002", true, "160"), 0);
    EXPECT_EQ(database->scalar("select concat_ws('|',dmlb,dmsb,ckxx,cksx) from yb_dmzd_new "
                               "where dmsb='1002'"),
              "0130|1002|110|160");
    EXPECT_EQ(database->scalar("select concat_ws('|',ckxx,cksx) from yb_dmzd_new "
                               "where dmsb='1001'"),
              "4|10");
}

TEST(LabResultStatements, CarryBracketsOnlyForSqlServer)
{
    using S = db::LabResultStore;
    // statement is static and needs no database. Kind 3 brackets the column names, and kind 2
    // leaves them bare.
    for (S::Statement which : {S::FindLine, S::InsertLine, S::UpdateLine, S::DeleteLine}) {
        SCOPED_TRACE(int(which));
        EXPECT_TRUE(S::statement(which, 3).contains("[jiuzhenid]"));
        EXPECT_FALSE(S::statement(which, 2).contains('['));
        EXPECT_TRUE(S::statement(which, 2).contains("jiuzhenid"));
    }
}

TEST_F(ClinicalElementStoreTest, AnExaminationReportIsKeptOncePerItem)
{
    db::ExaminationReportStore store(*query);
    db::ExaminationReport report{"V100",
                                 "3",
                                 QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7)),
                                 "01",
                                 QString::fromUtf8("未见异常"),
                                 "0"};
    // A second save of the same visit and item replaces the first. The table ends up with one row
    // carrying the later date, text and flag.
    ASSERT_EQ(store.save(report), 0);
    report.text = QString::fromUtf8("肺纹理增粗");
    report.flag = "1";
    report.reported = QDateTime(QDate(2025, 3, 2), QTime(14, 0, 0));
    ASSERT_EQ(store.save(report), 0);
    EXPECT_EQ(database->scalar("select group_concat(concat_ws('|',JiuZhenID,MXXH,BGRQ,JCBW,BGJG,"
                               "YCTS)) from out_jcbgd"),
              QString::fromUtf8("V100|3|2025-03-02 14:00:00|01|肺纹理增粗|1"));

    // A write the server refuses is a failure.
    ASSERT_TRUE(database->run("create trigger out_jcbgd_refuse before update on out_jcbgd for "
                              "each row signal sqlstate '45000' set message_text='refused'"));
    dialogs->acceptMessages();
    // With the row already stored, the save goes through the update. The trigger refuses that
    // update, so save returns -1.
    EXPECT_EQ(store.save(report), -1);
}

TEST_F(ClinicalElementStoreTest, EarlierRecordsAreFoundByAPartOfTheNameTakenLiterally)
{
    db::RecordLookupStore store(*query);
    // Collects jiuzhenid:uname for the records openEarlierRecords opens, sorted. It returns
    // "failed" if the call does not return 0.
    const auto found = [&](const QString &part) {
        QStringList visits;
        if (store.openEarlierRecords(part) != 0)
            return QStringList{"failed"};
        for (query->first(); !query->eof(); query->next())
            visits << query->field("jiuzhenid").asString() + ":" + query->field("uname").asString();
        visits.sort();
        return visits;
    };
    // The part matches anywhere in the name, so 敏 finds both 赵敏 records and 赵敏敏.
    EXPECT_EQ(found(QString::fromUtf8("敏")),
              (QStringList{QString::fromUtf8("V090:赵敏"), QString::fromUtf8("V095:赵敏"),
                           QString::fromUtf8("V096:赵敏敏")}));
    EXPECT_EQ(found(QString::fromUtf8("钱")), QStringList{QString::fromUtf8("V097:钱多")});
    // % and _ are searched as characters, not as LIKE wildcards. No name holds them, so nothing is
    // found, whereas as wildcards they would match every record.
    EXPECT_EQ(found("%"), QStringList{});
    EXPECT_EQ(found("_"), QStringList{});

    // openLicensedPersons opens the fixture's persons 7 and 8, read by PID.
    ASSERT_EQ(store.openLicensedPersons(), 0);
    QStringList persons;
    for (query->first(); !query->eof(); query->next())
        persons << query->field("PID").asString();
    persons.sort();
    EXPECT_EQ(persons, (QStringList{"7", "8"}));
}
