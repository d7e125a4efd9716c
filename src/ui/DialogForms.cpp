/*
 * Implements the module's message dialog, plain message box, floating wait form, one-line input
 * box and row-picker dialog, and installs them as the dialog services when the library loads. Each
 * show function creates its dialog with the active window as parent, fills it, centres it and runs
 * it modally; its result is whatever the dialog passed to done(). The wait form is the exception:
 * one instance is kept behind a guarded pointer, shown and hidden by text, and destroyed through a
 * module load hook. The two exec functions at the end run a screen's own dialogs, giving a
 * custom-dialog responder the first chance to answer.
 */
#include "DialogForms.h"

#include "BaseForms.h"
#include "Dialogs.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Looks the file up in the icon resources and returns a null icon when it is absent, so a missing
// picture leaves its label or button blank.
QIcon iconResource(const QString &file)
{
    const QString path = QStringLiteral(":/htsys/icons/") + file;
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

// Sizes the font in pixels rather than points, so the dialogs' fixed measures do not change with
// the screen's resolution.
QFont songti(int pixelHeight)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelHeight);
    return f;
}

// Centres the whole frame, title bar included, on the available area of the widget's screen, or of
// the primary screen when it has none; with no screen at all it leaves the widget where it is.
void centreOnScreen(QWidget *w)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
}

// Rounded a * b / c, as the dialog's measures are taken from the font.
int mulDiv(int a, int b, int c)
{
    // Adds half the divisor before dividing so the result is rounded, not truncated: mulDiv(180,
    // 7, 3) = (1260 + 1) / 3 = 420. The product is taken in 64 bits, and a zero divisor gives 0.
    return c == 0 ? 0 : int((qint64(a) * b + (c / 2)) / c);
}

} // namespace

QIcon dialogIcon(const QString &name)
{
    // The name is matched in lower case, so "Error" and "ERROR" both find error.svg; any name
    // outside these five gives a null icon.
    static const QStringList known
        = {QStringLiteral("wring"), QStringLiteral("question"), QStringLiteral("error"),
           QStringLiteral("ok"), QStringLiteral("info")};
    const QString lower = name.toLower();
    return known.contains(lower) ? iconResource(lower + QStringLiteral(".svg")) : QIcon();
}

QIcon buttonBitmap(const QString &name)
{
    // Unlike dialogIcon, the name is compared exactly, so "OK" gives a null icon.
    if (name == QLatin1String("ok") || name == QLatin1String("undo"))
        return iconResource(QStringLiteral("button-") + name + QStringLiteral(".svg"));
    return QIcon();
}

// ---------------------------------------------------------------------------
// TFrmOK

TFrmOK::TFrmOK(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmOK"));
    setWindowTitle(QStringLiteral("确认"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(33, 33);
    txt = new QLabel(this);
    txt->setObjectName(QStringLiteral("txt"));
    txt->setWordWrap(true);
    txt->setFont(songti(12));
    txt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This minimum width, together with the icon's 33 pixels and 30 for margins, is the narrowest
    // the dialog may become in setMessage.
    txt->setMinimumSize(289, 129);

    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addWidget(txt, 1);
    buttonRow = new QWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addSpacing(15);
    layout->addWidget(buttonRow);

    // Compared exactly: "Chinese" in other capitals still translates this dialog.
    const QString language = configuredLanguage();
    // An empty language setting leaves the captions as they are.
    if (!language.isEmpty() && language != QLatin1String("Chinese"))
        TranslateFormCaptions(this, language);
}

void TFrmOK::setMessage(const QString &text, const QString &caption, const QString &iconName,
                        int kind)
{
    const QIcon icon = dialogIcon(iconName);
    // A null icon clears the picture rather than keeping the one from an earlier call.
    Image1->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(32, 32)));
    // The text starts with a carriage return, which is why Ctrl+C copies it with that leading
    // break.
    txt->setText(QStringLiteral("\r") + text);
    setWindowTitle(caption);

    const QFontMetrics fm(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // cx is the average width of one Latin letter in the dialog's font, and cy is the line height;
    // every size below scales with them.
    const int cx = fm.horizontalAdvance(letters) / 52;
    const int cy = fm.height();
    // For example, with letters totalling 364 pixels, cx is 7 and mulDiv gives 420, which beats
    // the 352 minimum, so the dialog is 420 pixels wide.
    setFixedWidth(qMax(mulDiv(180, cx, 3), txt->minimumWidth() + 33 + 30));

    // Buttons and the row's layout from an earlier call are thrown away first, so the same dialog
    // can be filled again without its buttons doubling.
    qDeleteAll(made);
    made.clear();
    delete buttonRow->layout();
    auto *row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    // With cx 7 and cy 16, the buttons are at least 117 − 10 = 107 by 37 − 3 = 34 pixels.
    const QSize buttonSize(mulDiv(50, cx, 3) - 10, mulDiv(14, cy, 6) - 3);
    auto addButton = [&](const QString &caption, const QString &bitmap, int result) {
        auto *b = new QPushButton(caption, buttonRow);
        // The object name follows the result, so the button returning 1 is btnOK and any other is
        // btnCancel.
        b->setObjectName(result == 1 ? QStringLiteral("btnOK") : QStringLiteral("btnCancel"));
        b->setIcon(buttonBitmap(bitmap));
        b->setMinimumSize(buttonSize);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
        made << b;
        return b;
    };
    row->addStretch(1);
    // Kinds 1 and 2 put OK first and make it the default with the focus, so Enter accepts.
    if (kind == 1 || kind == 2) {
        QPushButton *ok = addButton(QStringLiteral("确定[&Y]"), QStringLiteral("ok"), 1);
        ok->setDefault(true);
        ok->setFocus();
    }
    if (kind == 2) {
        // The gap between the two buttons is mulDiv(4, cx, 3) + 10, so 19 pixels when cx is 7.
        row->addSpacing(mulDiv(92 - 38 - 50, cx, 3) + 10);
        addButton(QStringLiteral("取消[&N]"), QStringLiteral("undo"), 2);
    }
    row->addStretch(1);
    // Any kind other than 1 or 2 adds no button and hides the row, leaving Esc or the close box as
    // the only ways out.
    buttonRow->setVisible(!made.isEmpty());
    adjustSize();
}

void TFrmOK::reject()
{
    // Esc and the close box therefore return the same 2 as the cancel button, never QDialog's 0.
    done(2);
}

void TFrmOK::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+C (no other modifier) copies the message with its leading line break.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(txt->text());
        return;
    }
    QDialog::keyPressEvent(event);
}

// Implements the messageBox service: the return value is 1 for OK and 2 for cancel, Esc or close.
static int showMessageDialog(const QString &text, const QString &caption, const QString &iconName,
                             int kind)
{
    TFrmOK form(QApplication::activeWindow());
    form.setMessage(text, caption, iconName, kind);
    centreOnScreen(&form);
    return form.exec();
}

// ---------------------------------------------------------------------------
// ShowApiMessageBox: the plain message box, its buttons named as the system names them.

static int showApiMessage(const QString &text, const QString &caption, int flags)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The bits under 0xF0 select the icon; any value other than the four known ones shows none.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Each added button is paired with the result it stands for, because the box reports only the
    // button that was clicked.
    QList<std::pair<QAbstractButton *, int>> results;
    auto add = [&](const QString &label, QMessageBox::ButtonRole role, int result) {
        QAbstractButton *b = box.addButton(label, role);
        results.append({b, result});
        return b;
    };
    // The bits under 0xF select the button set; the last button of each set is also the one Esc
    // presses.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        add(QStringLiteral("确定"), QMessageBox::AcceptRole, IDOK);
        box.setEscapeButton(add(QStringLiteral("取消"), QMessageBox::RejectRole, IDCANCEL));
        break;
    case MB_YESNOCANCEL:
        add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, IDYES);
        add(QStringLiteral("否(&N)"), QMessageBox::NoRole, IDNO);
        box.setEscapeButton(add(QStringLiteral("取消"), QMessageBox::RejectRole, IDCANCEL));
        break;
    case MB_YESNO:
        add(QStringLiteral("是(&Y)"), QMessageBox::YesRole, IDYES);
        box.setEscapeButton(add(QStringLiteral("否(&N)"), QMessageBox::NoRole, IDNO));
        break;
    default:
        box.setEscapeButton(add(QStringLiteral("确定"), QMessageBox::AcceptRole, IDOK));
        break;
    }
    // Only a button actually present can become the default; a default result from
    // apiDefaultButton that matches none of them leaves the box's own choice.
    const int defaultResult = apiDefaultButton(flags);
    for (const auto &r : results)
        if (r.second == defaultResult)
            box.setDefaultButton(static_cast<QPushButton *>(r.first));
    box.exec();
    for (const auto &r : results)
        if (r.first == box.clickedButton())
            return r.second;
    // A close that did not go through one of the mapped buttons counts as IDCANCEL.
    return IDCANCEL;
}

// ---------------------------------------------------------------------------
// TFrmWait

TFrmWait::TFrmWait(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmWait"));
    setWindowTitle(QStringLiteral("请稍候..."));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
    setPalette(p);
    // The fixed size keeps the form the same however long the message is; Label1 wraps inside it.
    setFixedSize(350, 58);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Raised);
    ani1 = new QLabel(Bevel1);
    ani1->setObjectName(QStringLiteral("ani1"));
    ani1->setPixmap(iconResource(QStringLiteral("find.svg")).pixmap(QSize(40, 32)));
    Label1 = new QLabel(Bevel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(songti(19));
    Label1->setWordWrap(true);

    auto *inner = new QHBoxLayout(Bevel1);
    inner->setContentsMargins(8, 2, 8, 2);
    inner->addWidget(ani1);
    inner->addWidget(Label1, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(Bevel1);
}

namespace {

QPointer<TFrmWait> &waitInstance()
{
    // The guarded pointer becomes null when the form is deleted, which lets showWaitMessage make a
    // new one afterwards.
    static QPointer<TFrmWait> form;
    return form;
}

// Implements the wait service: a non-empty text shows the form with that text, and an empty text
// hides it.
void showWaitMessage(const QString &text)
{
    QPointer<TFrmWait> &form = waitInstance();
    if (!form) {
        form = new TFrmWait;
        // Owned by the application object current when first shown.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, form.data(), &QObject::deleteLater);
    }
    // The label is set only when the text changes, which avoids a relayout on each repeated call.
    if (form->Label1->text() != text)
        form->Label1->setText(text);
    if (text.isEmpty()) {
        form->hide();
        return;
    }
    // Centring and raising happen only when the form appears, so a visible form the user has not
    // moved stays where it is.
    if (!form->isVisible()) {
        centreOnScreen(form);
        form->show();
        form->raise();
        // Let the window system map it, so the caller's busy loop does not hide it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Paints immediately instead of waiting for the event loop, which a caller busy in a long loop
    // would not run.
    form->repaint();
}

void destroyWaitForm()
{
    // Deleting null is harmless, so this works whether or not the form was ever made.
    delete waitInstance().data();
}

} // namespace

// Null until the first wait message, and null again once the form has been destroyed.
TFrmWait *waitForm()
{
    return waitInstance();
}

// ---------------------------------------------------------------------------
// Tfrm_inputbox

Tfrm_inputbox::Tfrm_inputbox(QWidget *parent)
    : QDialog(parent)
{
    // The dialog's font is set before the children are made, so they all inherit it.
    setObjectName(QStringLiteral("frm_inputbox"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(songti(16));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(300);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(buttonBitmap(QStringLiteral("ok")));
    // Neither button becomes a default, so Enter in the edit accepts only through returnPressed.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(buttonBitmap(QStringLiteral("undo")));
    BitBtn2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);

    // Enter in the edit and OK both return 1, and Cancel returns 2.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { done(1); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

void Tfrm_inputbox::reject()
{
    // Esc and the close box give 2, the same as Cancel.
    done(2);
}

// Implements the inputBox service: text is both the starting value and the answer, and it is left
// untouched when the dialog is cancelled.
static bool showInputDialog(const QString &caption, const QString &prompt, QString &text,
                            bool masked)
{
    Tfrm_inputbox form(QApplication::activeWindow());
    form.Edit1->setText(text);
    form.setWindowTitle(caption);
    form.Label1->setText(prompt);
    if (masked) {
        form.Edit1->setEchoMode(QLineEdit::Password);
        form.Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    // The size is recomputed after the prompt is set, so a long prompt wraps within a dialog tall
    // enough to show it.
    form.adjustSize();
    centreOnScreen(&form);
    form.Edit1->setFocus();
    // The starting text is selected, so typing replaces it.
    form.Edit1->selectAll();
    if (form.exec() != 1)
        return false;
    text = form.Edit1->text();
    return true;
}

// ---------------------------------------------------------------------------
// Tfrm_query_comm

Tfrm_query_comm::Tfrm_query_comm(db::Query *query, QWidget *parent)
    : QDialog(parent)
    , query(query)
{
    setObjectName(QStringLiteral("frm_query_comm"));
    setWindowTitle(QStringLiteral("通用查询"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The starting size fits the 60 and 350 pixel columns set in showEvent.
    resize(480, 400);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    ui::GridColumn id;
    id.fieldName = QStringLiteral("id");
    id.title = QStringLiteral("编码");
    ui::GridColumn mc;
    mc.fieldName = QStringLiteral("mc");
    mc.title = QStringLiteral("名称");
    // The grid shows only the query's id and mc fields, under these titles.
    DBGridEh1->setColumns({id, mc});
    DBGridEh1->setQuery(query);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter catches Enter in the grid before the grid handles it; see eventFilter.
    DBGridEh1->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    BitBtn1 = new QPushButton(QStringLiteral("确定[&O]"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(buttonBitmap(QStringLiteral("ok")));
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("取消[&C]"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setIcon(buttonBitmap(QStringLiteral("undo")));
    BitBtn2->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(Panel1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_query_comm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    // A double click picks the row just as OK does.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_query_comm::BitBtn1Click);
}

void Tfrm_query_comm::BitBtn1Click()
{
    // With no open, non-empty query the dialog stays open, so OK does nothing on an empty list.
    if (!query || !query->isOpen() || query->isEmpty())
        return;
    // The view row is mapped back to the query's row, since local sorting can reorder the grid;
    // the query is then moved to it before the dialog returns 1.
    const int row = DBGridEh1->sourceRow(DBGridEh1->currentIndex().row());
    if (row >= 0)
        query->setRecNo(row);
    done(1);
}

void Tfrm_query_comm::reject()
{
    done(2);
}

bool Tfrm_query_comm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the grid picks the current row and is consumed, so it is not passed on to the grid.
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtn1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_query_comm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The column widths are set after the base show, so they apply on each showing of the dialog.
    DBGridEh1->setColumnWidth(0, 60);
    DBGridEh1->setColumnWidth(1, 350);
    DBGridEh1->setFocus();
}

// Implements the queryPicker service: on 1 the query is positioned on the chosen record, and on 2
// it has not been moved by the dialog.
static int showQueryPickerDialog(db::Query &query)
{
    Tfrm_query_comm form(&query, QApplication::activeWindow());
    centreOnScreen(&form);
    return form.exec();
}

namespace {

// The module's dialogs serve the dialog services from the moment the library loads.
const bool registered = [] {
    // Runs during static initialisation, so the services point here before any code in the module
    // calls them.
    DialogImplementations &impl = dialogImplementations();
    impl.messageBox = &showMessageDialog;
    impl.apiMessageBox = &showApiMessage;
    impl.inputBox = &showInputDialog;
    impl.wait = &showWaitMessage;
    impl.queryPicker = &showQueryPickerDialog;
    addModuleLoadHook(nullptr, &destroyWaitForm);
    return true;
}();

} // namespace

// When respondToCustomDialog takes the dialog, its result is returned and the dialog is never
// shown; otherwise the dialog runs modally.
int execScreenDialog(QDialog *dialog, const QString &className)
{
    int result = 0;
    if (respondToCustomDialog(className, dialog->windowTitle(), &result, dialog))
        return result;
    return dialog->exec();
}

int execRegisteredScreen(QWidget *screen, const QString &className)
{
    if (auto *dialog = qobject_cast<QDialog *>(screen))
        return execScreenDialog(dialog, className);
    int result = 0;
    // The signature is checked in its normalised form, so only a method taking no arguments and
    // declared invokable is called; a widget without one returns 0.
    if (screen->metaObject()->indexOfMethod("ShowModal()") >= 0)
        QMetaObject::invokeMethod(screen, "ShowModal", Q_RETURN_ARG(int, result));
    return result;
}

} // namespace htsys
