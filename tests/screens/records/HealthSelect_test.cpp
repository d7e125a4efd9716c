// The element picker driven from the enlarge editor and from a vital-sign box: a placeholder
// clicked in a text opens the page of its kind and the value replaces every occurrence of it;
// an edit box gets the bare number; an unknown placeholder opens nothing; the one shared
// picker goes with the window that owns it and is made again on the next click.
#include "records/HealthSelect.h"

#include "records/Big.h"
#include "records/RecordAids.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>

using namespace htsys;

namespace {

class ElementPickerTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("clinical_elements.sql");
        ModuleTest::SetUp();
        connectModule();
        big = new TfrmBig;
    }
    void TearDown() override
    {
        delete big;
        ModuleTest::TearDown();
    }
    // Puts the text into the enlarge editor and clicks at the caret position.
    TfrmHealthSelect *click(const QString &text, int caret)
    {
        big->Memo1->setPlainText(text);
        QTextCursor cursor = big->Memo1->textCursor();
        cursor.setPosition(caret);
        big->Memo1->setTextCursor(cursor);
        big->Memo1Click();
        return qobject_cast<TfrmHealthSelect *>(records::sharedElementPicker().data());
    }
    QString text() const { return big->Memo1->toPlainText(); }
    void press(TfrmHealthSelect *picker, const QString &keys)
    {
        for (const QChar k : keys) {
            QString name = k.isDigit() ? "btn" + QString(k) : QString();
            if (k == '.')
                name = "btnDot";
            else if (k == '+')
                name = "btnAdd";
            else if (k == '=')
                name = "btnResult";
            picker->findChild<QToolButton *>(name)->click();
        }
    }
    TfrmBig *big = nullptr;
};

} // namespace

TEST_F(ElementPickerTest, AListValueReplacesEveryOccurrenceAndClosesThePicker)
{
    const QString memo = QString::fromUtf8("过敏史：{过敏史}；复述：{过敏史}");
    TfrmHealthSelect *picker = click(memo, 6); // inside the first placeholder
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->ElementKind, "MS");
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->tsDoMain);
    EXPECT_EQ(picker->DBGridEh1->visibleRowCount(), 2);

    // The pinyin filter leaves 头孢; Enter in the search takes it.
    picker->edtSpliter->setText("tb");
    EXPECT_EQ(picker->DBGridEh1->visibleRowCount(), 1);
    picker->DBGridEh1DblClick();
    EXPECT_EQ(text(), QString::fromUtf8("过敏史：头孢；复述：头孢"));
    EXPECT_FALSE(picker->isVisible());

    // A click outside any placeholder hides the open picker; so does a click right after "}".
    for (const int caret : {0, 5}) {
        ASSERT_EQ(click(QString::fromUtf8("甲{体温}乙"), 3), picker);
        ASSERT_TRUE(picker->isVisible()) << caret;
        click(QString::fromUtf8("甲{体温}乙"), caret);
        EXPECT_FALSE(picker->isVisible()) << caret;
    }
}

TEST_F(ElementPickerTest, ATypedValueNotInTheListIsWrittenAndThePickerStaysOpen)
{
    TfrmHealthSelect *picker = click(QString::fromUtf8("{过敏史}"), 2);
    ASSERT_NE(picker, nullptr);
    picker->edtSpliter->setText("q"); // matches 青霉素: nothing written
    picker->btnDomainOkClick();
    EXPECT_EQ(text(), QString::fromUtf8("{过敏史}"));
    picker->edtSpliter->setText("zz");
    picker->btnDomainOkClick();
    EXPECT_EQ(text(), "zz");
    EXPECT_TRUE(picker->isVisible());
}

TEST_F(ElementPickerTest, AnUnknownPlaceholderOpensNothingAndKeepsTheLastKind)
{
    TfrmHealthSelect *picker = click(QString::fromUtf8("{体检}"), 2);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->ElementKind, "S");
    EXPECT_EQ(picker->mmoMemo->toPlainText(), QString::fromUtf8("未见异常"));
    picker->btnMemoOkClick();
    EXPECT_EQ(text(), QString::fromUtf8("未见异常"));

    click(QString::fromUtf8("{不是数据元}"), 3);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->ElementKind, "S");
    EXPECT_EQ(text(), QString::fromUtf8("{不是数据元}"));
}

TEST_F(ElementPickerTest, TheKeypadWritesTheNumberWithItsUnitIntoATextAndBareIntoABox)
{
    TfrmHealthSelect *picker = click(QString::fromUtf8("体温{体温}，复测{体温}"), 4);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->tsNumber);
    EXPECT_TRUE(picker->pgQk->isVisibleTo(picker)); // the quick temperature buttons
    EXPECT_EQ(picker->cbbUnit->currentText(), QString::fromUtf8("度"));
    picker->findChild<QToolButton *>("btn37")->click();
    press(picker, "2");
    EXPECT_EQ(picker->edtValue->text(), "37.2");
    picker->btnNumberOkClick();
    EXPECT_EQ(text(), QString::fromUtf8("体温37.2度，复测37.2度"));
    EXPECT_FALSE(picker->isVisible());

    // A vital-sign box as its opener hands it over: kind N, its unit, a placeholder.
    QLineEdit box;
    picker->TargetControl = &box;
    picker->ElementKind = "N";
    picker->UnitList = "mmHg,kPa";
    picker->Placeholder = QString::fromUtf8("{血压}");
    picker->FillElementValue();
    EXPECT_FALSE(picker->pgQk->isVisibleTo(picker));
    EXPECT_EQ(picker->cbbUnit->count(), 2);
    picker->btnCEClick();
    press(picker, "12+3=");
    EXPECT_EQ(picker->edtValue->text(), "15");
    press(picker, "=");
    EXPECT_EQ(picker->edtValue->text(), "18");
    picker->btnNumberOkClick();
    EXPECT_EQ(box.text(), "18");

    // A control that is neither a text nor a box is not written.
    QLabel label("x");
    picker->TargetControl = &label;
    picker->FillElementValue();
    picker->btnNumberOkClick();
    EXPECT_EQ(label.text(), "x");
}

TEST_F(ElementPickerTest, DatesToothChartAndMenstrualDataAreWrittenAndReadBack)
{
    TfrmHealthSelect *picker = click(QString::fromUtf8("于{就诊日期}就诊"), 3);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->tsDateTime);
    EXPECT_FALSE(picker->pnlTime->isVisibleTo(picker));
    picker->cbbdate->setCurrentIndex(0); // "yyyy年M月d日"
    picker->dtpdate->setDate(QDate(2024, 5, 1));
    picker->btnDateTimeOkClick();
    EXPECT_EQ(text(), QString::fromUtf8("于2024年5月1日就诊"));

    click(QString::fromUtf8("牙：{牙位}"), 3);
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->TabSheet1);
    picker->Edit4->setText("2215");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason); // leaving a field normalises it
    QApplication::sendEvent(picker->Edit4, &leave);
    EXPECT_EQ(picker->Edit4->text(), "125");
    picker->BitBtn1Click();
    EXPECT_EQ(text(), QString::fromUtf8("牙：<右下牙位:125>"));

    // A structured value between braces is read back into its page.
    const QString menstrual = QString::fromUtf8("{初潮年龄:13\t岁,月经周期:28\t天,"
                                                "末次月经时间LMP:2024-05-01}");
    click(menstrual, 3);
    EXPECT_EQ(picker->ElementKind, "YJ");
    EXPECT_EQ(picker->Edit5->text(), "13");
    EXPECT_EQ(picker->Edit6->text(), "");
    EXPECT_EQ(picker->Edit7->text(), "28");
    EXPECT_EQ(picker->DateTimePicker1->date(), QDate(2024, 5, 1));
    picker->Edit6->setText("5");
    picker->BitBtn2Click();
    EXPECT_EQ(text(), QString::fromUtf8("<初潮年龄:13\t岁,带经时间:5\t天,月经周期:28\t天,"
                                        "末次月经时间LMP:2024-05-01>"));
}

// A tooth field is put in order when the operator leaves it for another field; a wrong one is
// emptied and says why once. The focus that only goes with the window, or to a popup, leaves
// the field as typed and shows nothing.
TEST_F(ElementPickerTest, AToothFieldIsCheckedWhenTheOperatorLeavesIt)
{
    test::activateWindow(big);
    TfrmHealthSelect *picker = click(QString::fromUtf8("牙：{牙位}"), 3);
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->PageControl1->currentWidget(), picker->TabSheet1);
    test::activateWindow(picker);
    ASSERT_TRUE(picker->isActiveWindow());
    dialogs->acceptMessages();
    picker->Edit1->setFocus(Qt::TabFocusReason);
    picker->Edit1->setText("91");

    QWidget other;
    for (int cycle = 0; cycle < 2; ++cycle) {
        test::activateWindow(&other);
        ASSERT_FALSE(picker->isActiveWindow());
        test::activateWindow(picker);
        ASSERT_TRUE(picker->Edit1->hasFocus());
    }
    QFocusEvent toPopup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(picker->Edit1, &toPopup);
    EXPECT_EQ(picker->Edit1->text(), "91");
    EXPECT_EQ(dialogs->messages(), QStringList());

    picker->Edit2->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(picker->Edit1->text(), "");
    EXPECT_EQ(dialogs->messages(), QStringList{QString::fromUtf8("牙位最大只能是8！")});
}

TEST_F(ElementPickerTest, ThePickerGoesWithItsOwnerAndIsMadeAgainOnTheNextClick)
{
    TfrmHealthSelect *picker = click(QString::fromUtf8("{体检}"), 2);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->parentWidget(), big);
    delete big;
    big = nullptr;
    EXPECT_TRUE(records::sharedElementPicker().isNull());

    big = new TfrmBig;
    TfrmHealthSelect *again = click(QString::fromUtf8("{过敏史}"), 2);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->ElementKind, "MS");
}
