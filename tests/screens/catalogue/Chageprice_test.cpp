// The recent catalogue changes: the change file loaded into chageprice (the maker files' entry),
// the view of the changes beside the goods, and the stop of withdrawn items in the merged
// catalogue.
#include "catalogue/Chageprice.h"

#include "MakerFiles.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QPushButton>

using namespace htsys;

namespace {

// Loads catalogue_maintenance.sql and connects the module before each test. The tests share the
// home directory, the database and the recorded dialogs.
class ChagepriceTest : public test::ModuleTest
{
protected:
    ChagepriceTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    // Builds an 18-field tab-separated change line with placeholders f0..f17. Field 0 is set to
    // the code and field 15 to the change word. For example, line("C1","新增") stores as
    // C1|f2|NULL|新增|f17: the name comes from field 2, the change word from field 15, the type from
    // field 17, and bz stays NULL.
    static QString line(const QString &code, const QString &change)
    {
        QStringList fields;
        for (int i = 0; i < 18; ++i)
            fields << QString("f%1").arg(i);
        fields[0] = code;
        fields[15] = change;
        return fields.join('\t');
    }
    void writeChanges(const QStringList &lines)
    {
        // The import reads txt/chageprice.txt under the home directory. Each line ends with "\n",
        // including the last one.
        home->write("txt/chageprice.txt", (lines.join("\n") + "\n").toUtf8());
    }
    // Runs ImportCatalogueChanges on a query over the main connection with default options. The
    // result's done() or result reports the outcome.
    MakerImport importChanges()
    {
        db::Query query(ctx().MainConnection);
        return ImportCatalogueChanges(query, MakerRunOptions{});
    }
    // One string per yb_ybml row: code|vali_flag|price cap|1 or 0 for whether editdate is set,
    // sorted by that string.
    QStringList catalogue() const
    {
        return database->column("select concat_ws('|',hilist_code,vali_flag,hilist_pric_uplmt_amt,"
                                "editdate is not null) from yb_ybml order by 1");
    }
};

} // namespace

TEST_F(ChagepriceTest, TheChangeFileReplacesTheList)
{
    // The literal "null" in field 2 is stored as SQL NULL. The header line is skipped, the blank
    // code is dropped, and of the two C1 lines only the first (新增) is kept.
    QString withNull = line("C2", "停用");
    withNull.replace("f2", "null");
    writeChanges({"header", line("C1", "新增"), withNull, line("  ", "停用"), line("C1", "重复")});
    EXPECT_TRUE(importChanges().done());
    EXPECT_EQ(database->column("select concat_ws('|',hilist_code,ifnull(ybmc,'NULL'),"
                               "ifnull(bz,'NULL'),bg,yplx) from chageprice order by 1"),
              QStringList({"C1|f2|NULL|新增|f17", "C2|NULL|NULL|停用|f17"}));
    // A second import replaces the whole list: only C3 remains, and no dialog appeared.
    writeChanges({"header", line("C3", "变更")});
    EXPECT_TRUE(importChanges().done());
    EXPECT_EQ(database->column("select hilist_code from chageprice"), QStringList({"C3"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // A file whose rows cannot be stored leaves the list as it was.
    writeChanges({"header", line("C4", "新增"), line(QString(60, 'X'), "新增")});
    dialogs->acceptMessages();
    EXPECT_EQ(importChanges().result, MakerImport::Result::Failed);
    EXPECT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(database->column("select hilist_code from chageprice"), QStringList({"C3"}));
}

TEST_F(ChagepriceTest, OnlyAnExactStopStopsAnItemGoodsAreListedEach)
{
    // A second good with the same ybcode, so that code joins two goods in the view.
    ASSERT_TRUE(database->run(
        "insert into tr_matecode(gid,goodsno,comname,ybcode) values(21,'G021','同码二',"
        "'XN02BAB087A001010100000')"));
    // The second line's change word carries a trailing space. It is still coloured as stopped, but
    // BitBtn3 below leaves it valid with its price cap of 10. Only the exact word makes the stop
    // act.
    writeChanges({"header", line("XN02BAB087A001010100000", "停用"),
                  line("XN02BAB087A001010200000", "停用 "),
                  line("XJ01CAA041E001010100000", "变更")});
    ASSERT_TRUE(importChanges().done());

    Tfrm_chageprice view;
    view.show();
    // The stopped code has two goods: it is listed twice.
    ASSERT_EQ(view.ADOQuery1->recordCount(), 4);
    QStringList red;
    for (int r = 0; r < 4; ++r)
        if (view.isStoppedRow(r))
            red << view.ADOQuery1->valueAt(r, 0).toString();
    red.sort();
    EXPECT_EQ(red, QStringList({"XN02BAB087A001010100000", "XN02BAB087A001010100000",
                                "XN02BAB087A001010200000"}));
    // Row 0 gets a background colour exactly when it is a stopped row.
    EXPECT_EQ(view.DBGridEh1->rowStyle(0).background.isValid(), view.isStoppedRow(0));
    // The exact stop sets vali_flag 0 and a price cap of 0, and stamps editdate. The other codes
    // keep flag 1 and no editdate.
    view.BitBtn3->click();
    EXPECT_EQ(
        catalogue(),
        QStringList({"XC08CAN052A012010100000|1|0.0000|0", "XJ01CAA041E001010100000|1|4.0000|0",
                     "XN02BAB087A001010100000|0|0.0000|1", "XN02BAB087A001010200000|1|10.0000|0"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(ChagepriceTest, AnEmptyListStopsNothing)
{
    // Imports a change and then empties chageprice, so the view opens on nothing.
    writeChanges({"header", line("C1", "停用")});
    ASSERT_TRUE(importChanges().done());
    ASSERT_TRUE(database->run("delete from chageprice"));
    const QStringList before = catalogue();
    // Runs when ShowCatalogueChanges opens the view as a dialog. It checks that the view is empty,
    // clicks the stop button, and returns 0 as the dialog result. The catalogue must come out
    // unchanged.
    dialogs->answerDialog([](QObject *dialog) {
        auto *view = qobject_cast<Tfrm_chageprice *>(dialog);
        view->show();
        EXPECT_EQ(view->ADOQuery1->recordCount(), 0);
        view->BitBtn3->click();
        return 0;
    });
    ShowCatalogueChanges(nullptr);
    EXPECT_EQ(catalogue(), before);
}
