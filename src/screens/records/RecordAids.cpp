/*
 * Opens the record editor's helper screens by class name and works with them without knowing their
 * types. createAid builds a registered screen with its opener as parent, and runAidModal runs it
 * modally until it closes or hides. aidText, setAidText and aidChosenCode read and write the
 * screen's children by object name. Every opener shares one element picker through a static
 * guarded pointer: elementPicker makes or re-parents it, and clickRecordText hands it the
 * placeholder under the caret.
 */
#include "records/RecordAids.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "records/BingLiRules.h"
#include "widgets/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace htsys::records {

QWidget *createAid(const QString &className, QWidget *owner)
{
    const FormFactory factory = findFormClass(className);
    // An empty factory means no screen is registered under that name, so the notice is shown and
    // the caller gets null; every caller has to check for it.
    if (!factory) {
        ui::ShowNotProvided(className);
        return nullptr;
    }
    QWidget *aid = factory(owner);
    // The opener frees what it opened.
    if (aid)
        aid->setAttribute(Qt::WA_DeleteOnClose, false);
    return aid;
}

namespace {

// Ends a modal run when the aid closes or hides.
class ModalEnd : public QObject
{
public:
    ModalEnd(QWidget *aid, QEventLoop *loop)
        : QObject(aid)
        , loop(loop)
    {
        aid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            loop->quit();
        return false;
    }

private:
    QEventLoop *loop;
};

} // namespace

int runAidModal(QWidget *aid, const QString &className)
{
    int result = 0;
    // When a scripted responder answers for this class, the aid is never shown and the responder's
    // result is returned as it is.
    if (respondToCustomDialog(className, aid->windowTitle(), &result, aid))
        return result;
    if (auto *dialog = qobject_cast<QDialog *>(aid))
        return dialog->exec();
    // A plain widget is made a modal window and run in a local event loop, which ModalEnd quits on
    // the widget's first hide or close.
    aid->setWindowFlag(Qt::Dialog, true);
    aid->setWindowModality(Qt::ApplicationModal);
    // The aid can be freed while the loop runs. The guard then turns null and 0 is returned
    // without touching the aid; ModalEnd is the aid's child, so it goes with it.
    QPointer<QWidget> guard(aid);
    QEventLoop loop;
    auto *end = new ModalEnd(aid, &loop);
    aid->show();
    loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return 0;
    delete end;
    // A widget that never set ModalResult gives 0, because an invalid QVariant converts to 0.
    return aid->property("ModalResult").toInt();
}

QString aidText(const QWidget *aid, const QString &child)
{
    // findChild searches all descendants, so the first child with that name at any depth is read.
    // A null aid or no match falls through every cast to an empty string.
    const QWidget *w = aid ? aid->findChild<QWidget *>(child) : nullptr;
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(w))
        return rich->toPlainText();
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    return QString();
}

bool setAidText(QWidget *aid, const QString &child, const QString &text)
{
    QWidget *w = aid ? aid->findChild<QWidget *>(child) : nullptr;
    // A drop-down can be read by aidText but is not written here: it reaches the false branch, as
    // a missing child does.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(w))
        rich->setPlainText(text);
    else if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else
        return false;
    return true;
}

QString aidChosenCode(const QWidget *aid, const QString &child)
{
    const auto *combo = aid ? aid->findChild<QComboBox *>(child) : nullptr;
    // No aid, no such drop-down, or no current item (index -1) each give an empty code.
    if (!combo || combo->currentIndex() < 0)
        return QString();
    const QString code = ui::currentCode(combo);
    return code.isEmpty() ? combo->currentData().toString() : code;
}

QPointer<QWidget> &sharedElementPicker()
{
    // As a function-local static, it is shared by every caller. The QPointer turns null by itself
    // when the picker is destroyed, whoever destroys it.
    static QPointer<QWidget> picker;
    return picker;
}

namespace {

bool isBelow(const QWidget *widget, const QWidget *ancestor)
{
    // The widget counts as below itself, because the first step compares it before climbing to its
    // parents.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

QWidget *elementPicker(QWidget *owner)
{
    QPointer<QWidget> &picker = sharedElementPicker();
    if (!picker) {
        picker = createAid(QStringLiteral("TfrmHealthSelect"), owner);
        return picker;
    }
    // A modal window takes no input from windows that are not its own: the picker of the
    // record editor moves to the enlarge editor shown over it.
    const QWidget *modal = QApplication::activeModalWidget();
    // The picker is re-parented only when the owner lies under the active modal window and the
    // picker does not; passing the old flags keeps the picker a separate window.
    if (owner && modal && isBelow(owner, modal) && !isBelow(picker, modal))
        picker->setParent(owner, picker->windowFlags());
    return picker;
}

void placeElementPicker(QWidget *picker, QWidget *opener, QWidget *target)
{
    // Example: with the cursor at (50, 20) within the opener and the opener's geometry at left
    // 100, top 200, the picker moves to (160, 260).
    const QPoint at = opener->mapFromGlobal(QCursor::pos());
    picker->setProperty("TargetControl", QVariant::fromValue<QObject *>(target));
    picker->move(opener->geometry().left() + at.x() + 10, opener->geometry().top() + at.y() + 40);
    picker->resize(target->width(), picker->height());
}

void clickRecordText(QWidget *opener, QPlainTextEdit *text, bool angleBrackets)
{
    // A blank text returns before the picker is touched, so an open picker stays as it is.
    if (text->toPlainText().trimmed().isEmpty())
        return;
    const QString placeholder
        = FindPlaceholderAtCaret(text->toPlainText(), text->textCursor().position(), angleBrackets);
    if (placeholder.isEmpty()) {
        // Only a picker that already exists is hidden; none is made just to be hidden.
        if (QWidget *picker = sharedElementPicker())
            picker->hide();
        return;
    }
    // The picker looks the element up and places itself as it does for every opener.
    if (QWidget *picker = elementPicker(opener))
        QMetaObject::invokeMethod(picker, "OpenElementPicker", Q_ARG(QWidget *, opener),
                                  Q_ARG(QWidget *, text), Q_ARG(QString, placeholder));
}

} // namespace htsys::records
