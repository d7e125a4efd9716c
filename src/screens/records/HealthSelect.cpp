/*
 * Implements the floating element picker: given a placeholder in a record text, it looks the
 * placeholder up as a data element, or recognises it as a tooth or menstrual value by its words,
 * shows the one of six pages that fits the kind, fills that page from the placeholder or the
 * element's values, and on confirmation writes the result into TargetControl. OpenElementPicker
 * sets ElementKind, UnitList and Placeholder, which activePage, FillElementValue and the
 * confirming slots all read. qTemp serves the one-row element look-up, ADOQuery1 the values that
 * both the grid and the text page show. The keypad page leaves its arithmetic to the
 * records::Keypad member and mirrors its value into the field.
 */
#include "records/HealthSelect.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "records/EmrElementItem.h"
#include "records/RecordAids.h"
#include "stores/DataElementStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

using records::DeFrmtp;

namespace {

// Reads a literal as UTF-8 so that the Chinese captions and names keep their characters.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The one placeholder that gets the taller keypad with its quick temperature buttons.
QString Temperature()
{
    return s("{体温}");
}

// Keys take no focus, so pressing one leaves the focus in the field being edited.
QToolButton *makeKey(QWidget *parent, const QString &name, const QString &caption)
{
    QToolButton *key = ui::makeToolButton(parent, name, caption);
    key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    key->setFocusPolicy(Qt::NoFocus);
    return key;
}

// Both the main Return key and the numeric keypad's Enter count.
bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

// ---- construction ------------------------------------------------------------------

TfrmHealthSelect::TfrmHealthSelect(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("frmHealthSelect"));
    setWindowTitle(s("选择"));
    // A floating window without a frame that stays off the task bar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The queries get their connection later, in FormCreate.
    qTemp = new db::Query(nullptr, this);
    qTemp->setObjectName(s("qTemp"));
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(s("ADOQuery1"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(2, 2, 2, 2);
    PageControl1 = new QTabWidget(frame);
    PageControl1->setObjectName(s("PageControl1"));
    // The tab order is the page index activePage returns (0 list, 1 keypad, 2 text, 3 date and
    // time, 4 tooth chart, 5 menstrual); inserting a tab shifts every later index.
    PageControl1->addTab(buildList(), s("tsDoMain"));
    PageControl1->addTab(buildKeypad(), s("tsNumber"));
    PageControl1->addTab(buildText(), s("tsMemo"));
    PageControl1->addTab(buildDateTime(), s("tsDateTime"));
    PageControl1->addTab(buildToothChart(), s("牙位"));
    PageControl1->addTab(buildMenstrual(), s("月经"));
    inner->addWidget(PageControl1);
    layout->addWidget(frame);
    // FormCreate comes last because it uses widgets that the build functions create.
    FormCreate();
}

TfrmHealthSelect::~TfrmHealthSelect() = default;

QWidget *TfrmHealthSelect::buildList()
{
    tsDoMain = new QWidget;
    tsDoMain->setObjectName(s("tsDoMain"));
    auto *layout = new QVBoxLayout(tsDoMain);
    layout->setContentsMargins(0, 0, 0, 0);
    edtSpliter = ui::makeEdit(tsDoMain, s("edtSpliter"));
    btnDomainOk = ui::makeButton(tsDoMain, s("btnDomainOk"), s("确定"));
    btnDomainOk->setAutoDefault(false);
    auto *search = new QHBoxLayout;
    search->addWidget(ui::makeLabel(tsDoMain, s("Label1"), s("检索")));
    search->addWidget(edtSpliter, 1);
    search->addWidget(btnDomainOk);
    layout->addLayout(search);
    DBGridEh1 = new ui::DataGrid(tsDoMain);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);

    connect(edtSpliter, &QLineEdit::textChanged, this, &TfrmHealthSelect::edtSpliterChange);
    connect(btnDomainOk, &QPushButton::clicked, this, &TfrmHealthSelect::btnDomainOkClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this,
            &TfrmHealthSelect::DBGridEh1DblClick);
    // The filter gives the search field and the grid their Enter and arrow-key moves.
    edtSpliter->installEventFilter(this);
    DBGridEh1->installEventFilter(this);
    return tsDoMain;
}

QWidget *TfrmHealthSelect::buildKeypad()
{
    tsNumber = new QWidget;
    tsNumber->setObjectName(s("tsNumber"));
    auto *layout = new QVBoxLayout(tsNumber);
    layout->setContentsMargins(0, 0, 0, 0);
    edtValue = ui::makeEdit(tsNumber, s("edtValue"));
    cbbUnit = ui::makeComboEdit(tsNumber, s("cbbUnit"));
    cbbUnit->setMinimumContentsLength(3);
    auto *top = new QHBoxLayout;
    top->addWidget(edtValue, 1);
    top->addWidget(cbbUnit);
    layout->addLayout(top);

    auto *keys = new QGridLayout;
    keys->setSpacing(2);
    for (int d = 0; d < 10; ++d) {
        btnDigit[d] = makeKey(tsNumber, s("btn") + QString::number(d), QString::number(d));
        // The Tag property carries the digit and btn1Click reads it back through sender(), so all
        // ten keys share one slot.
        btnDigit[d]->setProperty("Tag", d);
        connect(btnDigit[d], &QToolButton::clicked, this, &TfrmHealthSelect::btn1Click);
    }
    btnDot = makeKey(tsNumber, s("btnDot"), s("."));
    btnAdd = makeKey(tsNumber, s("btnAdd"), s("+"));
    btnDec = makeKey(tsNumber, s("btnDec"), s("-"));
    btnMul = makeKey(tsNumber, s("btnMul"), s("*"));
    btnDiv = makeKey(tsNumber, s("btnDiv"), s("/"));
    btnResult = makeKey(tsNumber, s("btnResult"), s("="));
    btnC = makeKey(tsNumber, s("btnC"), s("C"));
    btnCE = makeKey(tsNumber, s("btnCE"), s("CE"));
    QToolButton *const rows[4][4] = {{btnDigit[7], btnDigit[8], btnDigit[9], btnDiv},
                                     {btnDigit[4], btnDigit[5], btnDigit[6], btnMul},
                                     {btnDigit[1], btnDigit[2], btnDigit[3], btnDec},
                                     {btnDigit[0], btnDot, btnResult, btnAdd}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            keys->addWidget(rows[r][c], r, c);
    btnNumberOk = ui::makeButton(tsNumber, s("btnNumberOk"), s("确定"));
    btnNumberOk->setAutoDefault(false);
    keys->addWidget(btnC, 4, 0);
    keys->addWidget(btnCE, 4, 1);
    keys->addWidget(btnNumberOk, 4, 2, 1, 2);
    layout->addLayout(keys, 1);
    // The four operators share one slot that passes the key's caption as the operator, so the
    // captions must stay exactly what Keypad's calculation compares against.
    for (QToolButton *op : {btnAdd, btnDec, btnMul, btnDiv})
        connect(op, &QToolButton::clicked, this, &TfrmHealthSelect::btnAddClick);
    connect(btnDot, &QToolButton::clicked, this, &TfrmHealthSelect::btnDotClick);
    connect(btnResult, &QToolButton::clicked, this, &TfrmHealthSelect::btnResultClick);
    connect(btnC, &QToolButton::clicked, this, &TfrmHealthSelect::btnCClick);
    connect(btnCE, &QToolButton::clicked, this, &TfrmHealthSelect::btnCEClick);
    connect(btnNumberOk, &QPushButton::clicked, this, &TfrmHealthSelect::btnNumberOkClick);

    pgQk = new QTabWidget(tsNumber);
    pgQk->setObjectName(s("pgQk"));
    ts1 = new QWidget;
    ts1->setObjectName(s("ts1"));
    auto *quick = new QGridLayout(ts1);
    quick->setContentsMargins(0, 0, 0, 0);
    quick->setSpacing(2);
    // Eight quick buttons for 35 to 42 degrees, in two rows of four; the Tag holds the whole
    // degrees.
    for (int i = 0; i < 8; ++i) {
        const int degrees = 35 + i;
        btnQuick[i] = makeKey(ts1, s("btn") + QString::number(degrees),
                              QString::number(degrees) + QLatin1Char('.'));
        btnQuick[i]->setProperty("Tag", degrees);
        quick->addWidget(btnQuick[i], i / 4, i % 4);
        connect(btnQuick[i], &QToolButton::clicked, this, &TfrmHealthSelect::btn35Click);
    }
    pgQk->addTab(ts1, s("体温"));
    layout->addWidget(pgQk);

    // Typing keeps the keypad's value; a second point is refused.
    connect(edtValue, &QLineEdit::textEdited, this,
            [this](const QString &text) { keypad.value = text; });
    // The filter swallows a second point typed into the value field.
    edtValue->installEventFilter(this);
    return tsNumber;
}

QWidget *TfrmHealthSelect::buildText()
{
    tsMemo = new QWidget;
    tsMemo->setObjectName(s("tsMemo"));
    auto *layout = new QVBoxLayout(tsMemo);
    layout->setContentsMargins(0, 0, 0, 0);
    btnMemoOk = ui::makeButton(tsMemo, s("btnMemoOk"), s("确定"));
    btnMemoOk->setAutoDefault(false);
    ui::addButtonRow(layout, {}, {btnMemoOk});
    mmoMemo = ui::makeMemo(tsMemo, s("mmoMemo"), false);
    mmoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mmoMemo, 1);
    connect(btnMemoOk, &QPushButton::clicked, this, &TfrmHealthSelect::btnMemoOkClick);
    return tsMemo;
}

QWidget *TfrmHealthSelect::buildDateTime()
{
    tsDateTime = new QWidget;
    tsDateTime->setObjectName(s("tsDateTime"));
    auto *layout = new QVBoxLayout(tsDateTime);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds a picker and its pattern drop-down side by side; the created widgets are handed back
    // through the reference parameters.
    const auto panel
        = [this](const char *name, QDateTimeEdit *&picker, const char *pickerName,
                 QComboBox *&patterns, const char *patternsName, const QStringList &items) {
              auto *p = new QWidget(tsDateTime);
              p->setObjectName(s(name));
              auto *row = new QHBoxLayout(p);
              row->setContentsMargins(0, 0, 0, 0);
              picker = new QDateTimeEdit(p);
              picker->setObjectName(s(pickerName));
              patterns = ui::makeDropDown(p, s(patternsName), items);
              row->addWidget(picker, 1);
              row->addWidget(patterns, 1);
              return p;
          };
    pnlDate
        = panel("pnlDate", dtpdate, "dtpdate", cbbdate, "cbbdate", records::elementDatePatterns());
    dtpdate->setCalendarPopup(true);
    pnlTime
        = panel("pnlTime", dtptime, "dtptime", cbbtime, "cbbtime", records::elementTimePatterns());
    layout->addWidget(pnlDate);
    layout->addWidget(pnlTime);
    btnNow = ui::makeButton(tsDateTime, s("btnNow"), s("当前时间"));
    btnDateTimeOk = ui::makeButton(tsDateTime, s("btnDateTimeOk"), s("确定"));
    ui::addButtonRow(layout, {btnNow}, {btnDateTimeOk});
    layout->addStretch();
    // Changing a pattern re-applies the editor's display format.
    connect(cbbdate, &QComboBox::currentIndexChanged, this, &TfrmHealthSelect::cbbdateChange);
    connect(cbbtime, &QComboBox::currentIndexChanged, this, &TfrmHealthSelect::cbbtimeChange);
    connect(btnNow, &QPushButton::clicked, this, &TfrmHealthSelect::btnNowClick);
    connect(btnDateTimeOk, &QPushButton::clicked, this, &TfrmHealthSelect::btnDateTimeOkClick);
    return tsDateTime;
}

QWidget *TfrmHealthSelect::buildToothChart()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(s("TabSheet1"));
    auto *layout = new QGridLayout(TabSheet1);
    layout->setContentsMargins(4, 4, 4, 4);
    Edit1 = ui::makeEdit(TabSheet1, s("Edit1"));
    Edit2 = ui::makeEdit(TabSheet1, s("Edit2"));
    Edit3 = ui::makeEdit(TabSheet1, s("Edit3"));
    Edit4 = ui::makeEdit(TabSheet1, s("Edit4"));
    // The cross of the chart: left and right of the midline, upper and lower jaw.
    auto *vertical = new QFrame(TabSheet1);
    vertical->setFrameShape(QFrame::VLine);
    auto *horizontal = new QFrame(TabSheet1);
    horizontal->setFrameShape(QFrame::HLine);
    layout->addWidget(ui::makeLabel(TabSheet1, s("Label2"), s("左上")), 0, 0);
    layout->addWidget(Edit1, 0, 1);
    // The vertical line spans all three rows, so it crosses the horizontal one in the middle.
    layout->addWidget(vertical, 0, 2, 3, 1);
    layout->addWidget(Edit2, 0, 3);
    layout->addWidget(ui::makeLabel(TabSheet1, s("Label3"), s("右上")), 0, 4);
    layout->addWidget(horizontal, 1, 0, 1, 5);
    layout->addWidget(ui::makeLabel(TabSheet1, s("Label4"), s("左下")), 2, 0);
    layout->addWidget(Edit3, 2, 1);
    layout->addWidget(Edit4, 2, 3);
    layout->addWidget(ui::makeLabel(TabSheet1, s("Label5"), s("右下")), 2, 4);
    BitBtn1 = ui::makeButton(TabSheet1, s("BitBtn1"), s("确定"));
    BitBtn1->setAutoDefault(false);
    layout->addWidget(BitBtn1, 3, 3, 1, 2);
    // The filter puts a quadrant in order when the focus leaves it and moves the focus on Enter.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
        e->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmHealthSelect::BitBtn1Click);
    return TabSheet1;
}

QWidget *TfrmHealthSelect::buildMenstrual()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(s("TabSheet2"));
    auto *layout = new QGridLayout(TabSheet2);
    layout->setContentsMargins(4, 4, 4, 4);
    Edit5 = ui::makeEdit(TabSheet2, s("Edit5"));
    Edit6 = ui::makeEdit(TabSheet2, s("Edit6"));
    Edit7 = ui::makeEdit(TabSheet2, s("Edit7"));
    DateTimePicker1 = ui::makeDatePicker(TabSheet2, s("DateTimePicker1"));
    layout->addWidget(ui::makeLabel(TabSheet2, s("Label6"), s("初潮年龄")), 0, 0);
    layout->addWidget(Edit5, 0, 1);
    layout->addWidget(ui::makeLabel(TabSheet2, s("Label7"), s("行经天数")), 0, 2);
    layout->addWidget(Edit6, 0, 3);
    layout->addWidget(ui::makeLabel(TabSheet2, s("Label8"), s("月经周期")), 1, 0);
    layout->addWidget(Edit7, 1, 1);
    layout->addWidget(ui::makeLabel(TabSheet2, s("Label9"), s("末次时间")), 1, 2);
    layout->addWidget(DateTimePicker1, 1, 3);
    BitBtn2 = ui::makeButton(TabSheet2, s("BitBtn2"), s("确定"));
    BitBtn2->setAutoDefault(false);
    layout->addWidget(BitBtn2, 2, 3);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmHealthSelect::BitBtn2Click);
    return TabSheet2;
}

void TfrmHealthSelect::FormCreate()
{
    qTemp->setConnection(ctx().MainConnection);
    ADOQuery1->setConnection(ctx().MainConnection);
    // One column, note, the value text that DBGridEh1DblClick writes back.
    DBGridEh1->setColumns({ui::gridColumn(s("note"), s("内容"), 200)});
    DBGridEh1->setQuery(ADOQuery1);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Only the page of the kind shows: no tab buttons.
    PageControl1->tabBar()->hide();
    pgQk->tabBar()->hide();
    Edit1->setAlignment(Qt::AlignRight);
    Edit3->setAlignment(Qt::AlignRight);
    // The change handlers are also called directly so that the display formats are set even when
    // setting the index emits no change.
    cbbdate->setCurrentIndex(records::DefaultDatePattern);
    cbbtime->setCurrentIndex(records::DefaultTimePattern);
    cbbdateChange();
    cbbtimeChange();
    // Leaving the application closes the picker.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive && isVisible())
                    close();
            });
}

// ---- showing, closing, keys --------------------------------------------------------

void TfrmHealthSelect::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing drops a pending temperature tenth, so the first digit after reopening is not
    // taken as one.
    keypad.TemperatureTail = false;
    if (DBGridEh1->columnCount() > 0) {
        // The single column fills the grid's width less 20 pixels, with at least 40.
        DBGridEh1->column(0).width = qMax(40, DBGridEh1->viewport()->width() - 20);
        DBGridEh1->applyColumns();
    }
}

void TfrmHealthSelect::closeEvent(QCloseEvent *event)
{
    // Only hidden: the one picker of the module is kept with its keypad.
    QWidget::closeEvent(event);
}

bool TfrmHealthSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Only leaving for another field puts a tooth field in order: the window or a popup
        // taking the focus (a refusal's box included) leaves it as typed.
        if (fieldEntries.follow(watched, event) != ui::FieldEntries::Move::Left)
            return QWidget::eventFilter(watched, event);
        // Edit1 and Edit3 are the left quadrants and Edit2 and Edit4 the right ones, as the chart
        // lays them out.
        if (watched == Edit1 || watched == Edit3)
            normaliseQuadrant(static_cast<QLineEdit *>(watched), true);
        else if (watched == Edit2 || watched == Edit4)
            normaliseQuadrant(static_cast<QLineEdit *>(watched), false);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // In the search field Enter takes the current value as a double-click would, and Up or Down
    // moves into the grid.
    if (watched == edtSpliter) {
        if (isEnter(key)) {
            DBGridEh1DblClick();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            DBGridEh1->setFocus();
            return true;
        }
    } else if (watched == DBGridEh1) {
        if (isEnter(key)) {
            DBGridEh1DblClick();
            return true;
        }
        const QModelIndex current = DBGridEh1->currentIndex();
        // Up on the first row, or with no current row, goes back to the search field.
        if (key->key() == Qt::Key_Up && (!current.isValid() || current.row() == 0)) {
            edtSpliter->setFocus();
            return true;
        }
    } else if (watched == edtValue) {
        if (key->text() == QLatin1String(".") && edtValue->text().contains(QLatin1Char('.')))
            return true;
    } else if (isEnter(key)) {
        // Enter goes on through the tooth chart to its "确定".
        const std::pair<QWidget *, QWidget *> moves[]
            = {{Edit1, Edit2}, {Edit2, Edit3}, {Edit3, Edit4}, {Edit4, BitBtn1}};
        for (const auto &[from, to] : moves)
            if (watched == from) {
                to->setFocus();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- opening -----------------------------------------------------------------------

void TfrmHealthSelect::OpenElementPicker(QWidget *opener, QWidget *text, const QString &placeholder)
{
    // The placeholder text itself is the key: a result of 0 with a row means a known element,
    // whose kind and unit list are kept.
    db::DataElementStore store(*qTemp);
    // A look-up that failed (shown) counts as no element.
    if (store.openElement(placeholder) == 0 && !qTemp->isEmpty()) {
        ElementKind = qTemp->field(s("ElementCode")).asString();
        UnitList = qTemp->field(s("vDeUnit")).asString();
        // The query is closed once its fields are read, on either path.
        qTemp->close();
    } else {
        qTemp->close();
        // An unknown placeholder can still be a tooth chart or menstrual value, recognised by its
        // words.
        const QString kind = records::elementKindByWords(placeholder);
        if (kind.isEmpty()) {
            // Neither an element nor a tooth or menstrual value: nothing to fill.
            hide();
            return;
        }
        ElementKind = kind;
    }
    records::placeElementPicker(this, opener, text);
    // Placeholder is stored before the values are opened and the page filled, since both read it.
    Placeholder = placeholder;
    OpenElementValues();
    FillElementValue();
    show();
    // raise puts the picker above the editor it was opened from.
    raise();
}

void TfrmHealthSelect::OpenElementValues()
{
    // A look-up that failed (shown) leaves no list.
    if (db::DataElementStore(*ADOQuery1).openValues(Placeholder) != 0)
        ADOQuery1->close();
}

// D, T and DT share the date and time page, RS and MS the list; an unknown kind gives -1, and
// FillElementValue then leaves the current page as it was.
int TfrmHealthSelect::activePage() const
{
    const QString &k = ElementKind;
    if (k == DeFrmtp.N)
        return 1;
    if (k == DeFrmtp.D || k == DeFrmtp.T || k == DeFrmtp.DT)
        return 3;
    if (k == DeFrmtp.RS || k == DeFrmtp.MS)
        return 0;
    if (k == DeFrmtp.S)
        return 2;
    if (k == DeFrmtp.YW)
        return 4;
    if (k == DeFrmtp.YJ)
        return 5;
    return -1;
}

void TfrmHealthSelect::showPage(QWidget *page, int width, int height)
{
    // Pages not shown take no room, so that the picker can be as small as its page.
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget *p = PageControl1->widget(i);
        p->setSizePolicy(p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                         p == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    PageControl1->setCurrentWidget(page);
    // Each page has a fixed size chosen in FillElementValue.
    resize(width, height);
}

void TfrmHealthSelect::FillElementValue()
{
    switch (activePage()) {
    case 1:
        prepareKeypad();
        // The temperature placeholder gets the extra height for its quick buttons.
        showPage(tsNumber, 200, Placeholder == Temperature() ? 320 : 240);
        break;
    case 3:
        // The date panel is hidden for T and the time panel for D; DT shows both.
        pnlDate->setVisible(ElementKind != DeFrmtp.T);
        pnlTime->setVisible(ElementKind != DeFrmtp.D);
        showPage(tsDateTime, 260, 170);
        break;
    case 0:
        // Calling the handler directly resets the row filter even when the field was already empty
        // and clearing emits no change.
        edtSpliter->clear();
        edtSpliterChange();
        showPage(tsDoMain, 290, 300);
        break;
    case 2:
        mmoMemo->clear();
        // The text page starts from the element's first value, if it has one.
        if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty())
            mmoMemo->setPlainText(
                ADOQuery1->valueAt(0, ADOQuery1->fieldIndex(s("note"))).toString());
        showPage(tsMemo, 260, 200);
        break;
    case 4: {
        mmoMemo->clear();
        // Filling the fields from the placeholder lets an existing value be edited.
        const records::ToothChart chart = records::readToothValue(Placeholder);
        Edit1->setText(chart.upperLeft);
        Edit2->setText(chart.upperRight);
        Edit3->setText(chart.lowerLeft);
        Edit4->setText(chart.lowerRight);
        showPage(TabSheet1, 290, 150);
        break;
    }
    case 5: {
        const records::MenstrualData data
            = records::readMenstrualValue(Placeholder, QDate::currentDate());
        Edit5->setText(data.menarcheAge);
        Edit6->setText(data.flowDays);
        Edit7->setText(data.cycleDays);
        DateTimePicker1->setDate(data.lastPeriod);
        showPage(TabSheet2, 290, 150);
        break;
    }
    default:
        break;
    }
    if (isHidden())
        show();
    if (ElementKind == DeFrmtp.N)
        edtValue->setFocus();
}

// ---- writing back ------------------------------------------------------------------

void TfrmHealthSelect::writeBack(const QString &value, const QString &editValue)
{
    QWidget *target = TargetControl;
    // With no placeholder only a line edit is written.
    if (Placeholder.isEmpty() && !qobject_cast<QLineEdit *>(target))
        return; // nothing to replace in a text
    // A text control gets every occurrence of the placeholder replaced by value, while a line edit
    // is given editValue as its whole text.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->setPlainText(memo->toPlainText().replace(Placeholder, value));
    else if (auto *rich = qobject_cast<QTextEdit *>(target))
        rich->setPlainText(rich->toPlainText().replace(Placeholder, value));
    else if (auto *edit = qobject_cast<QLineEdit *>(target))
        edit->setText(editValue);
}

void TfrmHealthSelect::replaceInTarget(const QString &value)
{
    // Unlike writeBack, a line edit gets the placeholder replaced inside its text instead of
    // having its whole text set.
    if (auto *edit = qobject_cast<QLineEdit *>(TargetControl.data()))
        edit->setText(edit->text().replace(Placeholder, value));
    else
        writeBack(value, value);
}

// ---- value list --------------------------------------------------------------------

void TfrmHealthSelect::edtSpliterChange()
{
    const QString typed = edtSpliter->text().trimmed();
    const int py = ADOQuery1->fieldIndex(s("py"));
    // Without a py column, or with nothing typed, every row shows; otherwise the rows whose py
    // holds the typed text, ignoring case.
    if (typed.isEmpty() || py < 0) {
        DBGridEh1->setRowFilter({});
    } else {
        DBGridEh1->setRowFilter([typed, py](const db::Query &q, int row) {
            return q.valueAt(row, py).toString().contains(typed, Qt::CaseInsensitive);
        });
    }
    // The first value left is the one Enter takes.
    if (ADOQuery1->isOpen() && ADOQuery1->eof() && DBGridEh1->visibleRowCount() > 0)
        ADOQuery1->setRecNo(DBGridEh1->sourceRow(0));
}

void TfrmHealthSelect::DBGridEh1DblClick()
{
    // Nothing is written when no rows are shown or there is no current row.
    if (!ADOQuery1->isOpen() || DBGridEh1->visibleRowCount() == 0 || ADOQuery1->eof())
        return;
    replaceInTarget(ADOQuery1->field(s("note")).asString());
    close();
}

void TfrmHealthSelect::btnDomainOkClick()
{
    // A value not in the list is written as typed; the picker stays for more.
    if (edtSpliter->text().trimmed().isEmpty() || DBGridEh1->visibleRowCount() > 0)
        return;
    writeBack(edtSpliter->text(), edtSpliter->text());
}

// ---- text --------------------------------------------------------------------------

void TfrmHealthSelect::btnMemoOkClick()
{
    // Empty text is not written and the picker stays open.
    if (mmoMemo->toPlainText().isEmpty())
        return;
    writeBack(mmoMemo->toPlainText(), mmoMemo->toPlainText());
    close();
}

// ---- date and time -----------------------------------------------------------------

void TfrmHealthSelect::cbbdateChange()
{
    dtpdate->setDisplayFormat(records::elementDisplayFormat(cbbdate->currentText()));
}

void TfrmHealthSelect::cbbtimeChange()
{
    dtptime->setDisplayFormat(records::elementDisplayFormat(cbbtime->currentText()));
}

void TfrmHealthSelect::btnNowClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    dtpdate->setDateTime(now);
    dtptime->setDateTime(now);
}

void TfrmHealthSelect::btnDateTimeOkClick()
{
    QString value;
    if (ElementKind == DeFrmtp.D) {
        value = records::formatElementDateTime(cbbdate->currentText(), dtpdate->dateTime());
    } else if (ElementKind == DeFrmtp.T) {
        value = records::formatElementDateTime(cbbtime->currentText(), dtptime->dateTime());
    } else if (ElementKind == DeFrmtp.DT) {
        // For DT the time picker's time is copied into the date picker, and that moment is
        // formatted by both patterns joined with a space, such as "yyyy-MM-dd h:mm".
        dtpdate->setTime(dtptime->time());
        value = records::formatElementDateTime(cbbdate->currentText() + QLatin1Char(' ')
                                                   + cbbtime->currentText(),
                                               dtpdate->dateTime());
    }
    // Any other kind leaves the value empty and the picker open.
    if (value.isEmpty())
        return;
    replaceInTarget(value);
    close();
}

// ---- keypad ------------------------------------------------------------------------

void TfrmHealthSelect::prepareKeypad()
{
    // The placeholder without its brackets is the starting value: "{体温}" gives "体温", which the
    // first digit replaces since it does not read as a number.
    QString value = Placeholder;
    for (const char *bracket : {"{", "}", "<", ">"})
        value.remove(QLatin1String(bracket));
    keypad.value = value;
    edtValue->setText(value);
    // Selected, so that typing replaces it.
    if (!value.isEmpty())
        edtValue->selectAll();
    cbbUnit->clear();
    cbbUnit->addItems(records::splitUnitList(UnitList));
    // The first unit is selected, and none when the list is empty.
    cbbUnit->setCurrentIndex(cbbUnit->count() > 0 ? 0 : -1);
    // The quick temperature page shows only for the temperature placeholder.
    pgQk->setVisible(Placeholder == Temperature());
}

void TfrmHealthSelect::keypadChanged()
{
    // The field mirrors the keypad, with the focus back in it, the caret at the end and no
    // selection.
    edtValue->setText(keypad.value);
    edtValue->setFocus();
    edtValue->deselect();
    edtValue->setCursorPosition(int(edtValue->text().size()));
}

void TfrmHealthSelect::btn1Click()
{
    // The digit comes from the pressed key's Tag.
    keypad.digit(sender()->property("Tag").toInt());
    keypadChanged();
}

void TfrmHealthSelect::btnDotClick()
{
    keypad.dot();
    keypadChanged();
}

void TfrmHealthSelect::btnAddClick()
{
    // The caption of the pressed key is the operator.
    keypad.operatorPressed(static_cast<QToolButton *>(sender())->text());
    keypadChanged();
}

void TfrmHealthSelect::btnResultClick()
{
    keypad.result();
    keypadChanged();
}

void TfrmHealthSelect::btnCClick()
{
    keypad.clear();
    keypadChanged();
}

void TfrmHealthSelect::btnCEClick()
{
    keypad.clearEntry();
    keypadChanged();
}

void TfrmHealthSelect::btn35Click()
{
    // The whole degrees come from the pressed key's Tag.
    keypad.quickTemperature(sender()->property("Tag").toInt());
    keypadChanged();
}

void TfrmHealthSelect::btnNumberOkClick()
{
    const QString value = edtValue->text();
    if (value.trimmed().isEmpty())
        return;
    // A text gets the unit right after the number, with no space; a line edit gets the number
    // alone.
    writeBack(value + cbbUnit->currentText(), value);
    close();
}

// ---- tooth chart and menstrual data ------------------------------------------------

void TfrmHealthSelect::normaliseQuadrant(QLineEdit *field, bool left)
{
    QString refusal;
    // The field takes the ordered teeth, or empty on a refusal; the focus then goes back so the
    // quadrant can be typed again.
    field->setText(records::normaliseQuadrant(field->text(), left, &refusal));
    if (refusal.isEmpty())
        return;
    ShowApiMessageBox(refusal, s("提示"), MB_ICONERROR);
    field->setFocus();
}

void TfrmHealthSelect::BitBtn1Click()
{
    const QString value
        = records::toothValue({Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()});
    // An empty chart writes nothing, but the picker still closes.
    if (!value.isEmpty())
        writeBack(value, value);
    close();
}

void TfrmHealthSelect::BitBtn2Click()
{
    const QString value = records::menstrualValue(
        {Edit5->text(), Edit6->text(), Edit7->text(), DateTimePicker1->date()});
    // Written even with every field empty, since the value holds the last period at least.
    writeBack(value, value);
    close();
}

HTSYS_REGISTER_FORM(TfrmHealthSelect)

} // namespace htsys
