// The insured-person statistics driven as an operator does: every settlement of the unit
// without a ranking, the ranking over a period with its count (one person for a count that is
// no number), and the name search.
#include "statistics/Cbry.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace htsys;

class InsuredPersonsTest : public test::ModuleTest
{
protected:
    InsuredPersonsTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
        screen = new Tfrm_cbry;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker1->setDate(QDate(2024, 3, 1));
        screen->DateTimePicker2->setDate(QDate(2024, 3, 31));
    }
    void TearDown() override
    {
        delete screen;
        ModuleTest::TearDown();
    }
    QStringList persons() const
    {
        return test::queryRows(*screen->ADOQuery1, {"s_pserial", "s_name", "xfjf", "ylfze"});
    }

    Tfrm_cbry *screen = nullptr;
};

// Without a ranking every settlement counts, April's too; unit 2 and the other organisation
// never do.
TEST_F(InsuredPersonsTest, WithoutARankingEverySettlementOfTheUnitCounts)
{
    Tfrm_cbry &s = *screen;
    EXPECT_EQ(s.windowTitle(), "参保人员统计");
    for (QWidget *w : {static_cast<QWidget *>(s.Edit2), static_cast<QWidget *>(s.DateTimePicker1),
                       static_cast<QWidget *>(s.DateTimePicker2)})
        EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(s.Edit2->text(), "50");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(s.Edit1, &enter);
    EXPECT_EQ(persons(), (QStringList{"P003|李四|50.00|200.00", "P002|张三丰|22.00|88.00",
                                      "P001|张三|10.00|36.00"}));
    ui::DataGrid *grid = s.DBGridEh1;
    EXPECT_EQ(grid->footerValue(1, grid->columnOfField("ylfze")), "324.00");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(InsuredPersonsTest, ARankingTakesThePeriodAndItsCount)
{
    struct Case
    {
        const char *name, *count;
        QStringList persons;
    } cases[] = {
        {"", "50", {"P002|张三丰|22.00|88.00", "P001|张三|10.00|36.00", "P003|李四|0.00|0.00"}},
        {"", "2", {"P002|张三丰|22.00|88.00", "P001|张三|10.00|36.00"}},
        {"", "abc", {"P002|张三丰|22.00|88.00"}}, // no number: the first person
        {"", "", {"P002|张三丰|22.00|88.00"}},
        {"", "-2", {}},
        {"张三", "50", {"P002|张三丰|22.00|88.00", "P001|张三|10.00|36.00"}},
        {"李", "abc", {"P003|李四|0.00|0.00"}}, // the ranking among the matching names
        {"张'\\", "50", {}},
    };
    Tfrm_cbry &s = *screen;
    s.CheckBox1->click();
    EXPECT_TRUE(s.Edit2->isVisible());
    EXPECT_TRUE(s.DateTimePicker1->isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.count);
        s.Edit1->setText(QString::fromUtf8(c.name));
        s.Edit2->setText(QString::fromUtf8(c.count));
        s.BitBtn1->click();
        EXPECT_EQ(persons(), c.persons);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
