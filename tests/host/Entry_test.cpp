// The host call: screen lookup, embedding, the host records and the close notification.
#include "htsys/host.h"
#include "htsys/host_event.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <cstring>
#include <stdexcept>

using namespace htsys;

namespace {

// A screen that builds without error. Its object name "probe" lets the tests find it among a
// container's children and the top-level widgets.
class TfrmProbe : public QWidget
{
public:
    explicit TfrmProbe(QWidget *parent) : QWidget(parent) { setObjectName("probe"); }
};

// A screen whose constructor throws. The entry must show the exception's text and open nothing.
class TfrmBroken : public QWidget
{
public:
    explicit TfrmBroken(QWidget *parent) : QWidget(parent) { throw std::runtime_error("界面创建失败"); }
};

// The host main window: counts close notifications.
class HostMain : public QMainWindow
{
public:
    // The object name decides whether the entry takes this window for the host's main window. The
    // default is "TfrmMain".
    explicit HostMain(const char *name = "TfrmMain")
    {
        setObjectName(name);
        setCentralWidget(area = new QMdiArea(this));
    }
    QMdiArea *area;
    // Holds the containers named by each close notification, as QPointers, so a destroyed
    // container reads as null.
    QList<QPointer<QWidget>> closed;

protected:
    bool event(QEvent *e) override
    {
        // The close event is recorded and returns true, so QMainWindow never handles it.
        if (e->type() == HostCloseEvent::TypeId) {
            closed << static_cast<HostCloseEvent *>(e)->container;
            return true;
        }
        return QMainWindow::event(e);
    }
};

// A host main window known by its class name only.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Its object name stays empty, so the entry can recognise it only through its class; Q_OBJECT
    // gives it a meta-object of its own.
    TFrmMain() { setCentralWidget(area = new QMdiArea(this)); }
    QMdiArea *area;
};

} // namespace

// Both forms join the registered screens the entry opens by name, and the host set listed below
// includes them.
HTSYS_REGISTER_HOST_FORM(TfrmProbe)
HTSYS_REGISTER_HOST_FORM(TfrmBroken)

class EntryTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_TRUE(database->run("insert into tw_group values (1,'康宁');"
                                  "insert into tr_person (pid,work_no,pname,uid,orgid) values (3,'007','李四',1,1);"
                                  "insert into tr_unit (uid,orgid,note,isyb,uname,yburl) values (1,1,'H1',1,'康宁','http://p/');"
                                  "insert into tp_flowpara (id,value,orgid) values (225,1,5),(226,0,5);"));
        // Every call passes the test database's connection string as the host's main connection.
        mainConn = database->connectionString().toUtf8();
        // The operator record matches the seeded person: pid 3, work number 007. Its orgid of 5 is
        // the orgid of the seeded tp_flowpara rows.
        ui.pid = 3;
        ui.work_no = "007";
        ui.user_name = "李四";
        ui.uid = 1;
        ui.orgid = 5;
        ui.unit_kind = 2;
        ui.unit_code = "H1";
    }
    // Calls the host entry with the fixture's connection and operator record. A null container
    // opens the screen in the host's MDI area. The second string is the second connection, and the
    // tag goes to an embedded form.
    void call(const char *name, QWidget *container = nullptr, const char *second = nullptr, int tag = 0)
    {
        TConnectStr ci{};
        exp_htsys(nullptr, nullptr, "标题", name, ci, mainConn.constData(), second, ui, tag, "call",
                  container, 0);
    }
    QByteArray mainConn;
    TUserInfo ui{};
};

// The name is given without the class's leading T and in any case. Each call opens a new
// sub-window, so three calls leave three.
TEST_F(EntryTest, FindsTheScreenWhateverTheCaseAndFillsTheContext)
{
    HostMain host;
    for (const char *name : {"frmProbe", "FRMPROBE", "frmprobe"}) {
        SCOPED_TRACE(name);
        call(name);
    }
    EXPECT_EQ(host.area->subWindowList().size(), 3);
    EXPECT_EQ(host.area->subWindowList()[0]->windowTitle(), "标题");
    EXPECT_EQ(ctx().WorkNo, "007");
    EXPECT_EQ(ctx().PersonId, 3);
    EXPECT_EQ(ctx().ProcCallPrefix, "call");
    EXPECT_EQ(ctx().DbKind, 2);
    EXPECT_TRUE(ctx().GridLocalSort);
    EXPECT_FALSE(ctx().GridTitleButtons);
    EXPECT_EQ(ctx().InstitutionCode, "H1");
    EXPECT_EQ(ctx().OperatorName, "李四");
}

TEST_F(EntryTest, TheHostMainWindowIsFoundWhateverTheCaseOfItsName)
{
    // TfrmMain, TFrmMain and TMain are accepted in any case. Each host is destroyed at the end of
    // its turn, so only one host exists during each call.
    for (const char *name : {"TfrmMain", "TFrmMain", "TFRMMAIN", "TMain", "tmain"}) {
        SCOPED_TRACE(name);
        HostMain host(name);
        call("frmProbe");
        EXPECT_EQ(host.area->subWindowList().size(), 1);
    }
    {
        TFrmMain byClass;
        call("frmProbe");
        EXPECT_EQ(byClass.area->subWindowList().size(), 1);
    }
    // A window of another name is not the host's main window: the screen opens on its own.
    HostMain other("TfrmOther");
    call("frmProbe");
    EXPECT_TRUE(other.area->subWindowList().isEmpty());
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "probe")
            delete w;
}

TEST_F(EntryTest, AScreenAndItsSubWindowCloseTogether)
{
    HostMain host;
    // The screen closes itself (its exit button), or the operator closes the frame.
    for (const bool byScreen : {true, false}) {
        SCOPED_TRACE(byScreen ? "by the screen" : "by the sub-window");
        call("frmProbe");
        ASSERT_EQ(host.area->subWindowList().size(), 1);
        QPointer<QMdiSubWindow> sub = host.area->subWindowList()[0];
        QPointer<QWidget> form = sub->widget();
        ASSERT_TRUE(form);
        EXPECT_TRUE(byScreen ? form->close() : sub->close());
        // Posted deletions and events are flushed twice, so a deletion posted during the first
        // round is also carried out before the QPointers are checked.
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(form);
        EXPECT_FALSE(sub);
        EXPECT_TRUE(host.area->subWindowList().isEmpty());
    }
}

TEST_F(EntryTest, AnUnknownNameOpensNothingAndSaysNothing)
{
    HostMain host;
    call("frmNothingHere");
    // A null name is handled like an unknown one: no window and no box.
    call(nullptr);
    EXPECT_TRUE(host.area->subWindowList().isEmpty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// The host opens its own set of screens by name; every other registered screen (embedded by
// the console, made by its caller) is still found by the module but opens nothing through the
// entry, as an unknown name does.
TEST_F(EntryTest, OnlyTheHostsScreensOpenByName)
{
    // The host's set of screens, with this file's two forms. After a case-insensitive sort it must
    // equal the comma-separated list from htsys_registered_screens.
    const QStringList hostSet
        = {"TfrmAllYBGL",   "TfrmYBPP2",   "TfrmXX",        "tfrmypppjb",    "TfrmSecondCode",
           "TfrmJBMC",      "TFrmYbPrice", "Tfrm_xstj",     "TFrm_YBXSMX",   "Tfrm_cbry",
           "Tfrm_ybfyjsSZ", "TFrm_YBHZ",   "Tfrm_szthd",    "Tfrm_jsdmx_SZ", "TFrm_YBFX",
           "TFrmTBTYBA",    "TFrmZFSC",    "Tfrm_DZBLDZSC", "tfrm_jgbg",     "tfrm_face_loginout",
           "Tfrm_LLXX",     "Tfrm_sjsccx", "TfrmProbe",     "TfrmBroken"};
    QStringList offered = QString::fromUtf8(htsys_registered_screens()).split(',');
    offered.sort(Qt::CaseInsensitive);
    QStringList expected = hostSet;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(offered, expected);

    HostMain host;
    QWidget container;
    int others = 0;
    for (const QString &className : registeredFormClasses()) {
        if (hostSet.contains(className))
            continue;
        SCOPED_TRACE(className.toStdString());
        ++others;
        EXPECT_TRUE(findFormClass(className)); // the console and the callers find it
        const auto windowsBefore = QApplication::topLevelWidgets();
        // The entry names a screen without the class's first letter, as frmProbe for TfrmProbe.
        const QByteArray name = className.mid(1).toUtf8();
        call(name.constData());
        call(name.constData(), &container);
        EXPECT_TRUE(host.area->subWindowList().isEmpty());
        EXPECT_TRUE(container.findChildren<QWidget *>().isEmpty());
        // Any new top-level widget would mean the screen was made as a window of its own.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_TRUE(windowsBefore.contains(w)) << plainClassName(w).toStdString();
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
    }
    // The local store's console, the patient editors, the clinical dialogs, the embedded
    // screens of the console: all of them registered.
    EXPECT_GE(others, 30);
}

TEST_F(EntryTest, AFailingScreenIsReportedAndNothingEscapesToTheHost)
{
    HostMain host;
    // Answers the error box so the call returns. The message must be exactly the exception's text.
    dialogs->answer(1);
    call("frmBroken");
    EXPECT_TRUE(host.area->subWindowList().isEmpty());
    ASSERT_EQ(dialogs->messages(), QStringList{"界面创建失败"});
}

// The first call decides the second connection. Without one on that call, a later string makes
// none. After a reset, the first string given is kept, and another string on a later call is
// ignored.
TEST_F(EntryTest, TheFirstSecondConnectionIsKept)
{
    HostMain host;
    call("frmProbe"); // no second connection on the first call
    call("frmProbe", nullptr, mainConn.constData());
    EXPECT_EQ(ctx().QueryConnection, nullptr);

    // Clears the context, so the next call counts as the first.
    resetModuleContext();
    call("frmProbe", nullptr, mainConn.constData());
    db::Connection *first = ctx().QueryConnection;
    ASSERT_NE(first, nullptr);
    const QByteArray other = "Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;";
    call("frmProbe", nullptr, other.constData());
    EXPECT_EQ(ctx().QueryConnection, first);
    EXPECT_EQ(ctx().QueryConnection->connectionString(), database->connectionString());
}

TEST_F(EntryTest, EmbeddedScreenFillsTheContainerAndSwapsTags)
{
    HostMain host;
    QWidget container;
    container.resize(640, 480);
    call("frmProbe", &container, nullptr, 42);
    auto *form = container.findChild<QWidget *>("probe");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), &container);
    EXPECT_EQ(form->property("tag").toInt(), 42);
    // The container's tag holds the embedded form's address as an integer.
    EXPECT_EQ(container.property("tag").toULongLong(), reinterpret_cast<quintptr>(form));
    EXPECT_TRUE(host.area->subWindowList().isEmpty());

    // The notification reaches the host window as a posted event, so it is only recorded after
    // processEvents.
    notifyHostScreenClosed(&container);
    QCoreApplication::processEvents();
    ASSERT_EQ(host.closed.size(), 1);
    EXPECT_EQ(host.closed[0].data(), &container);
}

TEST_F(EntryTest, AnUnconfiguredOperatorRetriesOnEveryCallWithOneSharedQuery)
{
    HostMain host;
    // With no tr_person row for work number 999 the institution stays empty. Once the row exists,
    // the next call fills it and the operator name from the database, reusing the same shared
    // query.
    ui.work_no = "999"; // no tr_person row, so no unit
    call("frmProbe");
    db::Query *shared = ctx().SharedQuery;
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(ctx().InstitutionCode.isEmpty());
    ASSERT_TRUE(database->run("insert into tr_person (pid,work_no,pname,uid,orgid) values (9,'999','王五',1,1)"));
    call("frmProbe");
    EXPECT_EQ(ctx().SharedQuery, shared);
    EXPECT_EQ(ctx().InstitutionCode, "H1");
    EXPECT_EQ(ctx().OperatorName, "王五");
}

// The host writes each Boolean as one byte and leaves the three alignment bytes behind it
// as they were in its memory: only the first byte counts.
TEST_F(EntryTest, BooleansOfTheOperatorRecordAreOneByteWhateverTheAlignmentBytesHold)
{
    HostMain host;
    const TUserInfo filled = ui;
    for (const unsigned char value : {0, 1}) {
        SCOPED_TRACE(int(value));
        // Filling with 0xAA sets every alignment byte and unset field. Every text field is then
        // set again.
        std::memset(&ui, 0xAA, sizeof ui);
        ui.pid = filled.pid;
        ui.work_no = filled.work_no;
        ui.user_name = filled.user_name;
        ui.uid = filled.uid;
        ui.dept_name = "内科";
        ui.orgid = filled.orgid;
        ui.unit_kind = filled.unit_kind;
        ui.run_mode = 3;
        ui.unit_code = filled.unit_code;
        ui.unit_name = ui.face_hospital_id = ui.area_code = ui.province_area_code
            = ui.cross_region_area_code = "";
        auto *bytes = reinterpret_cast<unsigned char *>(&ui);
        // Only the first byte of each Boolean is 0 or 1, while the three after it keep 0xAA. The
        // fields checked after the Booleans must still read right, which shows the record's
        // offsets match the host's.
        bytes[offsetof(TUserInfo, edit_enabled)] = value;
        bytes[offsetof(TUserInfo, centralised)] = value;
        call("frmProbe");
        EXPECT_EQ(ctx().UserInfo.edit_enabled, value == 1);
        EXPECT_EQ(ctx().UserInfo.centralised, value == 1);
        EXPECT_EQ(ctx().UserInfo.orgid, 5);
        EXPECT_EQ(ctx().UserInfo.unit_kind, 2);
        EXPECT_EQ(ctx().UserInfo.run_mode, 3);
        EXPECT_EQ(ctx().UserInfo.dept_name, "内科");
    }
}

// Provider names match regardless of case but otherwise exactly: "SQL Server 2008", "MySQL " with
// a trailing space and the empty name all give 0.
TEST(DbKind, FromTheProviderName)
{
    struct Case
    {
        const char *provider;
        int kind;
    } cases[] = {{"MySQL", 2},      {"mysql", 2},       {"SQL Server", 3},  {"sql server", 3},
                 {"SQL Server 2008", 0}, {"Access", 1}, {"Oracle", 4},      {"InterBase", 7},
                 {"DB2", 8},        {"ASE", 9},         {"PostgreSQL", 10}, {"postgresql", 10},
                 {"SQLite", 11},    {"", 0},            {"MySQL ", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(GetDBKind(c.provider), c.kind) << c.provider;
}

TEST_F(EntryTest, ADatabaseThatCannotBeReachedIsReportedOnce)
{
    HostMain host;
    // Port 1 on the local machine is expected to refuse the connection.
    mainConn = "Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=p";
    dialogs->acceptMessages();
    call("frmProbe");
    // A failed connection shows exactly one error box, whose text mentions connect.
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains("connect", Qt::CaseInsensitive))
        << dialogs->dialogs()[0].text.toStdString();
}

#include "Entry_test.moc"
