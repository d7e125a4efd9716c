/*
 * Supplies the common base of the screens: free functions read the configured language, derive a
 * form's name, swap captions for those of a per-language ini file and map help keys to help files.
 * Tf_base binds F1 to help, runs FormCreate and then FormShow on its first show, closes its
 * queries once when destroyed and can run itself in a nested event loop. TfrmBase builds the
 * toolbar and sends each click to a virtual handler that checks one character of the rights
 * string. It enables "保存" when the operator edits a control and asks before closing or starting
 * anew while changes are unsaved. FormCreate sets up the controls and reads the rights, and
 * FormShow then sets the title and hides buttons the rights deny.
 */
#include "BaseForms.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "IniFile.h"
#include "ModuleContext.h"
#include "Options.h"
#include "PrintServices.h"
#include "Settings.h"
#include "os/OsServices.h"
#include "stores/UnitStore.h"
#include "widgets/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

const QString HelpFile = QStringLiteral("Help/help.ini");
const QString HelpSection = QStringLiteral("Apothecia");

// The widgets of a form, in creation order, without those of forms embedded in it.
void collectOwned(QWidget *root, QList<QWidget *> *out)
{
    // Depth-first, so each widget comes right after its parent. Embedded Tf_base forms and
    // separate windows are skipped together with their children, so an outer form never translates
    // or sets up their controls.
    for (QObject *child : root->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || qobject_cast<Tf_base *>(w) || w->isWindow())
            continue;
        out->append(w);
        collectOwned(w, out);
    }
}

} // namespace

QString configuredLanguage()
{
    return ReadIniString(QStringLiteral("language"), QStringLiteral("language"),
                         QStringLiteral("config.ini"))
        .trimmed();
}

QString formName(const QWidget *form)
{
    if (!form)
        return QString();
    if (!form->objectName().isEmpty())
        return form->objectName();
    const QString name = plainClassName(form);
    // Only a leading "T" is dropped; e.g. class name "Tfrm_ybjxcgl" gives "frm_ybjxcgl", while
    // "frmX" stays "frmX".
    return name.startsWith(QLatin1Char('T')) ? name.mid(1) : name;
}

void TranslateFormCaptions(QWidget *form, const QString &language)
{
    if (!form || language.isEmpty())
        return;
    // The file name is the language itself, e.g. language "English" reads "English.ini"; when that
    // file is missing every caption is kept.
    const IniFile ini(AppPaths::file(language + QStringLiteral(".ini")));
    if (!ini.exists())
        return;
    const QString section = formName(form);
    const QString prefix = section + QLatin1Char('$');
    auto lookup = [&](const QString &key, auto apply) {
        if (ini.hasKey(section, key))
            apply(ini.readString(section, key));
    };
    QList<QWidget *> widgets;
    collectOwned(form, &widgets);
    for (QWidget *w : std::as_const(widgets)) {
        const QString key = prefix + w->objectName();
        // An unnamed widget would only give the key "form$", so it is skipped.
        if (w->objectName().isEmpty())
            continue;
        if (auto *grid = qobject_cast<ui::DataGrid *>(w)) {
            // Column keys add the column index, e.g. "frm_x$DBGridEh1$0" for the first column;
            // applyColumns runs even when no title matched.
            for (int c = 0; c < grid->columnCount(); ++c)
                lookup(key + QLatin1Char('$') + QString::number(c),
                       [&](const QString &t) { grid->column(c).title = t; });
            grid->applyColumns();
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            // Widget types not listed here (radio buttons, edits) keep their text.
            lookup(key, [&](const QString &t) { label->setText(t); });
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            lookup(key, [&](const QString &t) { box->setText(t); });
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            lookup(key, [&](const QString &t) { button->setText(t); });
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            lookup(key, [&](const QString &t) { tool->setText(t); });
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            lookup(key, [&](const QString &t) { group->setTitle(t); });
        }
    }
}

QString LookupHelpTopic(const QString &helpKey)
{
    IniFile ini(AppPaths::file(HelpFile));
    if (!ini.exists())
        return QString();
    const QString topic = ini.readString(HelpSection, helpKey).trimmed();
    // The key is added only when absent, so a listed key with an empty value is not rewritten on
    // every lookup.
    if (topic.isEmpty() && !ini.hasKey(HelpSection, helpKey)) {
        // The file collects every form asked for, for the help writers to fill in.
        ini.writeString(HelpSection, helpKey, QString());
        ini.save();
    }
    return topic;
}

bool OpenHelpTopic(const QString &helpKey)
{
    const QString topic = LookupHelpTopic(helpKey);
    if (topic.isEmpty())
        return false;
    // "file.chm::/page.htm": the viewer is given the file; a missing file is its to report.
    const QString file = topic.section(QStringLiteral("::"), 0, 0);
    os::services().openUrl(AppPaths::file(QStringLiteral("Help/") + file));
    return true;
}

// ---------------------------------------------------------------------------
// Tf_base

Tf_base::Tf_base(QWidget *parent)
    : QWidget(parent)
{
    // Closing the form deletes it, which is why a screen its opener frees has to clear this
    // attribute.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    helpAction = new QAction(this);
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 fires only while the focus is inside this form, so an embedded form answers with its own
    // help key.
    helpAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(helpAction, &QAction::triggered, this, &Tf_base::ShowHelp);
    addAction(helpAction);
}

Tf_base::~Tf_base()
{
    // In a destructor the virtual call reaches only Tf_base::FormDestroy, never a derived
    // override; the destroyed flag makes the call a no-op when FormDestroy already ran.
    FormDestroy();
}

QString Tf_base::GetHelpKey() const
{
    return formName(this);
}

void Tf_base::ShowHelpMissing()
{
    ShowApiMessageBox(QStringLiteral("未找到对应的帮助文件，重装安装可能解决此问题!"),
                      QStringLiteral("错误"), MB_OK | MB_ICONERROR);
}

void Tf_base::ShowHelp()
{
    const QString key = GetHelpKey();
    // An empty help key shows nothing; a key with no topic reports the missing help.
    if (!key.isEmpty() && !OpenHelpTopic(key))
        ShowHelpMissing();
}

void Tf_base::FormCreate()
{
    // Marks the form as created so the first show does not run FormCreate a second time.
    created = true;
    if (objectName().isEmpty())
        setObjectName(formName(this));
    languageName = configuredLanguage();
}

void Tf_base::FormShow()
{
    // Read again on each FormShow; an empty language or "chinese" in any letter case leaves the
    // captions untranslated.
    languageName = configuredLanguage();
    if (!languageName.isEmpty() && languageName.toUpper() != QLatin1String("CHINESE"))
        TranslateFormCaptions(this, languageName);
}

void Tf_base::FormClose() {}

void Tf_base::FormDestroy()
{
    if (destroyed)
        return;
    destroyed = true;
    // findChildren searches recursively, so queries of embedded forms are closed as well.
    const auto queries = findChildren<db::Query *>();
    for (db::Query *q : queries)
        if (q->isOpen())
            q->close();
}

bool Tf_base::FormCloseQuery()
{
    return true;
}

void Tf_base::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // showEvent comes on every show; the flag limits FormCreate and FormShow to the first.
    if (shownOnce)
        return;
    shownOnce = true;
    if (!created)
        FormCreate();
    FormShow();
}

void Tf_base::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the form open and any modal loop running.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // Ends the nested loop so runModal can return.
    if (modalLoop)
        modalLoop->quit();
}

int Tf_base::runModal()
{
    ModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop = &loop;
    // DialogExec blocks here until closeEvent quits the loop; modalLoop points to this stack loop
    // only while it runs.
    loop.exec(QEventLoop::DialogExec);
    modalLoop = nullptr;
    return ModalResult;
}

void Tf_base::closeWith(int result)
{
    // The result is stored before closing so runModal returns it; if FormCloseQuery refuses, the
    // form stays open with this result already set.
    ModalResult = result;
    close();
}

// ---------------------------------------------------------------------------
// TfrmBase

namespace {

// Button of each character of the rights string, and the button whose visibility
// the character decides on show (null: none).
struct RightButton
{
    // Entry n-1 belongs to right n; shown names the button hidden when that right is not exactly
    // '1'.
    QToolButton *TfrmBase::*clicked;
    QToolButton *TfrmBase::*shown;
};

const RightButton RightsTable[8] = {
    {&TfrmBase::ToolButton1, &TfrmBase::ToolButton1}, // 新建
    {&TfrmBase::ToolButton7, &TfrmBase::ToolButton7}, // 查询
    {&TfrmBase::ToolButton3, &TfrmBase::ToolButton3}, // 作废
    {&TfrmBase::ToolButton2, nullptr},                // 保存
    {&TfrmBase::ToolButton4, &TfrmBase::ToolButton4}, // 审核
    {&TfrmBase::ToolButton6, &TfrmBase::ToolButton5}, // 结案 (shows 导出)
    {&TfrmBase::ToolButton8, &TfrmBase::ToolButton8}, // 打印
    {&TfrmBase::ToolButton9, &TfrmBase::ToolButton9}, // 设计
};

} // namespace

TfrmBase::TfrmBase(QWidget *parent)
    : Tf_base(parent)
{
    setWindowTitle(QStringLiteral("基础模块一"));
    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    ToolBar1 = new QWidget(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto *buttons = new QHBoxLayout(ToolBar1);
    buttons->setContentsMargins(2, 2, 2, 2);
    buttons->setSpacing(1);
    // The button is passed by reference, so the new widget is stored into the member itself.
    auto make = [&](QToolButton *&button, const char *name, const QString &caption) {
        button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        buttons->addWidget(button);
    };
    // Buttons appear in this call order, not in member number order, so 刷新 and 引用 sit between 保存
    // and 作废.
    make(ToolButton1, "ToolButton1", QStringLiteral("新建"));
    make(ToolButton2, "ToolButton2", QStringLiteral("保存"));
    make(ToolButton13, "ToolButton13", QStringLiteral("刷新"));
    make(ToolButton12, "ToolButton12", QStringLiteral("引用"));
    make(ToolButton3, "ToolButton3", QStringLiteral("作废"));
    make(ToolButton4, "ToolButton4", QStringLiteral("审核"));
    make(ToolButton5, "ToolButton5", QStringLiteral("导出"));
    make(ToolButton6, "ToolButton6", QStringLiteral("结案"));
    make(ToolButton7, "ToolButton7", QStringLiteral("查询"));
    make(ToolButton8, "ToolButton8", QStringLiteral("打印"));
    make(ToolButton9, "ToolButton9", QStringLiteral("设计"));
    make(ToolButton10, "ToolButton10", QStringLiteral("帮助"));
    make(ToolButton11, "ToolButton11", QStringLiteral("退出"));
    buttons->addStretch(1);
    // "保存" starts disabled; setModified enables it on the operator's first edit.
    ToolButton2->setEnabled(false);
    auto *bar = new QVBoxLayout(CoolBar1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(ToolBar1);

    Panel1 = new QLabel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    QFont title = Panel1->font();
    title.setPixelSize(16);
    title.setBold(true);
    Panel1->setFont(title);
    Panel1->setMinimumHeight(28);

    // Created without a connection; FormCreate gives it the main connection.
    QTemp = new db::Query(nullptr, this);
    QTemp->setObjectName(QStringLiteral("QTemp"));

    // Derived screens add their own widgets below the toolbar and title.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CoolBar1);
    layout->addWidget(Panel1);

    const std::pair<QToolButton *, bool (TfrmBase::*)()> handlers[] = {
        {ToolButton1, &TfrmBase::ToolButton1Click},   {ToolButton3, &TfrmBase::ToolButton3Click},
        {ToolButton4, &TfrmBase::ToolButton4Click},   {ToolButton5, &TfrmBase::ToolButton5Click},
        {ToolButton6, &TfrmBase::ToolButton6Click},   {ToolButton7, &TfrmBase::ToolButton7Click},
        {ToolButton8, &TfrmBase::ToolButton8Click},   {ToolButton9, &TfrmBase::ToolButton9Click},
        {ToolButton10, &TfrmBase::ToolButton10Click}, {ToolButton11, &TfrmBase::ToolButton11Click},
        {ToolButton12, &TfrmBase::ToolButton12Click}, {ToolButton13, &TfrmBase::ToolButton13Click},
    };
    // Handler results are ignored here; the init-capture copies the member pointer because a
    // structured binding cannot be captured directly in C++17.
    for (const auto &[button, handler] : handlers)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { (this->*handler)(); });
    // The save button is switched off only once the screen's save went through.
    connect(ToolButton2, &QToolButton::clicked, this, [this] {
        if (ToolButton2Click())
            ToolButton2->setEnabled(false);
    });
}

QString TfrmBase::GetFormKey() const
{
    return formName(this);
}

void TfrmBase::setRights(const QString &rights)
{
    rightsString = rights;
}

bool TfrmBase::hasRight(int n) const
{
    // E.g. rights "10100000": hasRight(1) and hasRight(3) are true, hasRight(2) is false, and
    // hasRight(9) or hasRight(0) is false because it lies outside the string.
    if (n < 1 || n > rightsString.size())
        return false;
    const QChar c = rightsString.at(n - 1);
    return c >= QLatin1Char('1') && c <= QLatin1Char('9');
}

bool TfrmBase::checkRight(int n)
{
    if (hasRight(n))
        return true;
    ShowApiMessageBox(QStringLiteral("无权限！"), QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
    return false;
}

void TfrmBase::applyRightsVisibility()
{
    for (int n = 1; n <= 8; ++n) {
        QToolButton *TfrmBase::*shown = RightsTable[n - 1].shown;
        // Visibility needs exactly '1', whereas hasRight accepts '1' to '9': a right of '2' allows
        // the click but hides the button. A string that is too short also hides; buttons are
        // hidden here and never shown again.
        if (shown && (n > rightsString.size() || rightsString.at(n - 1) != QLatin1Char('1')))
            (this->*shown)->setVisible(false);
    }
}

bool TfrmBase::isModified() const
{
    // A hidden "保存" means never modified, so no close or discard question is asked.
    return !ToolButton2->isHidden() && ToolButton2->isEnabled();
}

void TfrmBase::setModified()
{
    if (!ToolButton2->isHidden())
        ToolButton2->setEnabled(true);
}

void TfrmBase::readRights()
{
    QTemp->setConnection(ctx().MainConnection);
    // Without a connection or without the ACCESS column in TR_LOGIN, all eight rights are granted.
    if (!ctx().MainConnection
        || !ColumnExists(QStringLiteral("TR_LOGIN"), QStringLiteral("ACCESS"))) {
        rightsString = QStringLiteral("11111111");
        return;
    }
    db::UnitStore(*QTemp).readAccess(ctx().PersonId, rightsString);
}

void TfrmBase::trackChanges(QWidget *control)
{
    // Only what the operator does counts; values the screen loads do not.
    auto byOperator = [this, control] {
        // Programmatic value changes are ignored unless the control or one of its descendants
        // holds the focus.
        if (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
            setModified();
    };
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // textEdited and activated are emitted only on user action, so they need no focus check.
        connect(edit, &QLineEdit::textEdited, this, [this] { setModified(); });
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        connect(combo, &QComboBox::activated, this, [this] { setModified(); });
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { setModified(); });
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(control)) {
        connect(date, &QDateTimeEdit::dateTimeChanged, this, byOperator);
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        connect(spin, &QSpinBox::valueChanged, this, byOperator);
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(control)) {
        connect(real, &QDoubleSpinBox::valueChanged, this, byOperator);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        // Push and tool buttons are not tracked; only check boxes and radio buttons count as
        // edits.
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
            connect(button, &QAbstractButton::clicked, this, [this] { setModified(); });
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(control)) {
        connect(text, &QPlainTextEdit::textChanged, this, byOperator);
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        connect(rich, &QTextEdit::textChanged, this, byOperator);
    }
}

void TfrmBase::setupControls()
{
    QList<QWidget *> widgets;
    collectOwned(this, &widgets);
    for (QWidget *w : std::as_const(widgets)) {
        // Grids take the tooltip colour as background with pale yellow alternate rows; continue
        // keeps them out of the change tracking and Enter handling.
        if (auto *grid = qobject_cast<ui::DataGrid *>(w)) {
            SetupGrid(grid, false, ctx().GridTitleButtons, ctx().GridLocalSort);
            QPalette p = grid->palette();
            p.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
            p.setColor(QPalette::AlternateBase, QColor(255, 255, 128));
            grid->setPalette(p);
            grid->setAlternatingRowColors(true);
            continue;
        }
        // The combo's own edit is wired through the combo, so handling it again would connect its
        // signals twice.
        if (w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget()))
            continue; // the line edit inside a combo box
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
            || qobject_cast<QDateTimeEdit *>(w))
            w->installEventFilter(this); // Enter moves on
        // Widget types trackChanges does not know are left alone.
        trackChanges(w);
    }
}

void TfrmBase::FormCreate()
{
    Tf_base::FormCreate();
    // Needs a running connection context; readRights sets the connection again before reading.
    QTemp->setConnection(ctx().MainConnection);
    recordKey.clear();
    setupControls();
    readRights();
}

void TfrmBase::FormShow()
{
    Tf_base::FormShow();
    // The caption as it stands at the first show, with a leading space as padding.
    Panel1->setText(QLatin1Char(' ') + ctx().FormCaption);
    applyRightsVisibility();
}

bool TfrmBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *w = qobject_cast<QWidget *>(watched);
        // Enter while a combo's popup is open is left to the combo to pick the item.
        const bool popupOpen = qobject_cast<QComboBox *>(watched)
                               && static_cast<QComboBox *>(watched)->view()->isVisible();
        if (w && !popupOpen && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Consuming the key keeps the control from also acting on Enter.
            focusNextChild();
            return true;
        }
    }
    return Tf_base::eventFilter(watched, event);
}

bool TfrmBase::FormCloseQuery()
{
    if (!isModified())
        return true;
    return ShowApiMessageBox(QStringLiteral("数据已经修改，现在是否退出？"), QStringLiteral("询问"),
                             MB_OKCANCEL | MB_ICONQUESTION)
           == IDOK;
}

bool TfrmBase::ToolButton1Click()
{
    if (!checkRight(1))
        return false;
    // Cancelling the discard returns false, so a derived handler stops before clearing its data.
    if (isModified()
        && ShowApiMessageBox(QStringLiteral("数据已经修改，现在是否放弃？"), QStringLiteral("询问"),
                             MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return false;
    recordKey.clear();
    ToolButton2->setEnabled(false);
    return true;
}

bool TfrmBase::ToolButton2Click()
{
    return checkRight(4);
}

bool TfrmBase::ToolButton3Click()
{
    return checkRight(3);
}

bool TfrmBase::ToolButton4Click()
{
    return checkRight(5);
}

bool TfrmBase::ToolButton5Click()
{
    ExportGrids(this);
    return true;
}

bool TfrmBase::ToolButton6Click()
{
    return checkRight(6);
}

bool TfrmBase::ToolButton7Click()
{
    return checkRight(2);
}

bool TfrmBase::ToolButton8Click()
{
    return checkRight(7);
}

bool TfrmBase::ToolButton9Click()
{
    if (!checkRight(8))
        return false;
    // Display option 20 above zero refuses design even when right 8 is granted.
    if (ReadDisplayOption(20) > 0) {
        ShowApiMessageBox(QStringLiteral("对不起，系统不允许你设计报表"),
                          QGuiApplication::applicationDisplayName(), MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool TfrmBase::ToolButton10Click()
{
    ShowHelp();
    return true;
}

bool TfrmBase::ToolButton11Click()
{
    // When a screen has changed this button's caption, the first click only restores "退出", and the
    // next click exits.
    if (ToolButton11->text() != QStringLiteral("退出")) {
        ToolButton11->setText(QStringLiteral("退出"));
        return false;
    }
    exitScreen();
    return true;
}

bool TfrmBase::ToolButton12Click()
{
    return true;
}

bool TfrmBase::ToolButton13Click()
{
    return true;
}

void TfrmBase::exitScreen()
{
    const QPointer<QWidget> container
        = qobject_cast<QWidget *>(property("hostContainer").value<QObject *>());
    // A screen counts as embedded only while its "hostContainer" property still points to a living
    // widget.
    const bool embedded = !container.isNull();
    // The host hears of the screen only when it really closed (the operator may keep
    // it open to save first).
    if (close() && embedded)
        notifyHostScreenClosed(container);
}

} // namespace htsys
