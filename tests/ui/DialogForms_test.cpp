// The real dialogs, driven by keys as an operator would (no responder installed).
#include "DialogForms.h"
#include "Dialogs.h"
#include "support/ScriptedDialogs.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace htsys;

namespace {

// Sends both press and release, as a real key would, to the given widget.
void sendKey(QWidget *to,
             int key,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &release);
}

// The widget that would receive the keys of the modal dialog.
QWidget *keyTarget(QWidget *modal)
{
    // Keys go to the focused child when there is one; otherwise the dialog itself gets them.
    QWidget *focus = modal->focusWidget();
    return focus ? focus : modal;
}

// Runs the steps on the modal dialog once it is up, then a last Esc as a safety net
// so a dialog that ignored the steps cannot hang the test.
void whenModal(std::function<void(QWidget *)> steps)
{
    // The show call blocks in the dialog's own event loop, so this timer, polling every 10 ms, is
    // what runs the steps once the dialog is up.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The timer stops and frees itself before the steps run, so it cannot act on a later
        // dialog.
        timer->stop();
        timer->deleteLater();
        // The steps may close the dialog and free it, so later checks go through a QPointer.
        const QPointer<QWidget> guard(modal);
        steps(modal);
        QTimer::singleShot(200, [guard] {
            if (guard && guard->isVisible())
                ADD_FAILURE() << "the dialog stayed open";
            if (guard && guard->isVisible())
                sendKey(guard, Qt::Key_Escape);
        });
    });
    timer->start();
}

class RealDialogs : public ::testing::Test
{
protected:
    // With no responder, the real dialogs open; the previous responder is restored after each
    // test.
    void SetUp() override { previous = setDialogResponder(nullptr); }
    void TearDown() override { setDialogResponder(previous); }
    DialogResponder *previous = nullptr;
};

} // namespace

TEST_F(RealDialogs, MessageBoxButtonsEnterAndEsc)
{
    // kind is both the number of buttons asked for and the number expected. The question icon is
    // used for two buttons, wring otherwise. Return gives 1 and Esc gives 2; a dialog without
    // buttons still closes on Esc with 2.
    struct Case
    {
        int kind;
        int key;
        int result;
        int buttons;
    } cases[] = {
        {1, Qt::Key_Return, 1, 1},
        {1, Qt::Key_Escape, 2, 1},
        {2, Qt::Key_Return, 1, 2},
        {2, Qt::Key_Escape, 2, 2},
        {0, Qt::Key_Escape, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        int buttonsSeen = -1;
        QString caption;
        whenModal([&](QWidget *modal) {
            auto *form = qobject_cast<TFrmOK *>(modal);
            ASSERT_NE(form, nullptr);
            buttonsSeen = int(form->buttons().size());
            caption = form->windowTitle();
            // The dialog puts "\r" before the text.
            EXPECT_EQ(form->txt->text(), "\r药品已过期");
            EXPECT_FALSE(form->Image1->pixmap().isNull());
            sendKey(keyTarget(modal), c.key);
        });
        EXPECT_EQ(ShowMessageBox("药品已过期", "提示", c.kind == 2 ? "question" : "wring", c.kind),
                  c.result);
        EXPECT_EQ(buttonsSeen, c.buttons);
        EXPECT_EQ(caption, "提示");
    }
}

TEST_F(RealDialogs, MessageBoxWithoutButtonsIgnoresEnterAndCopiesWithCtrlC)
{
    // The clipboard is cleared first, so the final check proves that Ctrl+C copied the text.
    QApplication::clipboard()->clear();
    whenModal([](QWidget *modal) {
        sendKey(modal, Qt::Key_Return);
        EXPECT_TRUE(modal->isVisible());
        // Ctrl+Shift+C copies nothing; only a plain Ctrl+C copies.
        sendKey(modal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
        sendKey(modal, Qt::Key_C, Qt::ControlModifier);
        sendKey(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowMessageBox("无法连接", "错误", "error", 0), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "\r无法连接");
}

TEST_F(RealDialogs, ApiMessageBoxResults)
{
    // Each case pairs the flags with a key and the ID expected. Esc gives cancel or no when such a
    // button exists, and IDOK for a lone OK. Return gives the default button, which is the first
    // unless MB_DEFBUTTON2 or MB_DEFBUTTON3 names another.
    struct Case
    {
        int flags;
        int key;
        int result;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, Qt::Key_Return, IDOK},
        {MB_OK, Qt::Key_Escape, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, Qt::Key_Return, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, Qt::Key_Escape, IDCANCEL},
        {MB_YESNO, Qt::Key_Return, IDYES},
        {MB_YESNO, Qt::Key_Escape, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING, Qt::Key_Escape, IDCANCEL},
        // The second button as the default: Enter gives it.
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, Qt::Key_Return, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, Qt::Key_Return, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, Qt::Key_Return, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, Qt::Key_Return, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        whenModal([&](QWidget *modal) { sendKey(keyTarget(modal), c.key); });
        EXPECT_EQ(ShowApiMessageBox("继续吗？", "询问", c.flags), c.result);
    }
}

// ScriptedDialogs records each request; the queued answer 1 lets every call return without a
// window. For ShowMessageBox the default is 1 with two buttons and 0 with none.
TEST(DialogRequests, RecordTheButtonThatEnterChooses)
{
    struct Case
    {
        std::function<int()> show;
        int defaultButton;
    } cases[] = {
        {[] { return ShowApiMessageBox("是否要签退？", "tarnsoft", MB_YESNO | MB_ICONWARNING); },
         IDYES},
        {[] { return ShowApiMessageBox("是否要签退？", "tarnsoft", MB_YESNO | MB_DEFBUTTON2); },
         IDNO},
        {[] { return ShowApiMessageBox("继续吗？", "询问", MB_OKCANCEL | MB_DEFBUTTON2); },
         IDCANCEL},
        {[] { return ShowApiMessageBox("继续吗？", "询问", MB_YESNOCANCEL | MB_DEFBUTTON3); },
         IDCANCEL},
        {[] { return ShowApiMessageBox("已保存", "提示", MB_OK); }, IDOK},
        {[] { return ShowMessageBox("删除吗？", "提示", "question", 2); }, 1},
        {[] { return ShowMessageBox("无法连接", "错误", "error", 0); }, 0},
    };
    for (const Case &c : cases) {
        test::ScriptedDialogs dialogs;
        dialogs.answer(1);
        c.show();
        ASSERT_EQ(dialogs.dialogs().size(), 1);
        EXPECT_EQ(dialogs.dialogs()[0].defaultButton, c.defaultButton)
            << dialogs.dialogs()[0].text.toStdString();
    }
}

// Icon names match regardless of case; an unknown name gives a null icon.
TEST(DialogIcons, FoundWhateverTheCaseOfTheirName)
{
    for (const char *name : {"wring", "Wring", "OK", "ok", "Error", "QUESTION", "info"})
        EXPECT_FALSE(dialogIcon(name).isNull()) << name;
    EXPECT_TRUE(dialogIcon("nothing").isNull());
}

TEST_F(RealDialogs, InputQueryTellsAnEmptyAnswerFromCancelling)
{
    // An empty confirmed answer returns true and sets the text to ""; cancel or Esc returns false
    // and leaves the text as passed. The edit starts with the text passed in.
    struct Case
    {
        const char *how;
        std::function<void(Tfrm_inputbox *)> act;
        bool accepted;
        QString text;
    } cases[] = {
        {"emptied and confirmed",
         [](Tfrm_inputbox *f) {
             f->Edit1->clear();
             f->BitBtn1->click();
         },
         true, ""},
        {"typed and confirmed",
         [](Tfrm_inputbox *f) {
             f->Edit1->setText("firefox");
             sendKey(f->Edit1, Qt::Key_Return);
         },
         true, "firefox"},
        {"emptied and cancelled",
         [](Tfrm_inputbox *f) {
             f->Edit1->clear();
             f->BitBtn2->click();
         },
         false, "shown"},
        {"Esc", [](Tfrm_inputbox *f) { sendKey(f->Edit1, Qt::Key_Escape); }, false, "shown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        whenModal([&](QWidget *modal) {
            auto *form = qobject_cast<Tfrm_inputbox *>(modal);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Edit1->text(), "shown");
            c.act(form);
        });
        QString text = "shown";
        EXPECT_EQ(ShowInputQuery("输入默认需要使用的浏览器", "提示", text), c.accepted);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ScriptedInputQuery, ANullAnswerCancelsAndAnEmptyOneConfirms)
{
    test::ScriptedDialogs dialogs;
    // answer returns the ScriptedDialogs, so answers chain. A null QString or an invalid QVariant
    // cancels; an empty non-null QString confirms with "".
    dialogs.answer(QString()).answer(QString("")).answer(QVariant());
    QString text = "shown";
    EXPECT_FALSE(ShowInputQuery("c", "p", text));
    EXPECT_EQ(text, "shown");
    EXPECT_TRUE(ShowInputQuery("c", "p", text));
    EXPECT_EQ(text, "");
    text = "shown";
    EXPECT_FALSE(ShowInputQuery("c", "p", text));
    EXPECT_EQ(text, "shown");
}

TEST_F(RealDialogs, InputBoxGivesTheTextOnlyOnOk)
{
    struct Case
    {
        const char *how;
        std::function<void(Tfrm_inputbox *)> act;
        QString result;
    } cases[] = {
        {"Enter in the edit", [](Tfrm_inputbox *f) { sendKey(f->Edit1, Qt::Key_Return); }, "1234"},
        {"BitBtn1", [](Tfrm_inputbox *f) { f->BitBtn1->click(); }, "1234"},
        {"Esc", [](Tfrm_inputbox *f) { sendKey(f->Edit1, Qt::Key_Escape); }, ""},
        {"BitBtn2", [](Tfrm_inputbox *f) { f->BitBtn2->click(); }, ""},
        {"title-bar close", [](Tfrm_inputbox *f) { f->close(); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        whenModal([&](QWidget *modal) {
            auto *form = qobject_cast<Tfrm_inputbox *>(modal);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), "维护密码");
            EXPECT_EQ(form->Label1->text(), "请输入维护密码");
            EXPECT_EQ(form->Edit1->echoMode(), QLineEdit::Password);
            // The edit is cleared before typing, then 1 is typed by key and 234 inserted, so it
            // reads "1234". The passing true sets password echo.
            form->Edit1->clear();
            sendKey(form->Edit1, Qt::Key_1, Qt::NoModifier, "1");
            form->Edit1->insert("234");
            c.act(form);
        });
        // Enter and BitBtn1 return the typed text; Esc, BitBtn2 and the title-bar close each
        // return "".
        EXPECT_EQ(ShowInputBox("维护密码", "请输入维护密码", "old", true), c.result);
    }
    whenModal([](QWidget *modal) {
        auto *form = static_cast<Tfrm_inputbox *>(modal);
        EXPECT_EQ(form->Edit1->text(), "默认");
        EXPECT_EQ(form->Edit1->echoMode(), QLineEdit::Normal);
        form->BitBtn1->click();
    });
    EXPECT_EQ(ShowInputBox("提示", "名称", "默认"), "默认");
}

TEST_F(RealDialogs, PickerChoosesTheCurrentRowAndRefusesAnEmptyList)
{
    db::Query rows;
    rows.setRows({"id", "mc"}, {{"01", "甲"}, {"02", "乙"}, {"03", "丙"}});
    // Enter on view row 1 returns 1 and leaves the query on that row, 02.
    whenModal([](QWidget *modal) {
        auto *form = qobject_cast<Tfrm_query_comm *>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "通用查询");
        EXPECT_EQ(form->DBGridEh1->columnWidth(0), 60);
        EXPECT_EQ(form->DBGridEh1->columnWidth(1), 350);
        form->DBGridEh1->setCurrentIndex(form->DBGridEh1->model()->index(1, 0));
        sendKey(form->DBGridEh1, Qt::Key_Return);
    });
    EXPECT_EQ(dialogImplementations().queryPicker(rows), 1);
    EXPECT_EQ(rows.field("id").asString(), "02");

    db::Query empty;
    empty.setRows({"id", "mc"}, {});
    // On an empty list neither Enter nor BitBtn1 closes the picker; only BitBtn2 does, returning
    // 2.
    whenModal([](QWidget *modal) {
        auto *form = static_cast<Tfrm_query_comm *>(modal);
        sendKey(form->DBGridEh1, Qt::Key_Return);
        form->BitBtn1->click();
        EXPECT_TRUE(form->isVisible());
        form->BitBtn2->click();
    });
    EXPECT_EQ(dialogImplementations().queryPicker(empty), 2);
}

TEST_F(RealDialogs, WaitFormIsMadeOnceAndShownOnlyWithText)
{
    // An empty text makes the wait form but keeps it hidden. Text shows it, ShowWaitMessage
    // updates the same form, and an empty text hides it again.
    ShowWait(QString());
    TFrmWait *form = waitForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    ShowWait("正在下载目录...");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Label1->text(), "正在下载目录...");
    ShowWaitMessage("第2页");
    EXPECT_EQ(waitForm(), form);
    EXPECT_EQ(form->Label1->text(), "第2页");
    ShowWait(QString());
    EXPECT_FALSE(form->isVisible());
}
