/*
 * Tests the base record screen TfrmBase through TfrmRecord, a subclass built the way the module's
 * screens are: it creates its widgets and then calls FormCreate. The fixture's dialogs object
 * answers message boxes and records their texts, and ctx(), main() and home hold the login
 * context, the database and the files the form reads. Each test builds a fresh form and drives it
 * with clicks, keys or settings (rights strings, login rows, help and language files). It then
 * checks which buttons show, whether the form counts as modified, what the operator was asked, and
 * what reached the host window or the OS.
 */
#include "BaseForms.h"
#include "Idb.h"
#include "IniFile.h"
#include "os/OsServices.h"
#include "widgets/DataGrid.h"
#include "htsys/host_event.h"
#include "support/RecordingOs.h"
#include "support/ModuleFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace htsys;

// A record screen as the module's screens derive it.
class TfrmRecord : public TfrmBase
{
    Q_OBJECT
public:
    // Builds every widget before FormCreate runs, so the base's setup can see them when it
    // translates captions and sets up the grid; GridsGetTheStandardLook expects the 200 set here
    // for column 0 to come out as 140.
    explicit TfrmRecord(QWidget *parent = nullptr)
        : TfrmBase(parent)
    {
        Edit1 = new QLineEdit(this);
        Edit1->setObjectName("Edit1");
        CheckBox1 = new QCheckBox("在用", this);
        CheckBox1->setObjectName("CheckBox1");
        ComboBox1 = new QComboBox(this);
        ComboBox1->setObjectName("ComboBox1");
        ComboBox1->addItems({"甲", "乙"});
        Label1 = new QLabel("名称", this);
        Label1->setObjectName("Label1");
        GroupBox1 = new QGroupBox("条件", this);
        GroupBox1->setObjectName("GroupBox1");
        DBGridEh1 = new ui::DataGrid(this);
        DBGridEh1->setObjectName("DBGridEh1");
        ui::GridColumn a;
        a.fieldName = "bm";
        a.title = "编码";
        a.width = 200;
        ui::GridColumn b;
        b.fieldName = "mc";
        b.title = "名称";
        DBGridEh1->setColumns({a, b});
        // The widgets go into the layout that TfrmBase already gives the form; this constructor
        // never creates one, so layout() must not be null here.
        for (QWidget *w : {static_cast<QWidget *>(Edit1),
                           static_cast<QWidget *>(CheckBox1),
                           static_cast<QWidget *>(ComboBox1),
                           static_cast<QWidget *>(Label1),
                           static_cast<QWidget *>(GroupBox1),
                           static_cast<QWidget *>(DBGridEh1)})
            layout()->addWidget(w);
        FormCreate();
    }

    // The base click runs first: when it refuses, for example because right 4 is missing, nothing
    // is counted. saves therefore counts only the saves the base let through, and saveSucceeds
    // decides what the screen's save reports.
    bool ToolButton2Click() override
    {
        if (!TfrmBase::ToolButton2Click())
            return false;
        ++saves;
        return saveSucceeds;
    }

    QLineEdit *Edit1;
    QCheckBox *CheckBox1;
    QComboBox *ComboBox1;
    QLabel *Label1;
    QGroupBox *GroupBox1;
    ui::DataGrid *DBGridEh1;
    // Tests set this to false to make the screen's own save fail after the base allowed it.
    bool saveSucceeds = true;
    int saves = 0;
};

namespace {

// Sends only the key press, with no release, straight to the widget; the widget does not need
// focus for it to arrive.
void sendKey(QWidget *to,
             int key,
             const QString &text = QString(),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
}


class BaseFormsTest : public test::ModuleTest
{
protected:
    // The buttons of the rights table that are not hidden, by caption.
    static QStringList shownButtons(TfrmBase &form)
    {
        QStringList out;
        // The buttons are listed in their on-screen order, so the expected captions in each case
        // follow that order.
        for (QToolButton *b : {form.ToolButton1,
                               form.ToolButton7,
                               form.ToolButton3,
                               form.ToolButton2,
                               form.ToolButton4,
                               form.ToolButton6,
                               form.ToolButton5,
                               form.ToolButton8,
                               form.ToolButton9})
            if (!b->isHidden())
                out << b->text();
        return out;
    }
};

} // namespace

TEST_F(BaseFormsTest, RightsDecideVisibilityAndClicks)
{
    // Each rights string is paired with the captions that must show and with the right numbers
    // hasRight must grant. In the cases, 保存 and 结案 show even for an empty string, a string of 7
    // digits still grants right 6, and a digit of 2 still counts as granted.
    struct Case
    {
        QString rights;
        QStringList shown;
        QList<int> granted; // rights 1..8 that a click accepts
    } cases[] = {
        {"11111111",
         {"新建", "查询", "作废", "保存", "审核", "结案", "导出", "打印", "设计"},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"10000000", {"新建", "保存", "结案"}, {1}},
        {"", {"保存", "结案"}, {}},
        {"0000010", {"保存", "结案", "导出"}, {6}},
        {"20000001", {"保存", "结案", "设计"}, {1, 8}},
    };
    // A new form for each case, so rights from one case never carry into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rights.toStdString());
        TfrmRecord form;
        form.setRights(c.rights);
        form.show();
        EXPECT_EQ(shownButtons(form), c.shown);
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(form.hasRight(n), c.granted.contains(n)) << n;
        // The form is marked modified before the save click, so the check further down proves a
        // refused save leaves the changes pending; when right 4 is granted the save is not tried.
        form.setModified();
        if (form.hasRight(4))
            continue;
        // The answer is queued before the click because the refusal message is shown synchronously
        // inside the click.
        dialogs->answer(IDOK);
        form.ToolButton2->click();
        EXPECT_EQ(form.saves, 0);
        ASSERT_EQ(dialogs->messages(), QStringList({"无权限！"}));
        EXPECT_TRUE(form.isModified());
        dialogs->clear();
    }
}

// With no access column in tr_login every right is granted. Once the column exists, the rights
// come from the row whose pid matches ctx().PersonId, and an empty string when there is no such
// row.
TEST_F(BaseFormsTest, RightsComeFromTheLoginRowWhenTheColumnExists)
{
    connectModule();
    ctx().PersonId = 7;
    db::Query q(main());
    {
        TfrmRecord open;
        EXPECT_EQ(open.rights(), "11111111");
    }
    // The access column is added only after the first form, so that form sees the table without
    // it.
    ASSERT_EQ(Idb::instance().Exec(q, "alter table tr_login add access varchar(8)"), 0);
    {
        TfrmRecord noRow;
        EXPECT_EQ(noRow.rights(), "");
    }
    // The row for pid 8 is there so that the result proves the row is picked by PersonId 7 and not
    // by being first or last.
    ASSERT_EQ(Idb::instance().Exec(q,
                                   "insert into tr_login (pid, work_no, access) values "
                                   "(7, '001', '10100000'), (8, '002', '11111111')"),
              0);
    TfrmRecord form;
    EXPECT_EQ(form.rights(), "10100000");
}

// Only changes the operator makes (keys, paste, clicks, a combo pick) mark the form modified;
// values the screen sets in code do not. A modified form asks before closing and stays open on
// IDCANCEL.
TEST_F(BaseFormsTest, OperatorChangesEnableSaveAndCloseAsks)
{
    struct Case
    {
        const char *what;
        std::function<void(TfrmRecord &)> act;
        bool modified;
    } cases[] = {
        {"typing", [](TfrmRecord &f) { sendKey(f.Edit1, Qt::Key_A, "a"); }, true},
        {"paste",
         [](TfrmRecord &f) {
             QApplication::clipboard()->setText("粘贴");
             f.Edit1->paste();
         },
         true},
        {"Delete",
         [](TfrmRecord &f) {
             f.Edit1->setText("abc");
             f.Edit1->setCursorPosition(0);
             sendKey(f.Edit1, Qt::Key_Delete);
         },
         true},
        {"check box click", [](TfrmRecord &f) { f.CheckBox1->click(); }, true},
        {"combo pick", [](TfrmRecord &f) { emit f.ComboBox1->activated(1); }, true},
        {"values loaded by the screen",
         [](TfrmRecord &f) {
             f.Edit1->setText("x");
             f.CheckBox1->setChecked(true);
             f.ComboBox1->setCurrentIndex(1);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made on the heap because close frees the form through deleteLater; a form on the stack
        // would be freed twice.
        auto *form = new TfrmRecord;
        const QPointer<TfrmRecord> alive(form);
        form->show();
        // The save button starts disabled and is enabled only by a modification.
        ASSERT_FALSE(form->ToolButton2->isEnabled());
        c.act(*form);
        EXPECT_EQ(form->isModified(), c.modified);
        // After the refused close, IDOK is queued so that the close below goes through and the
        // form can be freed.
        if (c.modified) {
            dialogs->answer(IDCANCEL);
            EXPECT_FALSE(form->close());
            EXPECT_EQ(dialogs->messages(), QStringList({"数据已经修改，现在是否退出？"}));
            dialogs->answer(IDOK);
        }
        EXPECT_TRUE(form->close());
        // Deferred deletes run only through the event loop, so they are flushed here before the
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()); // freed when closed
        dialogs->clear();
    }
}

TEST_F(BaseFormsTest, SaveButtonStaysOnWhenTheSaveFails)
{
    TfrmRecord form;
    form.show();
    form.setModified();
    // The first click fails: saves becomes 1 and the form stays modified, so the operator can save
    // again. The second click succeeds and clears the flag.
    form.saveSucceeds = false;
    form.ToolButton2->click();
    EXPECT_EQ(form.saves, 1);
    EXPECT_TRUE(form.isModified());
    form.saveSucceeds = true;
    form.ToolButton2->click();
    EXPECT_FALSE(form.isModified());

    // "新建" asks before dropping changes; the record key goes with them.
    form.recordKey = "42";
    form.setModified();
    dialogs->answer(IDCANCEL);
    // IDCANCEL keeps both the changes and recordKey; IDOK clears the key and the modified flag.
    // Both clicks ask the same question, which the messages check at the end confirms.
    form.ToolButton1->click();
    EXPECT_EQ(form.recordKey, "42");
    dialogs->answer(IDOK);
    form.ToolButton1->click();
    EXPECT_EQ(form.recordKey, "");
    EXPECT_FALSE(form.isModified());
    EXPECT_EQ(dialogs->messages(),
              QStringList({"数据已经修改，现在是否放弃？", "数据已经修改，现在是否放弃？"}));
}

namespace {

// Stands in for the main window: it records the container of every HostCloseEvent it receives, in
// the order they arrive.
class HostWindow : public QMainWindow
{
public:
    HostWindow()
    {
        setObjectName("TfrmMain");
        container = new QWidget(this);
        setCentralWidget(container);
        // Filtering its own events lets the window see HostCloseEvent without overriding event().
        installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == HostCloseEvent::TypeId)
            closed << static_cast<HostCloseEvent *>(e)->container.data();
        // Every event still goes on to the normal handling; recording one does not consume it.
        return QMainWindow::eventFilter(o, e);
    }
    QWidget *container;
    QList<QWidget *> closed;
};

} // namespace

TEST_F(BaseFormsTest, ExitOfAnEmbeddedScreenTellsTheHost)
{
    HostWindow host;
    host.show();

    // Embedded as exp_htsys embeds it: inside the container, which it names.
    auto *form = new TfrmRecord(host.container);
    // The hostContainer property names the container the host should close; the check further down
    // expects exactly this container in host.closed.
    form->setProperty("hostContainer", QVariant::fromValue<QObject *>(host.container));
    const QPointer<TfrmRecord> alive(form);
    form->show();

    // With the caption 取消, a click only turns the button back into 退出, so it must be clicked again
    // to really exit.
    form->ToolButton11->setText("取消");
    form->ToolButton11->click(); // only turns back into "退出"
    EXPECT_EQ(form->ToolButton11->text(), "退出");
    form->setModified();
    dialogs->answer(IDCANCEL); // the operator keeps the screen to save first
    form->ToolButton11->click();
    // The host is told by a posted event, so the queue is processed before host.closed is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.closed.isEmpty());
    EXPECT_TRUE(form->isVisible());

    // After IDOK the form reports to the host and is freed; the events are processed and the
    // deferred delete flushed before both checks.
    dialogs->answer(IDOK);
    form->ToolButton11->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.closed, QList<QWidget *>({host.container}));
    EXPECT_TRUE(alive.isNull());

    // A screen with its own window closes without a word to the host.
    auto *window = new TfrmRecord;
    // This form has no hostContainer and no parent, so its exit only closes it and host.closed
    // stays at the one entry from above.
    window->show();
    window->ToolButton11->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.closed.size(), 1);
}

// RecordingOs records the files the form asks the OS to open, instead of opening them.
TEST_F(BaseFormsTest, HelpKeyIsCollectedAndMissingHelpSaid)
{
    test::RecordingOs os;
    TfrmRecord form;
    form.setObjectName("frmRecord");
    EXPECT_EQ(LookupHelpTopic("frmRecord"), ""); // no help file: nothing written
    // The help file exists but has no key for frmRecord, so ShowHelp reports missing help and adds
    // the form's key to the Apothecia section, where it can be filled in later.
    home->write("Help/help.ini", "[Apothecia]\nfrmOther=other.chm::/a.htm\n");

    dialogs->answer(IDOK);
    form.ShowHelp();
    EXPECT_EQ(dialogs->messages(), QStringList({"未找到对应的帮助文件，重装安装可能解决此问题!"}));
    EXPECT_TRUE(IniFile(home->file("Help/help.ini")).hasKey("Apothecia", "frmRecord"));
    EXPECT_TRUE(os.opened.isEmpty());

    // Once the key has a value, the part before "::" is opened from the Help folder, and no new
    // message is shown.
    home->write("Help/help.ini", "[Apothecia]\nfrmRecord=record.chm::/page.htm\n");
    form.ToolButton10->click();
    ASSERT_EQ(os.opened.size(), 1);
    EXPECT_TRUE(os.opened[0].endsWith("Help/record.chm"));
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST_F(BaseFormsTest, CaptionsTranslatedFromTheLanguageFile)
{
    // Entries are keyed as form$widget; for a grid, DBGridEh1$1 names column 1 (the second
    // column), so column 0 keeps 编码. CheckBox1 has no entry and keeps its caption.
    home->write("English.ini",
                "[frmRecord]\n"
                "frmRecord$Label1=Name\n"
                "frmRecord$ToolButton1=New\n"
                "frmRecord$GroupBox1=Filter\n"
                "frmRecord$DBGridEh1$1=Title\n");
    struct Case
    {
        const char *language;
        QStringList captions;
    } cases[] = {
        {"English", {"Name", "New", "Filter", "编码", "Title", "在用"}},
        {"CHINESE", {"名称", "新建", "条件", "编码", "名称", "在用"}},
        {"", {"名称", "新建", "条件", "编码", "名称", "在用"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        // With language English the English.ini entries apply; with CHINESE or an empty language
        // every caption stays as the constructor set it.
        home->write("config.ini", QByteArray("[language]\nlanguage=") + c.language + "\n");
        TfrmRecord form;
        form.setObjectName("frmRecord");
        form.show();
        EXPECT_EQ(QStringList({form.Label1->text(),
                               form.ToolButton1->text(),
                               form.GroupBox1->title(),
                               form.DBGridEh1->column(0).title,
                               form.DBGridEh1->column(1).title,
                               form.CheckBox1->text()}),
                  c.captions);
    }
}

// FormCreate gives each grid the standard setup: local sorting when ctx().GridLocalSort is set,
// record numbers, alternating rows in (255,255,128), and 140 for the first column's width. The
// object name frmRecord is expected here even though the constructor never sets it.
TEST_F(BaseFormsTest, GridsGetTheStandardLook)
{
    ctx().GridLocalSort = true;
    TfrmRecord form;
    EXPECT_EQ(form.DBGridEh1->column(0).width, 140);
    EXPECT_TRUE(form.DBGridEh1->localSort());
    EXPECT_TRUE(form.DBGridEh1->showRecordNumbers());
    EXPECT_TRUE(form.DBGridEh1->alternatingRowColors());
    EXPECT_EQ(form.DBGridEh1->palette().color(QPalette::AlternateBase), QColor(255, 255, 128));
    EXPECT_EQ(form.objectName(), "frmRecord");
}

#include "BaseForms_test.moc"
