// The drug-to-disease link screen driven as an operator does: the lists it shows, linking
// by the insurance code prefix, relinking, unlinking and the bulk removals.
#include "catalogue/Ypppjb.h"

#include "AccessCodes.h"
#include "ModuleContext.h"
#include "SqliteStore.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/RadioGroup.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

// Each test loads catalogue_maintenance.sql, connects the module and opens the SQLite store before
// the screen is built.
class YpppjbTest : public test::ModuleTest
{
protected:
    YpppjbTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        OpenSqliteStore();
    }
    void TearDown() override
    {
        form.reset();
        ModuleTest::TearDown();
    }
    tfrmypppjb &open()
    {
        form = std::make_unique<tfrmypppjb>();
        // With WA_DeleteOnClose off, closing the window cannot delete the widget the unique_ptr
        // owns.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        return *form;
    }
    static QStringList column(const ui::DataGrid *grid, int column)
    {
        // The texts keep the grid's display order, so callers compare against that order.
        QStringList texts;
        for (int r = 0; r < grid->visibleRowCount(); ++r)
            texts << grid->cellText(r, column);
        return texts;
    }
    // The goods codes listed, each with the disease it shows.
    QStringList goods() const
    {
        // A goods with no link shows an empty AKA121 cell, which gives entries such as "G001|".
        QStringList rows;
        const ui::DataGrid *g = form->dbgrideh2;
        for (int r = 0; r < g->visibleRowCount(); ++r)
            rows << g->cellText(r, 0) + "|" + g->cellText(r, g->columnOfField("AKA121"));
        rows.sort();
        return rows;
    }
    void pick(db::Query *q, const char *field, const QString &value)
    {
        // A failed ASSERT here only returns from pick, so the test itself carries on after it.
        ASSERT_TRUE(q->locate(QString::fromUtf8(field), value)) << value.toStdString();
    }
    std::unique_ptr<tfrmypppjb> form;
};

} // namespace

TEST_F(YpppjbTest, TheListsShowValidDiseasesAndTheGoodsByLinkAndStock)
{
    tfrmypppjb &f = open();
    // Ended (B02) and invalid (X99) diseases are left out.
    EXPECT_EQ(column(f.dbgrideh1, 0), QStringList({"J00.x00", "I10.x00", "A01.000", "E11.900"}));
    EXPECT_EQ(goods(), QStringList({"G001|", "G002|", "G004|"}));
    const struct
    {
        int link, stock;
        QStringList codes;
    } cases[] = {
        {0, 1, {"G001|", "G002|", "G004|"}}, // 有库存 lists what 全部 lists
        {0, 2, {"G003|"}},                   // 无库存
        {1, 0, {}},                          // 已对应
        {2, 0, {"G001|", "G002|", "G004|"}}, // 未对应
    };
    for (const auto &c : cases) {
        // Each case sets both radio groups, so no case depends on the one before.
        f.radiogroup2->setItemIndex(c.stock);
        f.radiogroup1->setItemIndex(c.link);
        EXPECT_EQ(goods(), c.codes) << c.link << c.stock;
    }
}

TEST_F(YpppjbTest, DiseaseSearchTakesWholeCodesAndPartsOfNames)
{
    tfrmypppjb &f = open();
    const struct
    {
        const char *text;
        QStringList codes;
    } cases[] = {
        {"j", {"J00.x00", "E11.900"}}, // pinyin and wubi, not the code
        {"J00", {}},                   // a part of a code is not enough
        {"j00.X00", {"J00.x00"}},      // the whole code
        {"高血压", {"I10.x00"}},
        {" ", {"J00.x00", "I10.x00", "A01.000", "E11.900"}},
    };
    for (const auto &c : cases) {
        // fromUtf8 keeps the Chinese search text intact.
        f.edit1->setText(QString::fromUtf8(c.text));
        f.bitbtn2->click();
        EXPECT_EQ(column(f.dbgrideh1, 0), c.codes) << c.text;
    }
    f.edit2->setText("6904");
    // bitbtn3 searches the goods by edit2's text, and only G004 matches 6904.
    f.bitbtn3->click();
    EXPECT_EQ(goods(), QStringList({"G004|"}));
}

TEST_F(YpppjbTest, ALinkBelongsToTheCodePrefixAndRelinkingReplacesIt)
{
    tfrmypppjb &f = open();
    pick(f.adoquery1, "疾病编码", "I10.x00");
    pick(f.adoquery2, "goodsno", "G001");
    dialogs->acceptMessages();
    // bitbtn4 links the highlighted disease to the highlighted goods.
    f.bitbtn4->click();
    EXPECT_EQ(dialogs->messages(), QStringList({"保存成功！"}));
    // G002 shares the first 13 characters of the insurance code.
    EXPECT_EQ(goods(), QStringList({"G001|原发性高血压", "G002|原发性高血压", "G004|"}));
    // Only one row is stored, and it is keyed by the 13-character prefix XN02BAB087A00, not by
    // either goods.
    EXPECT_EQ(database->column("select concat_ws('|',ybcode,aka120,orgid) from yb_jb"),
              QStringList({"XN02BAB087A00|I10.x00|1"}));

    // Linking from the other goods of the prefix replaces the disease.
    pick(f.adoquery1, "疾病编码", "A01.000");
    pick(f.adoquery2, "goodsno", "G002");
    f.bitbtn4->click();
    EXPECT_EQ(goods(), QStringList({"G001|伤寒", "G002|伤寒", "G004|"}));
    // The relink overwrites that row instead of adding a second one.
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "1");

    // Unlinking either goods removes it from both.
    pick(f.adoquery2, "goodsno", "G001");
    f.bitbtn5->click();
    EXPECT_EQ(goods(), QStringList({"G001|", "G002|", "G004|"}));
    // After the unlink the cursor stays on the goods that was unlinked.
    EXPECT_EQ(f.adoquery2->field("goodsno").asString(), "G001");
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "0");
}

TEST_F(YpppjbTest, UnlinkingRemovesTheHighlightedFurtherDiseaseFirst)
{
    ASSERT_TRUE(database->run(
        "insert into yb_jb(ybcode,aka120,aka121,orgid) "
        "values('XN02BAB087A00','I10.x00','原发性高血压',1);"
        "insert into yb_jb_ext(ybcode,aka120,aka121) values('XN02BAB087A00','E11.900','2型糖尿病'),"
        "('XN02BAB087A00','J00.x00','急性鼻咽炎')"));
    tfrmypppjb &f = open();
    pick(f.adoquery2, "goodsno", "G004");
    EXPECT_FALSE(f.dbgrideh3->isVisible());
    pick(f.adoquery2, "goodsno", "G001");
    // dbgrideh3 is shown only for goods that have further diseases in yb_jb_ext, and G004 has
    // none.
    EXPECT_TRUE(f.dbgrideh3->isVisible());
    pick(f.adoquery4, "aka120", "J00.x00");
    f.bitbtn5->click();
    EXPECT_EQ(database->column("select aka120 from yb_jb_ext"), QStringList({"E11.900"}));
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "1"); // the main link stays
    // With J00.x00 gone, this click removes E11.900, the last further disease.
    f.bitbtn5->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_jb_ext"), "0");
    EXPECT_FALSE(f.dbgrideh3->isVisible());
    // With no further disease left, the click removes the main link.
    f.bitbtn5->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "0");
}

TEST_F(YpppjbTest, BulkRemovals)
{
    ASSERT_TRUE(database->run(
        "insert into yb_jb(ybcode,aka120,orgid) values('P1','I10.x00',1),('P2','B02.000',1),"
        "('P3','X99.999',1),('P4','GONE',1),('P5','I10.x00',2);"
        "insert into yb_jb_ext(ybcode,aka120) values('P1','GONE'),('P1','I10.x00')"));
    tfrmypppjb &f = open();
    // P2 has an ended disease, P3 an invalid one and P4 a missing one; P5's I10.x00 is valid and
    // stays, as does P1's.
    f.bitbtn8->click(); // ended, invalid and missing diseases
    EXPECT_EQ(database->column("select ybcode from yb_jb order by 1"), QStringList({"P1", "P5"}));
    EXPECT_EQ(database->column("select aka120 from yb_jb_ext"), QStringList({"I10.x00"}));

    f.radiogroup1->setItemIndex(2);
    // A wrong code or an empty answer removes nothing.
    for (const QString &wrong : {QString("x"), QString()}) {
        dialogs->answer(wrong);
        f.bitbtn6->click();
    }
    dialogs->answer(QVariant()); // cancelled
    f.bitbtn6->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "2");
    // The trailing space still matches, so the code is compared after trimming.
    dialogs->answer(QString(access::MaintenanceCode) + " ");
    f.bitbtn6->click();
    // "00" means both tables are empty, P5 of org 2 included.
    EXPECT_EQ(database->scalar("select count(*) from yb_jb")
                  + database->scalar("select count(*) from yb_jb_ext"),
              "00");
    // After the removal the link filter goes back to its first item.
    EXPECT_EQ(f.radiogroup1->itemIndex(), 0);
}

TEST_F(YpppjbTest, ACentralisedSystemHasNoDiseasesToLink)
{
    ctx().UserInfo.centralised = true;
    tfrmypppjb &f = open();
    // No disease is listed at all.
    EXPECT_EQ(f.dbgrideh1->visibleRowCount(), 0);
    pick(f.adoquery2, "goodsno", "G001");
    f.bitbtn4->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_jb"), "0");
    // The link button neither stores a link nor opens any dialog.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
