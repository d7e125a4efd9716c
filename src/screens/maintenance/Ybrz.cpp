/*
 * Shows the local request log for a chosen range of days in a grid, with the clicked row's request
 * and reply shown whole in two memos below it. "查询" reads the range through RequestLogStore into
 * UniQuery1 on the module's SQLite connection. "清空所有日志" clears the log and rereads it, and "导出日志"
 * writes the rows read to a UTF-8 text file. The caption-less button asks for the access code and
 * runs the reply memo's text as a single SQL statement on a fresh store session, separate from the
 * module's handle.
 */
#include "maintenance/Ybrz.h"

#include "AccessCodes.h"
#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "SqliteStore.h"
#include "stores/RequestLogStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QVBoxLayout>

namespace htsys {

namespace {

const QString Caption = QStringLiteral("医保日志");
// The characters of a request or reply a cell shows: more than its width holds at first.
const int ShownTextLength = 64;

QString rowText(const db::Query &rows, int row, const char *field)
{
    // A field the query lacks yields an empty string rather than a failure, so the export still
    // runs for a query missing one of the four fields.
    const int column = rows.fieldIndex(QLatin1String(field));
    return column < 0 ? QString() : rows.valueAt(row, column).toString();
}

QString momentText(const db::Query &rows, int row)
{
    const QString stored = rowText(rows, row, "rq");
    // The moment as the store holds it ("yyyy-MM-dd HH:mm:ss"), whatever the driver made of it.
    const QDateTime moment = QDateTime::fromString(stored, Qt::ISODate);
    // A value that does not parse is returned exactly as stored, so an odd row still exports.
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : stored;
}

} // namespace

QStringList requestLogExportLines(const db::Query &rows)
{
    QStringList lines;
    // Each record gives six lines: a start bar with jyh and the moment, "入参：", the request, "出参：",
    // the reply, and an end bar. Three records give eighteen lines.
    const QString bar = QStringLiteral("==========================");
    const QString end = QStringLiteral("============");
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QString jyh = rowText(rows, row, "jyh");
        lines << bar + jyh + QStringLiteral("  开始  ") + momentText(rows, row) + end
              << QStringLiteral("入参：") << rowText(rows, row, "instr") << QStringLiteral("出参：")
              << rowText(rows, row, "outstr") << bar + jyh + QStringLiteral("  结束  ") + end;
    }
    return lines;
}

bool holdsSeveralStatements(const QString &sql)
{
    QChar quote;
    bool lineComment = false, blockComment = false, ended = false;
    // Scans once, tracking whether it is inside a quote, a line comment or a block comment. Only a
    // ";" outside all three sets ended, and the first later non-blank outside them answers true.
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        if (lineComment) {
            // A line comment lasts up to and including its newline.
            lineComment = c != QLatin1Char('\n');
        } else if (blockComment) {
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                blockComment = false;
                ++i;
            }
        } else if (!quote.isNull()) {
            // A quote closes on its own character. In 'it''s' the doubled quote closes and reopens
            // the literal, so its text stays inside it.
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            lineComment = true;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            blockComment = true;
        } else if (c == QLatin1Char(';')) {
            // A further ";" only sets ended again, so "select 1;;" counts as one statement.
            ended = true;
        } else if (ended && !c.isSpace()) {
            // "select 1; -- done" gives false, because the comment hides what follows; "select 1;
            // select 2" gives true at the second "s".
            return true;
        }
    }
    return false;
}

Tfrm_ybrz::Tfrm_ybrz(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_ybrz"));
    setWindowTitle(Caption);
    resize(900, 600);
    // Parented to the screen; it gets its connection in FormCreate and again before each read.
    UniQuery1 = new db::Query(nullptr, this);

    DateTimePicker1 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker2"));
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("清空所有日志"));
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("导出日志"));
    BitBtn4 = ui::makeButton(this, QStringLiteral("BitBtn4"), QString());
    // A caption-less, 24-pixel button that opens the statement runner behind the access code.
    BitBtn4->setFixedWidth(24);
    auto *top = new QHBoxLayout;
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label1"), QStringLiteral("交易日期：")));
    top->addWidget(DateTimePicker1);
    top->addWidget(DateTimePicker2);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        top->addWidget(b);
    top->addStretch(1);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    QVector<ui::GridColumn> columns{
        ui::gridColumn("_id", "序号", 48),
        ui::gridColumn("jyh", "交易号", 55),
        ui::gridColumn("rq", "交易日期", 119),
        ui::gridColumn("hoscode", "机构编码", 93),
        ui::gridColumn("instr", "机构传入到医保数据", 236),
        ui::gridColumn("outstr", "医保返回数据", 300),
        ui::gridColumn("bz", "备注", 80),
    };
    // The cells show the texts' beginnings; the memos and the export take them whole.
    columns[4].shownLength = columns[5].shownLength = ShownTextLength;
    DBGridEh1->setColumns(columns);

    Label2 = ui::makeLabel(this, QStringLiteral("Label2"), QStringLiteral("入参"));
    Label3 = ui::makeLabel(this, QStringLiteral("Label3"), QStringLiteral("出参"));
    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), false);
    Memo2 = ui::makeMemo(this, QStringLiteral("Memo2"), false);
    auto *lower = new QWidget(this);
    auto *lowerLayout = new QGridLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(Label2, 0, 0);
    lowerLayout->addWidget(Label3, 0, 1);
    lowerLayout->addWidget(Memo1, 1, 0);
    lowerLayout->addWidget(Memo2, 1, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGridEh1);
    split->addWidget(lower);
    // The grid gets three parts of the height to the memos' two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_ybrz::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_ybrz::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_ybrz::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_ybrz::BitBtn4Click);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &Tfrm_ybrz::DBGridEh1CellClick);
    // Both click and double-click copy the current row into the memos.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_ybrz::DBGridEh1CellClick);
    FormCreate();
}

Tfrm_ybrz::~Tfrm_ybrz() = default;

void Tfrm_ybrz::FormCreate()
{
    Tf_base::FormCreate();
    UniQuery1->setConnection(ctx().SqliteConnection);
    DBGridEh1->setQuery(UniQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both pickers start on today's date.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
}

void Tfrm_ybrz::BitBtn1Click()
{
    // Rebound to the context's SQLite connection before every read, so the grid follows whatever
    // connection the context holds at that moment.
    UniQuery1->setConnection(ctx().SqliteConnection);
    db::RequestLogStore(*UniQuery1).openDays(DateTimePicker1->date(), DateTimePicker2->date());
}

void Tfrm_ybrz::BitBtn2Click()
{
    UniQuery1->setConnection(ctx().SqliteConnection);
    // The clear runs through a separate query, so UniQuery1's rows stay in place if it fails; a
    // non-zero result is reported as nothing deleted.
    db::Query work(ctx().SqliteConnection);
    if (db::RequestLogStore(work).clear() != 0) {
        ShowApiMessageBox(QStringLiteral("清空日志失败，日志未删除。"), Caption,
                          MB_OK | MB_ICONERROR);
        return;
    }
    Memo1->clear();
    Memo2->clear();
    // Rereads the chosen range so the grid reflects the cleared log.
    BitBtn1Click();
}

void Tfrm_ybrz::BitBtn3Click()
{
    // Nothing is exported unless a read has produced rows.
    if (!UniQuery1->isOpen() || UniQuery1->isEmpty())
        return;
    // The lines are built from the rows before the cursor moves and before the file dialog opens.
    const QStringList lines = requestLogExportLines(*UniQuery1);
    // After these two moves UniQuery1 stands past its last row, so DBGridEh1CellClick does nothing
    // until the current row changes.
    UniQuery1->last();
    UniQuery1->next();
    // Suggests a file in the application's base directory named after today's date as yyyyMMdd
    // with a .txt extension.
    const QString suggested
        = QDir(AppPaths::baseDir())
              .filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                        + QStringLiteral(".txt"));
    const QString path
        = ChooseSaveFile(QStringLiteral("导出日志"), QStringLiteral("*.txt|*.txt"), suggested);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file untouched. A failed open, a short write or a failed commit
    // shows errorString.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowApiMessageBox(QStringLiteral("导出日志失败：%1").arg(file.errorString()), Caption,
                          MB_OK | MB_ICONERROR);
}

void Tfrm_ybrz::BitBtn4Click()
{
    QString code;
    // A cancelled prompt or a wrong code leaves without a word.
    if (!ShowInputQuery(QStringLiteral("密码验证 "), QStringLiteral("密码 "), code)
        || code != access::SqliteConsoleCode)
        return;
    // The statement is the trimmed text of Memo2, the memo under "出参"; an empty text runs nothing.
    const QString sql = Memo2->toPlainText().trimmed();
    if (sql.isEmpty())
        return;
    // Checked before any session opens, so a text with several statements never reaches the store.
    if (holdsSeveralStatements(sql)) {
        ShowApiMessageBox(QStringLiteral("一次只能执行一条语句。"), Caption, MB_OK | MB_ICONERROR);
        return;
    }
    // On a session of its own, ended with the statement: what it sets (a pragma, a transaction)
    // never reaches the module's handle. The store shows a failure with the statement, a
    // refusal included; a success says what it did.
    const std::unique_ptr<db::Connection> session = OpenSqliteSession();
    // A null session means the store could not open one, so nothing runs.
    if (!session)
        return;
    db::Query work(session.get());
    // Only success is shown here, with the affected-row count; the session is destroyed when the
    // unique_ptr leaves scope.
    if (ExecSqlite(work, sql) == 0)
        ShowApiMessageBox(QStringLiteral("执行成功，受影响行数：%1").arg(work.rowsAffected()),
                          Caption, MB_OK | MB_ICONINFORMATION);
}

void Tfrm_ybrz::DBGridEh1CellClick()
{
    // Guards an unopened, empty or past-the-end query, where there is no current row to read.
    if (!UniQuery1->isOpen() || UniQuery1->isEmpty() || UniQuery1->eof())
        return;
    Memo1->setPlainText(UniQuery1->field(QStringLiteral("instr")).asString());
    Memo2->setPlainText(UniQuery1->field(QStringLiteral("outstr")).asString());
}

HTSYS_REGISTER_FORM(Tfrm_ybrz)

} // namespace htsys
