// The local catalogue cache: the host's merged catalogue and drug catalogue copied into the
// SQLite store and the merged catalogue copied back, in batches (the first one row more), NULL
// kept, pacmatl cut, and the copy back undone as a whole at its first refused batch.
#include "CatalogueFixture.h"

#include "CatalogueCache.h"
#include "SqliteStore.h"
#include "stores/MakerFileStore.h"

using namespace htsys;

namespace {

// Each test starts with the store's yb_ybml and yb_drug_ml dropped and made again empty, over the
// host database that the catalogue fixture provides; sqlite() and cached() work on the store,
// while database-> and count() work on the host.
class CatalogueCacheTest : public test::CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, since the store's connection reached through ctx() is used
        // right after it.
        CatalogueTest::SetUp();
        // The store's tables are the organisation's own: the module makes neither.
        QStringList columns;
        // Each merged-catalogue column gets a type from its name: hilist_code becomes "text
        // unique", any name containing "date" and uptime become datetime, the price limit and
        // convrat become numeric, and the rest become text. So "editdate" gives "editdate
        // datetime".
        for (const QString &c : db::mergedCatalogueColumns())
            columns << c
                           + (c == QLatin1String("hilist_code") ? QStringLiteral(" text unique")
                              : c.contains(QLatin1String("date")) || c == QLatin1String("uptime")
                                  ? QStringLiteral(" datetime")
                              : c == QLatin1String("hilist_pric_uplmt_amt")
                                      || c == QLatin1String("convrat")
                                  ? QStringLiteral(" numeric")
                                  : QStringLiteral(" text"));
        // Dropping before creating lets a table left by an earlier run, whatever its layout, be
        // replaced.
        ASSERT_EQ(sqlite("drop table if exists yb_ybml"), 0);
        ASSERT_EQ(sqlite("create table yb_ybml(" + columns.join(',') + ")"), 0);
        ASSERT_EQ(sqlite("drop table if exists yb_drug_ml"), 0);
        // Only five drug columns are made here; the drug test replaces this table with one built
        // from the host's columns.
        ASSERT_EQ(sqlite("create table yb_drug_ml(med_list_codg text unique, chemname text, "
                         "mkt_stas text, ver_name text, memo text)"),
                  0);
    }
    // Returns ExecSqlite's code unchanged; the tests take 0 as success.
    int sqlite(const QString &sql) const
    {
        db::Query q(ctx().SqliteConnection);
        return ExecSqlite(q, sql);
    }
    // The first column of the store's rows.
    QStringList cached(const QString &sql) const
    {
        db::Query q(ctx().SqliteConnection);
        QStringList out;
        // A statement that does not run yields the single entry "failed", so an expectation
        // against a count or a value shows it instead of matching an empty list.
        if (ExecSqlite(q, sql) != 0)
            return {QStringLiteral("failed")};
        // SQL NULL is written as the text "NULL" so it can be told apart from an empty string.
        for (int r = 0; r < q.recordCount(); ++r)
            out << (q.valueAt(r, 0).isNull() ? QStringLiteral("NULL") : q.valueAt(r, 0).toString());
        return out;
    }
    void hostRows(int count) const
    {
        // Rows come from the seq_1_to_N table: with count 3 the codes are C00001 to C00003, the
        // price limit equals the sequence number, and every row has the same edit date.
        ASSERT_TRUE(database->run(
            QStringLiteral("insert into yb_ybml(hilist_code,chemname,hilist_pric_uplmt_amt,"
                           "editdate) select concat('C',lpad(seq,5,'0')),'名称',seq,"
                           "'2024-05-06 07:08:09' from seq_1_to_%1")
                .arg(count)));
    }
};

} // namespace

TEST_F(CatalogueCacheTest, BatchesHoldOneRowMoreFirst)
{
    // The copy to the store sends batches of 1024, with the first one 1025. So 2049 rows give 1025
    // then 1024, 1026 rows give 1025 then 1, and no rows give no batch at all.
    struct Case
    {
        int rows;
        QList<int> batches;
    } cases[] = {{2049, {1025, 1024}}, {1025, {1025}}, {1026, {1025, 1}}, {0, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        // Both sides are emptied for each case so that rows from the previous case do not add to
        // the counts.
        ASSERT_TRUE(database->run("delete from yb_ybml"));
        ASSERT_EQ(sqlite("delete from yb_ybml"), 0);
        if (c.rows > 0)
            hostRows(c.rows);
        const CacheCopy copy = CacheCatalogueToSqlite({});
        EXPECT_EQ(copy.batches, c.batches);
        EXPECT_EQ(copy.written, c.rows);
        // count(*) comes back as one string, so the whole store must hold exactly the case's rows.
        EXPECT_EQ(cached("select count(*) from yb_ybml"), QStringList{QString::number(c.rows)});
    }
    // Back to the host: batches of 500, the first 501.
    ASSERT_EQ(sqlite("delete from yb_ybml"), 0);
    ASSERT_TRUE(database->run("delete from yb_ybml"));
    // The 1002 rows go to the store first and the host is emptied afterwards, so the copy back
    // brings the only rows the host will hold.
    hostRows(1002);
    ASSERT_EQ(CacheCatalogueToSqlite({}).written, 1002);
    ASSERT_TRUE(database->run("delete from yb_ybml"));
    // The queued 1 accepts the confirmation that the copy back asks for; 2, in the refused-batch
    // test, declines it.
    dialogs->answer(1);
    const CacheCopy back = ImportCachedCatalogue({});
    // The 1002 rows split as 501, 500 and the remaining 1.
    EXPECT_EQ(back.batches, (QList<int>{501, 500, 1}));
    EXPECT_EQ(count("yb_ybml"), 1002);
    EXPECT_EQ(back.message, "已导入 1002 条");
}

TEST_F(CatalogueCacheTest, NullStaysNullAndPackagingIsCutEachWay)
{
    // One row holds a NULL name, price limit and start date, a 40-character pacmatl, and a memo
    // with a single quote, doubled here for the host's SQL.
    ASSERT_TRUE(database->run(
        "insert into yb_ybml(hilist_code,chemname,pacmatl,hilist_pric_uplmt_amt,begndate,"
        "editdate,memo) values('A1',null,repeat('包',40),null,null,'2024-05-06 07:08:09','O''N')"));
    ASSERT_FALSE(CacheCatalogueToSqlite({}).failed);
    EXPECT_EQ(cached("select chemname from yb_ybml"), QStringList{"NULL"});
    EXPECT_EQ(cached("select hilist_pric_uplmt_amt from yb_ybml"), QStringList{"NULL"});
    EXPECT_EQ(cached("select begndate from yb_ybml"), QStringList{"NULL"});
    EXPECT_EQ(cached("select editdate from yb_ybml"), QStringList{"2024-05-06 07:08:09"});
    // The 40 characters arrive in the store cut to 25.
    EXPECT_EQ(cached("select length(pacmatl) from yb_ybml"), QStringList{"25"});
    // The quote arrives single, so the value was written as data and not as part of the
    // statement's text.
    EXPECT_EQ(cached("select memo from yb_ybml"), QStringList{"O'N"});

    // Back: a row without an edit date stays in the store; pacmatl comes back cut at 50.
    ASSERT_EQ(sqlite("update yb_ybml set pacmatl='" + QString(60, QChar(u'材')) + "'"), 0);
    // B1 has no editdate, unlike A1, so only A1 may come back.
    ASSERT_EQ(sqlite("insert into yb_ybml(hilist_code,chemname) values('B1','无编辑日期')"), 0);
    ASSERT_TRUE(database->run("delete from yb_ybml"));
    dialogs->answer(1);
    const CacheCopy back = ImportCachedCatalogue({});
    // rows counts what was written back, which is A1 alone.
    EXPECT_EQ(back.rows, 1);
    EXPECT_EQ(database->column("select hilist_code from yb_ybml"), QStringList{"A1"});
    EXPECT_EQ(cell("yb_ybml", "chemname", "1=1"), "NULL");
    EXPECT_EQ(cell("yb_ybml", "hilist_pric_uplmt_amt", "1=1"), "NULL");
    // char_length counts characters, so the 60 multi-byte characters come back cut to 50
    // characters, not 50 bytes.
    EXPECT_EQ(fetch("select char_length(pacmatl) from yb_ybml").toInt(), 50);
}

TEST_F(CatalogueCacheTest, TheCopyBackIsUndoneAtItsFirstRefusedBatch)
{
    // A host row present before the import shows that undoing the import removes only what it
    // wrote.
    ASSERT_TRUE(database->run("insert into yb_ybml(hilist_code,chemname) values('KEEP','原有')"));
    // 700 rows edited after 2000; row 600 has a name too long for the host's column.
    for (int i = 1; i <= 700; ++i)
        ASSERT_EQ(sqlite(QStringLiteral("insert into yb_ybml(hilist_code,chemname,editdate) "
                                        "values('R%1','%2','2024-01-01 00:00:00')")
                             .arg(i, 4, 10, QLatin1Char('0'))
                             .arg(i == 600 ? QString(600, QChar(u'长')) : QStringLiteral("名"))),
                  0);
    // Declining writes nothing: the host still holds only KEEP.
    dialogs->answer(2);
    EXPECT_TRUE(ImportCachedCatalogue({}).declined);
    EXPECT_EQ(count("yb_ybml"), 1);

    // The first 1 confirms the copy back and the second closes the failure box; pending() at the
    // end shows both were used.
    dialogs->answer(1);
    dialogs->answer(1); // the failure's box
    const CacheCopy back = ImportCachedCatalogue({});
    EXPECT_TRUE(back.failed);
    // The 700 rows split as 501 and 199. Row 600 lies in the second batch, so written stays at the
    // first batch's 501, the message names rows 502 to 700, and those 501 are then undone as well.
    EXPECT_EQ(back.batches, (QList<int>{501, 199}));
    EXPECT_EQ(back.written, 501);
    EXPECT_TRUE(back.message.contains("共 700 条，第 502 至 700 条未能导入"))
        << back.message.toStdString();
    // Nothing of the import stays, the rows before it are untouched.
    EXPECT_EQ(database->column("select concat(hilist_code,' ',chemname) from yb_ybml"),
              QStringList{"KEEP 原有"});
    EXPECT_EQ(dialogs->pending(), 0);
}

TEST_F(CatalogueCacheTest, DrugsAboveTheKeptVersionUpdateOnlyTheirStateAndVersion)
{
    // D1's version name is below the one the store keeps for D2, while D2's and D3's are above it.
    ASSERT_TRUE(database->run(
        "insert into qtk.yb_drug_ml(MED_LIST_CODG,chemname,mkt_stas,ver_name) values"
        "('D1','同一版本','1','X001_20230705000000_A'),('D2','新名称','0','X001_20240101000000_A'),"
        "('D3','新药','1','X001_20240101000000_A')"));
    // The store's own layout: the columns the host's table has that the store lacks are dropped
    // by making the store's table from the host's columns.
    ASSERT_EQ(sqlite("drop table yb_drug_ml"), 0);
    {
        // The condition 1=2 returns no rows, only the host table's column names.
        db::Query columns(ctx().MainConnection);
        columns.setSql("select * from qtk.yb_drug_ml where 1=2");
        ASSERT_TRUE(columns.open());
        QStringList defs;
        for (const QString &c : columns.fieldNames())
            defs << c
                        + (c.compare("MED_LIST_CODG", Qt::CaseInsensitive) == 0 ? " text unique"
                                                                                : " text");
        // The store table takes every host column as text, with med_list_codg unique as in SetUp.
        ASSERT_EQ(sqlite("create table yb_drug_ml(" + defs.join(',') + ")"), 0);
    }
    ASSERT_EQ(sqlite("insert into yb_drug_ml(med_list_codg,chemname,mkt_stas,ver_name) "
                     "values('D2','旧名称','1','X001_20230801000000_A')"),
              0);
    const CacheCopy copy = ExportDrugCatalogueToSqlite();
    // D1 is not sent. D2 keeps its stored name 旧名称 but takes the host's market state and version,
    // and D3 arrives whole.
    EXPECT_EQ(copy.rows, 2);
    EXPECT_EQ(
        cached("select med_list_codg||' '||chemname||' '||mkt_stas||' '||ver_name from "
               "yb_drug_ml order by 1"),
        QStringList({"D2 旧名称 0 X001_20240101000000_A", "D3 新药 1 X001_20240101000000_A"}));

    // An empty source sends nothing.
    ASSERT_TRUE(database->run("delete from qtk.yb_drug_ml"));
    // An empty host table gives no batch at all.
    EXPECT_TRUE(ExportDrugCatalogueToSqlite().batches.isEmpty());
}
