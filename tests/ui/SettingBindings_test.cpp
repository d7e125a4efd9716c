// Settings declared once per page: loaded into the controls and saved from them.
#include "SettingBindings.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "support/ModuleFixture.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// One control of each kind, bound to "page.ini" and, for the address, "other.ini".
struct Page
{
    Page()
    {
        ui::addCodeItem(reader, "R1", "杭州");
        ui::addCodeItem(reader, "R2", "宁波");
        ui::addCodeItem(cert, "01", "电子凭证");
        ui::addCodeItem(cert, "02", "身份证");
        bindings.itemIndex("page.ini", "main", "env", env)
            .itemCode("page.ini", "main", "reader", reader)
            .itemCode("page.ini", "main", "cert", cert, true)
            .itemText("page.ini", "main", "invoice", invoice)
            .itemText("page.ini", "main", "version", version)
            .flags("page.ini", "main", "face", face)
            .text("other.ini", "system", "IP", address)
            .integer(
                "page.ini", "main", "count", [this](int v) { count = v; },
                [this] { return count; });
    }
    QWidget parent;
    QComboBox *env = ui::makeDropDown(&parent, "env", {"测试环境", "正式环境"});
    QComboBox *reader = ui::makeDropDown(&parent, "reader");
    QComboBox *cert = ui::makeDropDown(&parent, "cert");
    QComboBox *invoice = ui::makeDropDown(&parent, "invoice", {"", "直"});
    QComboBox *version = ui::makeComboEdit(&parent, "version", {"V1.0", "V2.0"});
    QListWidget *face = ui::makeCheckList(&parent, "face", {"市医保", "省医保", "省异地", "其他"});
    QLineEdit *address = ui::makeEdit(&parent, "address");
    int count = -1;
    ui::SettingBindings bindings;
};

} // namespace

TEST(SettingBindings, LoadPutsEachSettingIntoItsControl)
{
    struct Case
    {
        QByteArray ini;
        int env;
        QString reader, cert, invoice, version, face;
        int count;
    } cases[] = {
        {"[main]\nenv=1\nreader=R2\ncert=02\ninvoice=直\nversion=V3.1\nface=01\ncount=7\n", 1,
         "宁波", "身份证", "直", "V3.1", "0100", 7},
        // Unknown values: an index outside the list and an unknown reader choose nothing,
        // an unknown certificate type the first one, a text no item has nothing.
        {"[main]\nenv=5\nreader=R9\ncert=99\ninvoice=横\nface=1111\n", -1, "", "电子凭证", "", "",
         "1111", 0},
        {"", 0, "", "电子凭证", "", "", "0000", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini.toStdString());
        test::TempHome home;
        home.write("page.ini", c.ini);
        home.write("other.ini", "[system]\nIP=10.1.2.3\n");
        Page page;
        page.bindings.load();
        EXPECT_EQ(page.env->currentIndex(), c.env);
        EXPECT_EQ(page.reader->currentText(), c.reader);
        EXPECT_EQ(page.cert->currentText(), c.cert);
        EXPECT_EQ(page.invoice->currentText(), c.invoice);
        EXPECT_EQ(page.version->currentText(), c.version);
        EXPECT_EQ(ui::checkFlags(page.face), c.face);
        EXPECT_EQ(page.address->text(), "10.1.2.3");
        EXPECT_EQ(page.count, c.count);
    }
}

TEST(SettingBindings, SaveWritesEverySettingAndKeepsTheRestOfTheFile)
{
    test::TempHome home;
    home.write("Page.ini", "[main]\nenv=0\n[kept]\nkey=value\n");
    Page page;
    page.env->setCurrentIndex(1);
    page.reader->setCurrentIndex(-1);
    page.cert->setCurrentIndex(1);
    page.invoice->setCurrentIndex(1);
    page.version->setEditText("V9");
    page.face->item(2)->setCheckState(Qt::Checked);
    page.address->setText("192.168.0.8");
    page.count = 3;
    ASSERT_TRUE(page.bindings.save());

    const IniFile saved(AppPaths::file("page.ini")); // found as "Page.ini"
    EXPECT_EQ(saved.readInteger("main", "env"), 1);
    EXPECT_TRUE(saved.hasKey("main", "reader"));
    EXPECT_EQ(saved.readString("main", "reader"), ""); // nothing chosen: empty code
    EXPECT_EQ(saved.readString("main", "cert"), "02");
    EXPECT_EQ(saved.readString("main", "invoice"), "直");
    EXPECT_EQ(saved.readString("main", "version"), "V9");
    EXPECT_EQ(saved.readString("main", "face"), "0010");
    EXPECT_EQ(saved.readInteger("main", "count"), 3);
    EXPECT_EQ(saved.readString("kept", "key"), "value");
    EXPECT_EQ(IniFile(home.file("other.ini")).readString("system", "IP"), "192.168.0.8");
    // The file was found whatever the case of its name, not written a second time.
    EXPECT_EQ(QDir(home.path()).entryList({"*.ini"}, QDir::Files).size(), 2);

    // Loaded back, the controls show what was saved.
    Page again;
    again.bindings.load();
    EXPECT_EQ(again.cert->currentText(), "身份证");
    EXPECT_EQ(ui::checkFlags(again.face), "0010");
}

TEST(SettingBindings, ASaveThatCannotBeWrittenNamesTheFile)
{
    test::TempHome home;
    ASSERT_TRUE(QDir(home.path()).mkdir("other.ini")); // a folder where the file should be
    Page page;
    QString failed;
    EXPECT_FALSE(page.bindings.save(&failed));
    EXPECT_EQ(QDir::cleanPath(failed), QDir::cleanPath(home.file("other.ini")));
}
