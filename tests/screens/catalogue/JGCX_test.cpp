// The institution query dialog against the simulator: what each query sends and lists,
// Enter in the name field, the choice of a row, and a refused query.
#include "catalogue/JGCX.h"

#include "FormRegistry.h"
#include "PersonFixtures.h"
#include "platform/PlatformFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Signs in to the simulator, then builds and shows the dialog for each test. It is reset before
// the base TearDown runs.
class InstitutionQueryTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        openSignIn();
        dialog = std::make_unique<Tfrm_JGCX>();
        dialog->show();
    }
    void TearDown() override
    {
        dialog.reset();
        PlatformTest::TearDown();
    }
    QStringList listedCodes() const
    {
        QStringList codes;
        // Column 0 of every MemTableEh1 record, in table order.
        for (int r = 0; r < dialog->MemTableEh1->recordCount(); ++r)
            codes << dialog->MemTableEh1->valueAt(r, 0).toString();
        return codes;
    }
    void pressEnterInName()
    {
        // A real Return key press sent straight to Edit1, so the edit's own key handling decides
        // whether to query.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog->Edit1, &press);
    }

    sim::PersonFixtures persons{sim};
    std::unique_ptr<Tfrm_JGCX> dialog;
};

} // namespace

TEST(InstitutionQueryDialog, IsRegisteredForTheHost)
{
    // The registry finds the form under the upper-case class name.
    EXPECT_TRUE(findFormClass(QStringLiteral("TFRM_JGCX")));
}

TEST_F(InstitutionQueryTest, EachQuerySendsTheTypeAndANonBlankNameAndListsOnlyItsAnswer)
{
    EXPECT_EQ(dialog->windowTitle(), "医疗机构查询");
    EXPECT_EQ(dialog->RadioGroup1->itemIndex(), 0);
    struct Case
    {
        int type;
        const char *name;
        const char *input; // the request's input exactly
        QStringList listed;
    } cases[] = {
        // An empty or blank name asks for the whole type.
        {0, "", R"({"medinsinfo":{"fixmedins_type":"1"}})", {"H33010500001", "H33010600003"}},
        {1,
         "仁和",
         R"({"medinsinfo":{"fixmedins_type":"2","fixmedins_name":"仁和"}})",
         {"P33010500002"}},
        {0, "  ", R"({"medinsinfo":{"fixmedins_type":"1"}})", {"H33010500001", "H33010600003"}},
        {1, "康宁", R"({"medinsinfo":{"fixmedins_type":"2","fixmedins_name":"康宁"}})", {}},
        {0,
         "西湖",
         R"({"medinsinfo":{"fixmedins_type":"1","fixmedins_name":"西湖"}})",
         {"H33010600003"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        dialog->RadioGroup1->setItemIndex(c.type);
        dialog->Edit1->setText(QString::fromUtf8(c.name));
        dialog->BitBtn1->click();
        const auto sent = sim.requests("1201");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input().dump(), c.input);
        // Only this answer's institutions: the list before is gone.
        EXPECT_EQ(listedCodes(), c.listed);
        EXPECT_EQ(dialog->DBGridEh1->visibleRowCount(), c.listed.size());
    }
    // Every member of an institution is listed, the last one current.
    const ui::MemTable &t = *dialog->MemTableEh1;
    EXPECT_EQ(t.value("fixmedins_name").toString(), "西湖社区卫生服务中心");
    EXPECT_EQ(t.value("uscc").toString(), "12330106MB1XH00003");
    EXPECT_EQ(t.value("fixmedins_type").toString(), "1");
    EXPECT_EQ(t.value("hosp_lv").toString(), "1");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(InstitutionQueryTest, EnterInTheNameQueriesOnlyWhenANameIsTyped)
{
    // An empty or blank name on Enter sends nothing and leaves the dialog open and empty.
    for (const char *blank : {"", "   "}) {
        dialog->Edit1->setText(QString::fromUtf8(blank));
        pressEnterInName();
    }
    EXPECT_TRUE(sim.requests("1201").empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->MemTableEh1->recordCount(), 0);

    dialog->Edit1->setText("康宁");
    // With a name, Enter sends one request with the default type 0 and lists its answer. The
    // dialog stays open.
    pressEnterInName();
    ASSERT_EQ(sim.requests("1201").size(), 1u);
    EXPECT_EQ(listedCodes(), QStringList{"H33010500001"});
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(InstitutionQueryTest, ChoosingNeedsARowAndTheCurrentRowIsTheAnswer)
{
    // With no rows, BitBtn2 neither closes the dialog nor sets a result.
    dialog->BitBtn2->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);

    dialog->BitBtn1->click();
    ASSERT_EQ(dialog->MemTableEh1->recordCount(), 2);
    // The operator picks the first institution in the grid.
    dialog->DBGridEh1->setCurrentIndex(dialog->DBGridEh1->model()->index(0, 1));
    dialog->BitBtn2->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(dialog->MemTableEh1->value("fixmedins_code").toString(), "H33010500001");
    EXPECT_EQ(dialog->MemTableEh1->value("fixmedins_name").toString(), "康宁诊所");
}

TEST_F(InstitutionQueryTest, ARefusedOrUntypedQueryLeavesTheListEmptyAndSaysWhy)
{
    dialog->BitBtn1->click();
    ASSERT_EQ(dialog->MemTableEh1->recordCount(), 2);

    // The refusal text is shown in a dialog, dismissed by answer(1), and the earlier two rows are
    // cleared.
    persons.refuse("1201", "机构类型不正确");
    dialogs->answer(1);
    dialog->BitBtn1->click();
    EXPECT_EQ(dialog->MemTableEh1->recordCount(), 0);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "机构类型不正确");

    // No type chosen: nothing is sent.
    persons.accept("1201");
    sim.clearRequests();
    dialogs->clear();
    // Index -1 means no type. A warning is shown with caption 提示 and icon "wring", and no request
    // is sent.
    dialog->RadioGroup1->setItemIndex(-1);
    dialogs->answer(1);
    dialog->BitBtn1->click();
    EXPECT_TRUE(sim.requests("1201").empty());
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "请选择机构类型！");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "提示");
    EXPECT_EQ(dialogs->dialogs()[0].icon, "wring");

    // A failed exchange: the wrapper's text, and still an empty list.
    dialog->RadioGroup1->setItemIndex(0);
    dialogs->clear();
    // An HTTP 500 gives exactly one dialog, and the list stays empty.
    sim.failNext(sim::PlatformSimulator::Failure::Http500);
    dialogs->answer(1);
    dialog->BitBtn1->click();
    EXPECT_EQ(dialog->MemTableEh1->recordCount(), 0);
    EXPECT_EQ(dialogs->dialogs().size(), 1);
}
