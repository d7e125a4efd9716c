// Renders each dialog to a PNG, for a look at them without a display. The images
// go to $HTSYS_SNAPSHOT_DIR when set (kept), else to a temporary folder.
#include "BaseForms.h"
#include "DialogForms.h"
#include "ModuleContext.h"
#include "widgets/DataGrid.h"

#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// Each fixture creates a fresh QTemporaryDir whether or not the variable is set; anything written
// into it is deleted with the fixture, so only a folder named by HTSYS_SNAPSHOT_DIR keeps the
// images.
class Snapshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("HTSYS_SNAPSHOT_DIR");
        if (folder.isEmpty())
            folder = temp.path();
        // mkpath also creates missing parent folders and succeeds when the folder already exists.
        QDir().mkpath(folder);
    }

    // Saves the widget's image; checks that something was drawn on it.
    void snap(QWidget *w, const QString &name)
    {
        // Sizing to the size hint first makes the grab cover the whole laid-out dialog.
        w->adjustSize();
        const QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Every second pixel of every second row is sampled, a quarter of the image (a 200x100
        // grab gives 5000 samples); more than eight distinct colours rules out a blank or
        // single-colour image.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name.toStdString();
        const QString path = QDir(folder).filePath(name + ".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QTemporaryDir temp;
    QString folder;
};

} // namespace

TEST_F(Snapshots, EveryDialog)
{
    // Without a CJK font every caption would be drawn as boxes.
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());

    const struct
    {
        const char *icon;
        int kind;
    } messages[] = {{"wring", 1}, {"question", 2}, {"error", 1}, {"ok", 1}, {"info", 0}};
    // Each icon name gives its own file name, so the five message forms do not overwrite one
    // another.
    for (const auto &m : messages) {
        TFrmOK form;
        form.setMessage(
            QStringLiteral("数据已经修改，现在是否退出？医保目录下载完成，共 1234 条。"),
            QStringLiteral("提示"),
            QString::fromLatin1(m.icon),
            m.kind);
        snap(&form, QStringLiteral("TFrmOK-") + QString::fromLatin1(m.icon));
    }

    TFrmWait wait;
    wait.Label1->setText(QStringLiteral("正在下载药品目录，请稍候..."));
    snap(&wait, "TFrmWait");

    Tfrm_inputbox input;
    input.setWindowTitle(QStringLiteral("维护密码"));
    input.Label1->setText(QStringLiteral("请输入维护密码"));
    input.Edit1->setText(QStringLiteral("身份证号123"));
    snap(&input, "Tfrm_inputbox");

    db::Query rows;
    rows.setRows({"id", "mc"},
                 {{"01", QStringLiteral("职工基本医疗保险")},
                  {"02", QStringLiteral("城乡居民基本医疗保险")}});
    // The picker holds a pointer to rows, which is declared earlier and so is destroyed after it.
    Tfrm_query_comm picker(&rows);
    picker.show();
    snap(&picker, "Tfrm_query_comm");
    picker.hide();

    TfrmBase form;
    ctx().FormCaption = QStringLiteral("医保目录维护");
    form.FormCreate();
    form.resize(900, 300);
    form.show();
    snap(&form, "TfrmBase");
    form.hide();
}
