/*
 * Builds the maintainer's SQL console: a table list of the local store on the left, and an editor
 * above a tabbed result grid and message log on the right, under six buttons. "查询一" runs the
 * editor's statement on a store session opened on first use, and "查询二" runs it on a console
 * session made from the main connection's string. For both, readsRows picks between filling the
 * result grid and logging an affected-row count. Each session is a unique_ptr member the screen
 * owns. HolderClosing ends both, rolling back and reporting an open host transaction, and the
 * destructor repeats this silently for anything still open.
 */
#include "maintenance/SqliteConsole.h"

#include "Connection.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "Query.h"
#include "SqliteStore.h"
#include "TextFiles.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace htsys {

int sqliteConsoleColumnWidth(int metaTypeId, int longestText)
{
    // Widths by type: a string column whose longest value has 200 characters gets 150, and one of
    // exactly 150 gets 80, since the test is strict. 64-bit integers and every other unlisted type
    // fall to the default 60.
    switch (metaTypeId) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return longestText > 150 ? 150 : 80;
    case QMetaType::Int:
    case QMetaType::UInt:
        return 30;
    case QMetaType::Double:
    case QMetaType::Float:
        return 60;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return 80;
    default:
        return 60;
    }
}

Tfrm_SQLite::Tfrm_SQLite(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_SQLite"));
    setWindowTitle(QStringLiteral("frm_SQLite"));
    resize(900, 600);
    // Three queries parented to the screen: MemTableEh1 holds a copy of the table list, and
    // StoreQuery and UniQuery1 are given their connections only when the two run buttons run.
    MemTableEh1 = new db::Query(nullptr, this);
    StoreQuery = new db::Query(nullptr, this);
    UniQuery1 = new db::Query(nullptr, this);

    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查看表"));
    BitBtn4 = ui::makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("打开文件"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("查询一"));
    BitBtn5 = ui::makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("查询二"));
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("清空"));
    BitBtn6 = ui::makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("导出数据"));
    auto *top = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn4, BitBtn2, BitBtn5, BitBtn3, BitBtn6})
        top->addWidget(b);
    top->addStretch(1);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh2 = new ui::DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), false);
    Memo2 = ui::makeMemo(this, QStringLiteral("Memo2"), true);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(DBGridEh2, QStringLiteral("数据"));
    PageControl1->addTab(Memo2, QStringLiteral("消息"));

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(Memo1);
    right->addWidget(PageControl1);
    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(DBGridEh1);
    body->addWidget(right);
    // The right-hand splitter, with the editor and tabs, gets three times the stretch of the table
    // list.
    body->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(body, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &Tfrm_SQLite::BitBtn6Click);
    // Called last, because it binds DBGridEh1 to MemTableEh1 and sets up both grids, which must
    // exist by then.
    FormCreate();
}

Tfrm_SQLite::~Tfrm_SQLite()
{
    // Passes false so destruction never raises a message box; after HolderClosing the session is
    // already gone and this returns at once.
    endHostSession(false);
    // Members are destroyed after this body, but StoreQuery is a child QObject that lives until
    // the base destructor deletes children, so it is detached here before storeSession's
    // connection is destroyed.
    StoreQuery->setConnection(nullptr);
}

void Tfrm_SQLite::FormCreate()
{
    Tf_base::FormCreate();
    DBGridEh1->setQuery(MemTableEh1);
    for (ui::DataGrid *grid : {DBGridEh1, DBGridEh2}) {
        SetupGrid(grid, false, true, true);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
}

void Tfrm_SQLite::FormClose()
{
    Tf_base::FormClose();
    HolderClosing();
}

void Tfrm_SQLite::HolderClosing()
{
    // Passes true, so an open transaction of "查询二" is rolled back and the operator hears of it.
    endHostSession(true);
    // The rows read stay with the query for the grid.
    StoreQuery->setConnection(nullptr);
    // Closes the store session; the next "查询一" opens a new one through storeSessionFor.
    storeSession.reset();
}

QString Tfrm_SQLite::statementText() const
{
    QString selected = Memo1->textCursor().selectedText();
    // QTextCursor::selectedText marks line breaks with U+2029, and turning them back into newlines
    // keeps multi-line statements intact. Without this, a selected "select 1 -- x" followed on the
    // next line by "from t" would reach the database as one line, with "from t" inside the
    // comment.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return selected.trimmed().isEmpty() ? Memo1->toPlainText() : selected;
}

bool Tfrm_SQLite::readsRows() const
{
    // Case is folded by upper-casing the whole text, so a "select" inside a comment or string
    // literal also counts.
    return Memo1->toPlainText().trimmed().toUpper().contains(QLatin1String("SELECT"));
}

void Tfrm_SQLite::showResult(db::Query *query)
{
    DBGridEh2->setQuery(query);
    QVector<ui::GridColumn> columns;
    // The widest rendered value across all rows sets each column's width: a text column whose
    // values are 3, 40 and 180 characters long gets 150. Every cell is read, so the cost grows
    // with rows times columns.
    for (int c = 0; c < query->fieldCount(); ++c) {
        int longest = 0;
        for (int r = 0; r < query->recordCount(); ++r)
            longest = qMax(longest, int(query->valueAt(r, c).toString().size()));
        columns << ui::gridColumn(query->fieldNames().at(c), query->fieldNames().at(c),
                                  sqliteConsoleColumnWidth(query->fieldTypeId(c), longest));
    }
    DBGridEh2->setColumns(columns);
    // Switches to the data tab so the new result is in view.
    PageControl1->setCurrentIndex(0);
}

void Tfrm_SQLite::showAffected(const db::Query &query)
{
    Memo2->appendPlainText(QStringLiteral("受影响行数：%1").arg(query.rowsAffected()));
    // Appends rather than replaces, so the counts of earlier statements stay above it in the
    // message tab.
    PageControl1->setCurrentIndex(1);
}

void Tfrm_SQLite::BitBtn1Click()
{
    // Reads through the module's SQLite connection; a non-zero result from OpenSqliteTables leaves
    // the list with its previous rows.
    db::Query tables(ctx().SqliteConnection);
    if (OpenSqliteTables(tables) != 0)
        return;
    // Copies names, rows and type ids into MemTableEh1, so the list stays shown after the local
    // query goes out of scope at the end of this method.
    MemTableEh1->setRows(tables.fieldNames(), tables.allRows(), tables.fieldTypeIds());
    QVector<ui::GridColumn> columns;
    for (const QString &name : tables.fieldNames())
        columns << ui::gridColumn(name, name, name == QLatin1String("sql") ? 300 : 90);
    DBGridEh1->setColumns(columns);
}

void Tfrm_SQLite::BitBtn2Click()
{
    const QString sql = statementText();
    if (sql.trimmed().isEmpty())
        return;
    db::Connection *session = storeSessionFor();
    if (!session)
        return;
    StoreQuery->setConnection(session);
    // Failures, refusals included, are shown with the statement.
    if (ExecSqlite(*StoreQuery, sql) != 0)
        return;
    // Reads fill the result grid; anything else adds an affected-row line to the message tab.
    if (readsRows())
        showResult(StoreQuery);
    else
        showAffected(*StoreQuery);
}

db::Connection *Tfrm_SQLite::storeSessionFor()
{
    // A failed open leaves storeSession null, so the next click tries again.
    if (!storeSession)
        storeSession = OpenSqliteSession();
    return storeSession.get();
}

void Tfrm_SQLite::BitBtn5Click()
{
    const QString sql = statementText();
    if (sql.trimmed().isEmpty())
        return;
    // Without a main connection there is no string to build a host session from, so nothing runs.
    const db::Connection *main = ctx().MainConnection;
    if (!main)
        return;
    // Idb keeps a query on a session that is not one of the host's two, for reads too. A
    // session the server ended is said by Idb, under whatever statement it ended.
    UniQuery1->setConnection(hostSessionFor(*main));
    const bool rows = readsRows();
    // Reads go through Idb's Open and everything else through Exec; any non-zero result hands over
    // to afterHostFailure.
    const int result
        = rows ? Idb::instance().Open(*UniQuery1, sql) : Idb::instance().Exec(*UniQuery1, sql);
    if (result != 0) {
        afterHostFailure();
        return;
    }
    if (rows)
        showResult(UniQuery1);
    else
        showAffected(*UniQuery1);
}

void Tfrm_SQLite::afterHostFailure()
{
    if (UniQuery1->lastError().refused)
        ShowApiMessageBox(UniQuery1->lastError().text, QStringLiteral("提示"),
                          MB_OK | MB_ICONWARNING);
    // What the ended session held is gone, as the operator was told: the next statement opens
    // a new session.
    if (hostSession && hostSession->sessionEnded()) {
        // Detached first so the query no longer refers to the connection that reset() destroys.
        UniQuery1->setConnection(nullptr);
        hostSession.reset();
    }
}

db::Connection *Tfrm_SQLite::hostSessionFor(const db::Connection &main)
{
    // Compares connection strings: if the main connection now points elsewhere, the old session is
    // ended, with its open transaction rolled back and reported, before a new one is made.
    if (hostSession && hostSession->connectionString() != main.connectionString())
        endHostSession(true); // the module now works on another database
    if (!hostSession)
        hostSession
            = std::make_unique<db::Connection>(main.connectionString(), db::SessionKind::Console);
    return hostSession.get();
}

void Tfrm_SQLite::endHostSession(bool tell)
{
    if (!hostSession)
        return;
    // The rows read stay with the query for the grid.
    UniQuery1->setConnection(nullptr);
    // Moved into a local first, so hostSession is already empty while the rollback and the message
    // box run, and the connection is destroyed only when this method returns, after close().
    const std::unique_ptr<db::Connection> session = std::move(hostSession);
    // As the server's last answer said; a session it dropped since cannot roll back.
    const bool open = session->serverInTransaction();
    bool rolledBack = false;
    if (open) {
        // Ending the session would undo it as well; rolled back here, it is undone before
        // the operator is told.
        db::Query rollback(session.get());
        rollback.setSql(QStringLiteral("rollback"));
        // rolledBack records whether the explicit rollback succeeded, and it picks which of the
        // two messages is shown.
        rolledBack = rollback.exec();
    }
    session->close();
    // Nothing is said when no transaction was open, or when tell is false as in the destructor.
    if (open && tell)
        ShowApiMessageBox(rolledBack ? QStringLiteral("“查询二”中未提交的事务已回滚。")
                                     : QStringLiteral("“查询二”中未提交的事务未能回滚，已随会话"
                                                      "结束，由数据库撤销。"),
                          QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
}

void Tfrm_SQLite::BitBtn3Click()
{
    Memo1->clear();
}

void Tfrm_SQLite::BitBtn4Click()
{
    // The filter is given as description|pattern pairs: .sql files first, then all files.
    const QString path = ChooseOpenFile(QString(), QStringLiteral("*.sql|*.sql|所有文件|*.*"));
    if (path.isEmpty())
        return;
    QStringList lines;
    QString error;
    // On a read failure the editor keeps its text, and the reason is shown with the path.
    if (!readTextLines(path, &lines, &error)) {
        ShowApiMessageBox(QStringLiteral("无法读取文件 %1：%2").arg(path, error),
                          QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return;
    }
    // The lines are rejoined with newline characters and replace whatever the editor held.
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void Tfrm_SQLite::BitBtn6Click()
{
    GridExportVariant variant;
    // Only the result grid of the two run buttons is exported, not the table list.
    variant.fixedGrid = DBGridEh2;
    variant.settingsFile = QStringLiteral("grid.ini");
    variant.unitNameTitle = false;
    exportGrids(this, variant);
}

HTSYS_REGISTER_FORM(Tfrm_SQLite)

} // namespace htsys
