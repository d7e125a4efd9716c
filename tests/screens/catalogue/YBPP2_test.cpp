// The matching screen: the defaults of a new pair, one pair per goods, saving through the
// stored procedure with failed pairs kept, the client-side catalogue search, bulk delete of
// "000" codes, closing while the catalogue still loads, the value lists of the pending
// pairs, the detail card of a catalogue row and the catalogue row of a goods.
#include "catalogue/YBPP2.h"

#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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
    // The grid's column of a field.
    static ui::GridColumn &columnOf(ui::DataGrid *grid, const char *field)
    {
        const int c = grid->columnOfField(QString::fromUtf8(field));
        EXPECT_GE(c, 0) << field;
        return grid->column(qMax(c, 0));
    }
    static QStringList pickValues(ui::DataGrid *grid, const char *field)
    {
        QStringList values;
        for (const ui::PickItem &i : columnOf(grid, field).pickList)
            values << (i.text.isEmpty() ? i.value : i.value + "=" + i.text);
        return values;
    }
    // A left press or release on a row of the catalogue grid.
    void mouseOnCatalogue(QEvent::Type type, int viewRow)
    {
        const QRect cell = form->DBGridEh2->visualRect(form->DBGridEh2->model()->index(viewRow, 0));
        QMouseEvent e(type, QPointF(cell.center()), QPointF(cell.center()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(form->DBGridEh2->viewport(), &e);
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

// Each class drop-down filters the catalogue on its own column alone; the search adds the
// chosen classes to its text, the charge class through the catalogue's own kind column.
TEST_F(MatchingScreenTest, EachClassDropDownFiltersAloneAndTheSearchCombinesThem)
{
    ASSERT_TRUE(database->run(
        "insert into yb_dmzd(dmlb,dmsb,dmmc) values('AKA063','11','西药'),('AKA063','13','中草药'),"
        "('AKA065','1','甲类'),('AKA065','2','乙类');"
        "update 药品目录KA02 set 药品分类编码='11',lx='11' where 药品编码='X001';"
        "update 药品目录KA02 set 药品分类编码='13',lx='11' where 药品编码='Y003';"));
    TfrmYBPP2 &f = open();
    auto shown = [&] {
        QStringList codes;
        for (int v = 0; v < f.DBGridEh2->visibleRowCount(); ++v)
            codes << f.ADOQuery2
                         ->valueAt(f.DBGridEh2->sourceRow(v), f.ADOQuery2->fieldIndex("药品编码"))
                         .toString();
        return codes;
    };
    f.Edit2->setText("阿莫西林");
    f.BitBtn3Click();
    ASSERT_EQ(shown(), QStringList{"X001"});

    struct Case
    {
        QComboBox *combo;
        int index;
        QStringList expected;
    };
    const Case cases[] = {
        {f.RzComboBox1, 2, {"Y003"}}, // 中草药 on 药品分类编码, the search text dropped
        {f.RzComboBox1, 0, {"X001", "Y003", "Z002"}},
        {f.ComboBox1, 2, {"Y003"}}, // 乙类: grade 2
        {f.ComboBox1, 1, {"X001"}}, // 甲类: grade 1
        {f.ComboBox1, 0, {"X001", "Y003", "Z002"}},
    };
    for (const Case &c : cases) {
        c.combo->setCurrentIndex(c.index);
        EXPECT_EQ(shown(), c.expected) << c.combo->objectName().toStdString() << " " << c.index;
    }

    // The search adds the classes to its text: kind 11 is the catalogue's lx, which Y003 shares
    // though its charge class is 13, and the grade narrows it further.
    f.Edit2->clear();
    f.RzComboBox1->setCurrentIndex(1);
    EXPECT_EQ(shown(), QStringList{"X001"});
    f.BitBtn3Click();
    EXPECT_EQ(shown(), QStringList({"X001", "Y003"}));
    f.ComboBox1->setCurrentIndex(2);
    f.BitBtn3Click();
    EXPECT_EQ(shown(), QStringList{"Y003"});
    f.Edit2->setText("阿莫西林");
    f.BitBtn3Click();
    EXPECT_TRUE(shown().isEmpty());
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
    // The screen's end tells the load to stop: it binds nothing even while the grid is
    // still there (the end runs before the widgets go), and the thread ends.
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "ending");
        auto f = std::make_unique<TfrmYBPP2>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->show();
        QPointer<TSelect> load = f->catalogueLoad();
        ASSERT_TRUE(load);
        bool bound = false;
        QObject::connect(load, &TSelect::bound, [&] { bound = true; });
        if (freed)
            f.reset();
        else
            f->FormDestroy();
        waitFor([&] { return load.isNull(); });
        QCoreApplication::processEvents();
        EXPECT_FALSE(bound);
        if (f) {
            EXPECT_FALSE(f->ADOQuery2->isOpen());
        }
    }
}

TEST_F(MatchingScreenTest, PendingPairsAreEditedFromTheValueListsOfTheHost)
{
    ASSERT_TRUE(
        database->run("insert into yb_dmzd(dmlb,dmsb,dmmc) values('AKA063','11','西药'),"
                      "('AKA063','12','中成药'),('AKA063','13','中草药'),('AKA063','91','其他'),"
                      "('AKA065','1','甲类'),('AKA065','2','乙类'),('AKA065','#','全部');"
                      "insert into tc_position(id,cname,state) values(1,'片剂',3),(2,'胶囊',3),"
                      "(5,'口服给药',22),(31,'每日三次#tid',23),(32,'每日一次#qd',23)"));
    TfrmYBPP2 &f = open();
    ui::DataGrid *pending = f.DBGridEh3;
    EXPECT_EQ(pickValues(pending, "sflb"), QStringList({"11=西药", "12=中成药", "13=中草药"}));
    EXPECT_EQ(pickValues(pending, "ypdj"), QStringList({"1=甲类", "2=乙类"}));
    EXPECT_EQ(pickValues(pending, "cname"), QStringList({"片剂", "胶囊"}));
    // Frequencies are kept by id and shown by the name before "#".
    EXPECT_EQ(pickValues(pending, "sypc"), QStringList({"31=每日三次", "32=每日一次"}));
    EXPECT_EQ(pickValues(f.DBGridEh1, "sypc"), pickValues(pending, "sypc"));
    // Usage methods replace only the own-goods list; the pending list keeps the form's.
    EXPECT_EQ(pickValues(f.DBGridEh1, "syff"), QStringList{"口服给药"});
    EXPECT_EQ(pickValues(pending, "syff").first(), "口服");
    EXPECT_EQ(pickValues(pending, "syff").size(), 8);
    EXPECT_EQ(pickValues(pending, "mcyl").size(), 20);
    EXPECT_EQ(pickValues(pending, "MinUnit"),
              QStringList({"g", "mg", "ml", "片", "支", "粒", "袋", "盒", "包"}));
    EXPECT_EQ(pickValues(f.DBGridEh1, "ypjx"), QStringList({"片剂", "胶囊"}));

    pair(f, "2", "Z002");
    ASSERT_EQ(pending->visibleRowCount(), 1);
    const int sflb = pending->columnOfField("sflb"), syff = pending->columnOfField("syff");
    EXPECT_EQ(pending->cellText(0, sflb), "中成药");
    // The goods and catalogue columns are fixed.
    EXPECT_FALSE(pending->model()->flags(pending->model()->index(0, 0)) & Qt::ItemIsEditable);

    // A keyed list offers only its names and keeps the code chosen.
    const QModelIndex cell = pending->model()->index(0, sflb);
    std::unique_ptr<QWidget> editor(
        pending->itemDelegate()->createEditor(pending->viewport(), {}, cell));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->isEditable());
    pending->itemDelegate()->setEditorData(combo, cell);
    EXPECT_EQ(combo->currentText(), "中成药");
    combo->setCurrentIndex(combo->findText("中草药"));
    pending->itemDelegate()->setModelData(combo, pending->model(), cell);
    EXPECT_EQ(f.MemTableEh1->value("sflb").toString(), "13");

    // A plain list also takes typed text.
    const QModelIndex usage = pending->model()->index(0, syff);
    editor.reset(pending->itemDelegate()->createEditor(pending->viewport(), {}, usage));
    combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_TRUE(combo);
    EXPECT_TRUE(combo->isEditable());
    combo->setEditText("含服");
    pending->itemDelegate()->setModelData(combo, pending->model(), usage);
    EXPECT_EQ(f.MemTableEh1->value("syff").toString(), "含服");

    // The changed pair is what the procedure keeps.
    dialogs->answer(1).answer(1);
    f.BitBtn6Click();
    EXPECT_EQ(database->scalar("select concat(sflb,'|',syff) from YB_MATECODE where gid='2'"),
              "13|含服");
}

TEST_F(MatchingScreenTest, PressingACatalogueRowShowsItsCardUntilReleased)
{
    ASSERT_TRUE(database->run("update 药品目录KA02 set 药品通用名='阿莫西林',备注='限儿童' "
                              "where 药品编码='X001'"));
    TfrmYBPP2 &f = open();
    EXPECT_TRUE(f.Panel10->isHidden());
    // Grades are shown by their names, the row count under the code.
    const int grade = f.DBGridEh2->columnOfField("药品等级");
    ASSERT_TRUE(f.ADOQuery2->locate("药品编码", "X001"));
    EXPECT_EQ(f.DBGridEh2->cellText(f.DBGridEh2->viewRowOf(f.ADOQuery2->recNo()), grade), "甲");
    EXPECT_EQ(f.DBGridEh2->footerValue(0, 0), "3");

    mouseOnCatalogue(QEvent::MouseButtonPress, 0);
    EXPECT_FALSE(f.Panel10->isHidden());
    EXPECT_EQ(f.Label17->text(), "X001");
    EXPECT_EQ(f.Label18->text(), "阿莫西林胶囊");
    EXPECT_EQ(f.Label19->text(), "胶囊");
    EXPECT_EQ(f.Label20->text(), "甲厂");
    EXPECT_EQ(f.Label22->text(), "限儿童");
    EXPECT_EQ(f.Label23->text(), "阿莫西林");
    mouseOnCatalogue(QEvent::MouseButtonRelease, 0);
    EXPECT_TRUE(f.Panel10->isHidden());

    // The card of another row, after a search.
    f.Edit2->setText("WSSC");
    f.BitBtn3Click();
    mouseOnCatalogue(QEvent::MouseButtonPress, 0);
    EXPECT_EQ(f.Label17->text(), "Y003");
    mouseOnCatalogue(QEvent::MouseButtonRelease, 0);
}

TEST_F(MatchingScreenTest, AMatchedGoodsAndAPendingPairFindTheirCatalogueRow)
{
    ASSERT_TRUE(
        database->run("update tr_matecode set spelcode='WSSC' where gid=3;"
                      "insert into YB_MATECODE(gid,ybcode) values('3','y003'),('1','Q999')"));
    TfrmYBPP2 &f = open();
    const int cname = f.DBGridEh1->columnOfField("cname"),
              ypjx = f.DBGridEh1->columnOfField("ypjx"), sypc = f.DBGridEh1->columnOfField("sypc");
    EXPECT_TRUE(f.DBGridEh1->column(cname).visible);
    EXPECT_FALSE(f.DBGridEh1->column(ypjx).visible);
    EXPECT_FALSE(f.DBGridEh1->column(sypc).visible);
    EXPECT_EQ(f.DBGridEh1->footerValue(0, 0), "合计");

    f.RadioGroup1->setItemIndex(1);
    EXPECT_FALSE(f.DBGridEh1->column(cname).visible);
    EXPECT_TRUE(f.DBGridEh1->column(ypjx).visible);
    EXPECT_TRUE(f.DBGridEh1->column(sypc).visible);
    EXPECT_EQ(f.DBGridEh1->footerValue(0, f.DBGridEh1->columnOfField("comname")), "2");

    // The catalogue was searched for something else; a click on the goods shows all of it
    // again on the row of the goods' code, found without regard to case.
    f.Edit2->setText("板蓝根");
    f.BitBtn3Click();
    ASSERT_EQ(f.DBGridEh2->visibleRowCount(), 1);
    ASSERT_TRUE(f.ADOQuery1->locate("gid", "3"));
    f.DBGridEh1CellClick();
    EXPECT_EQ(f.DBGridEh2->visibleRowCount(), 3);
    EXPECT_EQ(f.ADOQuery2->value("药品编码").toString(), "Y003");
    EXPECT_EQ(f.Edit2->text(), "维生素C片");

    // A code the catalogue does not have leaves the catalogue where it was.
    ASSERT_TRUE(f.ADOQuery1->locate("gid", "1"));
    f.DBGridEh1CellClick();
    EXPECT_EQ(f.ADOQuery2->value("药品编码").toString(), "Y003");
    EXPECT_EQ(f.Edit2->text(), "阿莫西林胶囊");

    // On the unmatched list a click only brings the pending list back.
    f.RadioGroup1->setItemIndex(0);
    f.Panel7->hide();
    f.Panel9->show();
    ASSERT_TRUE(f.ADOQuery1->locate("gid", "2"));
    f.DBGridEh1CellClick();
    EXPECT_FALSE(f.Panel7->isHidden());
    EXPECT_EQ(f.Edit2->text(), "阿莫西林胶囊");

    // A pending pair finds its catalogue code exactly.
    pair(f, "2", "Z002");
    ASSERT_TRUE(f.ADOQuery2->locate("药品编码", "X001"));
    f.DBGridEh3DblClick();
    EXPECT_EQ(f.ADOQuery2->value("药品编码").toString(), "Z002");
}

// A search that hides the current row leaves none: nothing acts on goods or catalogue rows the
// operator cannot see, and a batch takes only the goods shown.
TEST_F(MatchingScreenTest, ActionsTakeOnlyWhatTheSearchShows)
{
    ASSERT_TRUE(database->run("insert into YB_MATECODE(gid,ybcode) values"
                              "('1','X00000000000000'),('2','Z000000000000000')"));
    TfrmYBPP2 &f = open();
    // The catalogue: the current row is searched away, so no pair is added and no ratio asked.
    ASSERT_TRUE(f.ADOQuery1->locate("gid", "3"));
    ASSERT_TRUE(f.ADOQuery2->locate("药品编码", "X001"));
    f.Edit2->setText("BLG");
    f.BitBtn3Click();
    EXPECT_EQ(f.DBGridEh2->visibleRowCount(), 1);
    EXPECT_TRUE(f.ADOQuery2->eof());
    f.SpeedButton2Click();
    EXPECT_EQ(f.MemTableEh1->recordCount(), 0);
    f.BitBtn7Click();
    EXPECT_TRUE(f.Panel9->isHidden());
    // A search that keeps the current row keeps it.
    ASSERT_TRUE(f.ADOQuery2->locate("药品编码", "Z002"));
    f.Edit2->setText("板蓝根");
    f.BitBtn3Click();
    EXPECT_EQ(f.ADOQuery2->value("药品编码").toString(), "Z002");

    // The matched goods: the current one is searched away, so nothing is withdrawn.
    f.RadioGroup1->setItemIndex(1);
    f.CheckBox1->setChecked(true);
    ASSERT_EQ(f.ADOQuery1->recordCount(), 2);
    ASSERT_TRUE(f.ADOQuery1->locate("gid", "2"));
    f.Edit1->setText("阿莫西林");
    f.BitBtn1Click();
    EXPECT_EQ(f.DBGridEh1->visibleRowCount(), 1);
    EXPECT_TRUE(f.ADOQuery1->eof());
    f.btn1Click();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // The batch deletes the "000" matches shown, not those of the whole list.
    dialogs->answer(IDOK);
    f.BitBtn10Click();
    EXPECT_EQ(database->column("select gid from YB_MATECODE order by gid"), QStringList{"2"});
}

// National codes exceed 20 characters: the pending pair keeps the whole code, and a host
// column too short for it refuses the pair by name instead of cutting the code.
TEST_F(MatchingScreenTest, LongCatalogueCodesAreKeptWholeOrRefusedByName)
{
    const QString code = "XA01CAA0101010101010001"; // 23 characters
    ASSERT_TRUE(database->run(
        "insert into 药品目录KA02(剂型,药品编码,中文名称,药品生产厂家,药品等级,收费类别,"
        "使用频次,用法,转换比,最小剂量单位,拼音简码) values "
        "('片剂','"
        + code + "','长编码片','丁厂','1','11','3','口服','1','片','CBMP')"));
    TfrmYBPP2 &f = open();
    pair(f, "1", code.toUtf8().constData());
    ASSERT_EQ(f.MemTableEh1->recordCount(), 1);
    EXPECT_EQ(f.MemTableEh1->value("ybcode").toString(), code);
    dialogs->answer(IDOK).answer(1);
    f.BitBtn6Click();
    EXPECT_EQ(dialogs->messages().last(), "匹配成功！");
    EXPECT_EQ(database->scalar("select ybcode from YB_MATECODE where gid='1'"), code);

    ASSERT_TRUE(database->run("delete from YB_MATECODE;"
                              "alter table YB_MATECODE modify ybcode varchar(20)"));
    pair(f, "2", code.toUtf8().constData());
    dialogs->answer(IDOK).answer(1);
    f.BitBtn6Click();
    EXPECT_EQ(dialogs->messages().last(), "以下匹配未保存，仍在列表中：\r\nG2 板蓝根颗粒：医保代码"
                                              + code + "超过本地医保代码字段的20位");
    EXPECT_EQ(f.MemTableEh1->recordCount(), 1);
    EXPECT_EQ(database->scalar("select count(*) from YB_MATECODE"), "0");
}
