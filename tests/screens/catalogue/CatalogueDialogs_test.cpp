// The download option dialogs: their lists from the code dictionary, the dictionary types
// and "下载全部", and the version lists.
#include "../../platform/CatalogueFixture.h"

#include "GridServices.h"
#include "catalogue/MLXZOpt.h"
#include "catalogue/SctVer.h"
#include "catalogue/ZDXX.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace htsys;

namespace {

// Fixture over test::CatalogueTest whose only addition is the items helper, which turns a combo
// into a comparable list of strings.
class CatalogueDialogsTest : public test::CatalogueTest
{
protected:
    // Renders each entry as its text, "=", then the Code that comboCodeItem returns for that
    // index, so an entry without a code reads "全部=". An empty combo gives an empty list.
    static QStringList items(const QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i) + "=" + comboCodeItem(combo, i).Code;
        return out;
    }
};

} // namespace

TEST_F(CatalogueDialogsTest, TheOptionsDialogOffersAllFirstAndTheDictionarysCodes)
{
    {
        // Built before any dictionary rows exist, so each of the nine combos holds only the single
        // code-less entry.
        TfrmMLXZOpt empty;
        for (QComboBox *c :
             {empty.ComboBox1, empty.ComboBox2, empty.ComboBox3, empty.ComboBox4, empty.ComboBox5,
              empty.ComboBox6, empty.ComboBox7, empty.ComboBox8, empty.ComboBox9})
            EXPECT_EQ(items(c), QStringList({"全部="})) << c->objectName().toStdString();
        // CheckBox3 starts checked, which shows Panel1 and hides Label2; unchecking it swaps the
        // two.
        EXPECT_TRUE(empty.Panel1->isVisibleTo(&empty));
        EXPECT_FALSE(empty.Label2->isVisibleTo(&empty));
        empty.CheckBox3->setChecked(false);
        EXPECT_FALSE(empty.Panel1->isVisibleTo(&empty));
        EXPECT_TRUE(empty.Label2->isVisibleTo(&empty));
    }
    // The '03' row has state 0 and does not appear in ComboBox2 below, so only rows with state 1
    // are listed. The med_use_flag row appears in neither ComboBox2 nor ComboBox9.
    ASSERT_TRUE(database->run(
        "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values"
        "('chrgitm_lv','01','甲类',1),('chrgitm_lv','02','乙类',1),('chrgitm_lv','03','停用',0),"
        "('overlmt_dspo_way','1','拒付',1),('med_use_flag','1','不显示',1)"));
    // A second dialog is built after the insert so that its lists see the new rows. The code-less
    // entry stays first and is the current one.
    TfrmMLXZOpt d;
    EXPECT_EQ(items(d.ComboBox2), QStringList({"全部=", "甲类=01", "乙类=02"}));
    EXPECT_EQ(items(d.ComboBox9), QStringList({"全部=", "拒付=1"}));
    EXPECT_EQ(d.ComboBox2->currentIndex(), 0);
    EXPECT_EQ(d.Edit5->text(), "1");
}

TEST_F(CatalogueDialogsTest, TheDictionaryDialogListsTypesAndValidity)
{
    // '9x' is missing from ComboBox1 below, while the other two types are listed ordered by code:
    // insutype comes before psn_type although it was inserted after it.
    ASSERT_TRUE(database->run("insert into yb_dmzdhz(dmlb,dmmc) values('psn_type','人员类别'),"
                              "('9x','数字开头'),('insutype','险种')"));
    {
        // Inner scope, so this dialog is gone before the second one is built against the vali_flag
        // rows.
        TfrmZDXX d;
        d.show();
        // There are no vali_flag rows yet, but ComboBox2 still offers 无效=0 and 有效=1 with 有效
        // current. ComboBox1 entries read "code\t[name]" with the code as item code, and none is
        // selected at first.
        EXPECT_EQ(items(d.ComboBox2), QStringList({"无效=0", "有效=1"}));
        EXPECT_EQ(d.ComboBox2->currentText(), "有效");
        EXPECT_EQ(items(d.ComboBox1),
                  QStringList({"insutype\t[险种]=insutype", "psn_type\t[人员类别]=psn_type"}));
        EXPECT_EQ(d.ComboBox1->currentIndex(), -1);

        // A new type is listed under its code; a known one is refused.
        d.BitBtn4->click();
        // BitBtn4 opens page 1 for a new type, and BitBtn5 stores it and returns to page 0. The
        // spaces around " med_type " are dropped before storing. The new current entry reads
        // "med_type [医疗类别]" with a space, not the tab the listed entries use.
        EXPECT_EQ(d.PageControl1->currentIndex(), 1);
        d.Edit2->setText(" med_type ");
        d.Edit3->setText("医疗类别");
        d.BitBtn5->click();
        EXPECT_EQ(d.PageControl1->currentIndex(), 0);
        EXPECT_EQ(d.ComboBox1->currentText(), "med_type [医疗类别]");
        EXPECT_EQ(ui::currentCode(d.ComboBox1), "med_type");
        EXPECT_EQ(database->scalar("select dmmc from yb_dmzdhz where dmlb='med_type'"), "医疗类别");
        d.BitBtn4->click();
        d.Edit2->setText("psn_type");
        // The queued answer dismisses the refusal message shown because psn_type is already in
        // yb_dmzdhz.
        dialogs->answer(1);
        d.BitBtn5->click();
        EXPECT_EQ(dialogs->messages(), QStringList({"类型已经存在"}));
    }
    // With vali_flag rows present, the list is unchanged and index 1 (有效) is current.
    ASSERT_TRUE(database->run("insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values"
                              "('vali_flag','0','无效',1),('vali_flag','1','有效',1)"));
    TfrmZDXX d;
    EXPECT_EQ(items(d.ComboBox2), QStringList({"无效=0", "有效=1"}));
    EXPECT_EQ(d.ComboBox2->currentIndex(), 1);
}

TEST_F(CatalogueDialogsTest, DownloadAllFetchesEveryTypeOfTheList)
{
    // Signs in to the simulator first, so the 1901 requests can be answered and recorded.
    openSignIn();
    sim::CatalogueService catalogues(sim);
    ASSERT_TRUE(database->run(
        "insert into yb_dmzdhz(dmlb,dmmc) values('psn_type','人员类别'),('insutype','险种')"));
    TfrmZDXX d;
    // An empty area stops before any request.
    dialogs->answer(IDOK).answer(IDOK);
    // Edit1 is still empty, so the click shows the area message and returns before any 1901
    // request is sent.
    d.BitBtn3->click();
    EXPECT_EQ(dialogs->messages().last(), "行政区域空，请输入行政区域号");
    EXPECT_TRUE(sim.requests("1901").empty());

    // With an area set, one 1901 request is sent per type in yb_dmzdhz, in code order. Both ask
    // for page_size 2000, and together they store ten dictionary rows. Afterwards Label4 reports
    // completion and BitBtn3 is enabled again.
    d.Edit1->setText("330100");
    dialogs->answer(IDOK);
    d.BitBtn3->click();
    const auto asked = sim.requests("1901");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].input()["data"]["type"], "insutype");
    EXPECT_EQ(asked[1].input()["data"]["type"], "psn_type");
    EXPECT_EQ(asked[0].input()["data"]["page_size"], 2000);
    EXPECT_EQ(count("yb_dmzd_new", "dmlb in ('psn_type','insutype')"), 10);
    EXPECT_EQ(d.Label4->text(), "全部下载完成");
    EXPECT_TRUE(d.BitBtn3->isEnabled());
}

TEST_F(CatalogueDialogsTest, TheVersionDialogListsTheStoredVersions)
{
    ASSERT_TRUE(database->run(
        "insert into qtk.yb_jbmlk(diag_code,ver) values('A','V2'),('B','V1'),('C','V2');"
        "insert into qtk.yb_zlxm(hilist_code,ver_name) values('1','F001V1'),('2','F001V3'),"
        "('3','S001V2');"
        "insert into yb_ybml(hilist_code,ver_name) values('X1','V7'),('Z2','V8'),('T1','V9')"));
    // One version-list case: CatalogueTag and UseHilist pick the source table, an optional class
    // goes into ComboBox1, and the case gives the expected ado_XZ rows and the chosenVersion
    // result.
    struct Case
    {
        const char *name;
        int tag, useHilist;
        const char *itemClass; // null: none chosen
        QStringList list;
        const char *chosen;
    } cases[] = {
        {"diseases", 7, 0, nullptr, {"V1", "V2"}, "V1"},
        {"drugs of the merged catalogue", 1, 1, nullptr, {"V7", "V8"}, "V8"},
        {"service items before a class is chosen", 5, 0, nullptr, {}, "0"},
        {"service items of F001", 5, 0, "F001", {"F001V1", "F001V3"}, "F001V3"},
        {"an empty list", 6, 0, nullptr, {}, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tfrm_sct_ver d;
        d.CatalogueTag = c.tag;
        d.UseHilist = c.useHilist;
        d.show();
        // ComboBox1, the class chooser, is visible only for tag 5. For tag 5 the list stays empty
        // and chosenVersion is "0" until a class is chosen.
        EXPECT_EQ(d.ComboBox1->isVisible(), c.tag == 5);
        if (c.itemClass) {
            // ComboBox1Change is called directly after setting the text. With F001, only the F001
            // versions are listed; S001V2 is not.
            d.ComboBox1->setCurrentText(QString::fromLatin1(c.itemClass));
            d.ComboBox1Change();
        }
        QStringList list;
        // ado_XZ may be left closed (tag 5 with no class); that case reads as an empty list.
        if (d.ado_XZ->isOpen())
            for (const auto &row : d.ado_XZ->allRows())
                list << row.value(0).toString();
        EXPECT_EQ(list, c.list);
        // The chosen version is not the same end of the list in every case: V1 (first) for
        // diseases, V8 (last) for the merged catalogue. V9, whose code is T1, is not listed there
        // at all.
        EXPECT_EQ(d.chosenVersion(), QString::fromLatin1(c.chosen));
    }
}
