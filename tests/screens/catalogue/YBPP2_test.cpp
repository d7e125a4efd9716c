// The matching screen: the defaults of a new pair, one pair per goods, saving through the
// stored procedure with failed pairs kept, the client-side catalogue search, bulk delete of
// "000" codes and closing while the catalogue still loads.
#include "catalogue/YBPP2.h"

#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values)
{
    QVariantMap m;
    for (const auto &[k, v] : values)
        m.insert(QString::fromUtf8(k), v);
    return m;
}

class MatchingScreenTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run(
            "insert into tr_matecode(gid,goodsno,comname,spec,unit,is_yp,amount) values"
            "(1,'G1','阿莫西林胶囊','0.25g*24','盒',0,5),(2,'G2','板蓝根颗粒','10g*20','袋',0,0),"
            "(3,'G3','维生素C片','0.1g','瓶',0,1);"
            "insert into "
            "药品目录KA02(剂型,药品编码,中文名称,药品生产厂家,药品等级,收费类别,使用频次,"
            "用法,转换比,最小剂量单位,拼音简码) values"
            "('胶囊','X001','阿莫西林胶囊','甲厂','1','11','2','口服','24','粒','AMXL'),"
            "('颗粒','Z002','板蓝根颗粒','乙厂','','','0','','x','袋','BLG'),"
            "('片剂','Y003','维生素C片','丙厂','2','13','3','口服','1','片','WSSC');"));
    }
    void TearDown() override
    {
        form.reset();
        ModuleTest::TearDown();
    }
    TfrmYBPP2 &open()
    {
        form = std::make_unique<TfrmYBPP2>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        waitFor([&] { return form->ADOQuery2->isOpen(); });
        return *form;
    }
    static void waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done());
    }
    // Picks the own goods and the catalogue code and adds the pair.
    void pair(TfrmYBPP2 &f, const char *gid, const char *code)
    {
        ASSERT_TRUE(f.ADOQuery1->locate("gid", gid));
        ASSERT_TRUE(f.ADOQuery2->locate("药品编码", code));
        f.SpeedButton2Click();
    }
    std::unique_ptr<TfrmYBPP2> form;
};

} // namespace

TEST(MatchPairDefaults, FillWhatTheGoodsAndTheCatalogueRowLeaveOpen)
{
    const QVariantMap own = row({{"gid", "7"}, {"cname", "  "}});
    struct Case
    {
        const char *code, *chargeClass, *frequency, *usage, *grade;
        const char *sflb, *sypc, *syff, *ypdj;
    } cases[] = {
        {"Y0001", "", "", "", "", "13", "3", "口服", "1"},
        {"Z0001", "", "0", "", " ", "12", "3", "口服", "1"},
        {"Zx001", "", "abc", "", "", "12", "3", "口服", "1"},
        {"Ax001", "", "2", "外用", "2", "11", "2", "外用", "2"},
        {"Be001", "", "", "", "", "11", "3", "口服", "1"},
        {"5000000000000001", "", "", "", "", "13", "3", "口服", "1"},
        {"B0001", "", "", "", "", "", "3", "口服", "1"},
        {"Y0001", "12", "", "", "", "12", "3", "口服", "1"}, // the row's own class wins
    };
    for (const Case &c : cases) {
        const QVariantMap p = matchPairDefaults(own, row({{"药品编码", c.code},
                                                          {"收费类别", c.chargeClass},
                                                          {"使用频次", c.frequency},
                                                          {"用法", c.usage},
                                                          {"药品等级", c.grade},
                                                          {"转换比", "n/a"}}));
        EXPECT_EQ(p["sflb"].toString(), QString::fromUtf8(c.sflb)) << c.code;
        EXPECT_EQ(p["sypc"].toString(), QString::fromUtf8(c.sypc)) << c.code;
        EXPECT_EQ(p["syff"].toString(), QString::fromUtf8(c.syff)) << c.code;
        EXPECT_EQ(p["ypdj"].toString(), QString::fromUtf8(c.ypdj)) << c.code;
        EXPECT_EQ(p["unitRate"].toDouble(), 0.0);
        EXPECT_EQ(p["cname"].toString(), "");
    }
    // The goods' own values come first.
    const QVariantMap p = matchPairDefaults(
        row({{"gid", "7"}, {"sypc", "1"}, {"syff", "外用"}, {"unitRate", 12.0}}),
        row({{"药品编码", "X1"}, {"使用频次", "2"}, {"用法", "口服"}, {"转换比", "24"}}));
    EXPECT_EQ(p["sypc"].toString(), "1");
    EXPECT_EQ(p["syff"].toString(), "外用");
    EXPECT_EQ(p["unitRate"].toDouble(), 12.0);
}

TEST_F(MatchingScreenTest, PairsAreSavedThroughTheProcedureAndFailedOnesStay)
{
    TfrmYBPP2 &f = open();
    EXPECT_EQ(f.ADOQuery1->recordCount(), 3);
    EXPECT_EQ(f.ADOQuery2->recordCount(), 3);
    pair(f, "1", "X001");
    pair(f, "1", "Z002"); // one pair per goods: the first stays
    pair(f, "2", "Z002");
    ASSERT_EQ(f.MemTableEh1->recordCount(), 2);
    EXPECT_EQ(f.MemTableEh1->valueAt(0, f.MemTableEh1->fieldIndex("ybcode")).toString(), "X001");
    // The procedure refuses a pair without a catalogue code.
    f.MemTableEh1->setValue(1, "ybcode", "");
    dialogs->answer(1).answer(1).answer(1); // the question, the database error, the report
    f.BitBtn6Click();
    EXPECT_EQ(database->scalar("select concat(ybcode,'|',sflb,'|',ypdj,'|',sypc,'|',syff) from "
                               "YB_MATECODE where gid='1'"),
              "X001|11|1|2|口服");
    EXPECT_EQ(database->scalar("select count(*) from YB_MATECODE"), "1");
    ASSERT_EQ(f.MemTableEh1->recordCount(), 1);
    EXPECT_EQ(f.MemTableEh1->value("gid").toString(), "2");
    EXPECT_FALSE(dialogs->messages().contains("匹配成功！"));
    EXPECT_TRUE(dialogs->messages().last().contains("板蓝根颗粒"));

    // Leaving with the unsaved pair asks; Cancel keeps the screen and its list.
    dialogs->answer(2);
    f.BitBtn2Click();
    EXPECT_EQ(dialogs->messages().last(), "医保匹配未保存，是否退出？");
    EXPECT_EQ(f.MemTableEh1->recordCount(), 1);
}

TEST_F(MatchingScreenTest, TheCatalogueIsSearchedOnTheClientAndOperatorTextIsOnlyText)
{
    TfrmYBPP2 &f = open();
    const QString before = f.ADOQuery2->sql();
    f.Edit2->setText("amxl");
    f.BitBtn3Click();
    EXPECT_EQ(f.DBGridEh2->visibleRowCount(), 1);
    EXPECT_EQ(f.ADOQuery2->value("药品编码").toString(), "X001");
    for (const char *text : {"\\' or 1=1 -- ", "%", "_"}) {
        f.Edit2->setText(QString::fromUtf8(text));
        f.BitBtn3Click();
        EXPECT_EQ(f.DBGridEh2->visibleRowCount(), 0) << text;
        f.Edit1->setText(QString::fromUtf8(text));
        f.BitBtn1Click();
        EXPECT_EQ(f.DBGridEh1->visibleRowCount(), 0) << text;
    }
    // No statement was run for a search.
    EXPECT_EQ(f.ADOQuery2->sql(), before);
    EXPECT_EQ(f.ADOQuery2->recordCount(), 3);
    f.Edit2->clear();
    f.BitBtn3Click();
    EXPECT_EQ(f.DBGridEh2->visibleRowCount(), 3);
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(MatchingScreenTest, BulkDeleteRemovesOnlyCodesWhoseThirteenthToFifteenthAre000)
{
    ASSERT_TRUE(database->run("insert into YB_MATECODE(gid,ybcode) values"
                              "('1','X00000000000000012'),('2','X00000000000000'),('3','000')"));
    TfrmYBPP2 &f = open();
    f.RadioGroup1->setItemIndex(1);
    EXPECT_EQ(f.ADOQuery1->recordCount(), 3);
    f.CheckBox1->setChecked(true); // codes ending "000"
    EXPECT_FALSE(f.BitBtn10->isHidden());
    EXPECT_EQ(f.ADOQuery1->recordCount(), 2);
    dialogs->answer(1);
    f.BitBtn10Click();
    EXPECT_EQ(database->column("select gid from YB_MATECODE order by gid"),
              QStringList({"1", "3"}));
}

TEST_F(MatchingScreenTest, ClosingWhileTheCatalogueLoadsBindsNothingAndEndsTheThread)
{
    auto f = std::make_unique<TfrmYBPP2>();
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->show();
    QPointer<TSelect> load = f->catalogueLoad();
    ASSERT_TRUE(load);
    f.reset();
    waitFor([&] { return load.isNull(); });
}
