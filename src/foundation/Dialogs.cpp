/*
 * Routes each dialog of the module either to an installed DialogResponder or to a real
 * implementation. Each Show and Choose function first checks the file-wide responder pointer. When
 * one is set, it packs its arguments into a DialogRequest and converts the responder's answer to
 * its own result. Otherwise it calls the function registered in dialogImplementations, or a Qt
 * file dialog. When neither exists, message boxes return a cancel result and the input query
 * reports cancelled.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace htsys {

namespace {
DialogResponder *responder = nullptr;

QWidget *activeWindow()
{
    return QApplication::activeWindow();
}

// Called only after the caller has checked that a responder is installed.
QVariant ask(const DialogRequest &request)
{
    return responder->respond(request);
}
} // namespace

DialogImplementations &dialogImplementations()
{
    static DialogImplementations impl;
    return impl;
}

DialogResponder *setDialogResponder(DialogResponder *r)
{
    DialogResponder *previous = responder;
    responder = r;
    return previous;
}

DialogResponder *dialogResponder()
{
    return responder;
}

int ShowMessageBox(const QString &text, const QString &caption, const QString &iconName, int kind)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::Message;
        r.text = text;
        r.caption = caption;
        r.icon = iconName;
        r.buttons = kind;
        // Kinds 1 and 2 have an OK button, so Enter is recorded as answering 1. Other kinds have
        // no button and record 0.
        r.defaultButton = kind == 1 || kind == 2 ? 1 : 0;
        return ask(r).toInt();
    }
    if (auto f = dialogImplementations().messageBox)
        return f(text, caption, iconName, kind);
    // With neither a responder nor a registered box, the result is 2, the same value as Cancel or
    // Esc.
    return 2;
}

int ShowApiMessageBox(const QString &text, const QString &caption, int flags)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::ApiMessage;
        r.text = text;
        r.caption = caption;
        r.buttons = flags;
        r.defaultButton = apiDefaultButton(flags);
        return ask(r).toInt();
    }
    if (auto f = dialogImplementations().apiMessageBox)
        return f(text, caption, flags);
    return IDCANCEL;
}

QString ShowInputBox(const QString &caption, const QString &prompt, const QString &defaultText,
                     bool masked)
{
    QString text = defaultText;
    return ShowInputQuery(caption, prompt, text, masked) ? text : QString();
}

bool ShowInputQuery(const QString &caption, const QString &prompt, QString &text, bool masked)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::Input;
        r.caption = caption;
        r.text = prompt;
        r.defaultText = text;
        r.masked = masked;
        r.defaultButton = IDOK;
        const QVariant answer = ask(r);
        // An invalid QVariant or a null text means cancelled. An empty but non-null text is an OK
        // with nothing typed, so text is overwritten only on OK.
        if (!answer.isValid() || answer.toString().isNull())
            return false;
        text = answer.toString();
        return true;
    }
    // The implementation writes into a copy, so text stays unchanged when it returns false or when
    // none is registered.
    QString value = text;
    if (auto f = dialogImplementations().inputBox; f && f(caption, prompt, value, masked)) {
        text = value;
        return true;
    }
    return false;
}

int apiDefaultButton(int flags)
{
    QList<int> buttons;
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        buttons = {IDOK, IDCANCEL};
        break;
    case MB_YESNOCANCEL:
        buttons = {IDYES, IDNO, IDCANCEL};
        break;
    case MB_YESNO:
        buttons = {IDYES, IDNO};
        break;
    default:
        buttons = {IDOK};
        break;
    }
    // The default-button bits give an index into the button list, and an index past the end falls
    // back to the first button. For example, MB_YESNO | MB_DEFBUTTON3 gives index 2 of two
    // buttons, and so IDYES.
    const int chosen = (flags & 0xF00) >> 8; // MB_DEFBUTTON2 is 1, MB_DEFBUTTON3 is 2
    return buttons.value(chosen, buttons.first());
}

void ShowWait(const QString &text)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::Wait;
        r.text = text;
        // The answer to a wait request is ignored.
        ask(r);
        return;
    }
    if (auto f = dialogImplementations().wait)
        f(text);
}

void ShowWaitMessage(const QString &text)
{
    ShowWait(text);
}

QString ChooseOpenFile(const QString &caption, const QString &filter, const QString &dir)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::OpenFile;
        r.caption = caption;
        r.text = filter;
        r.defaultText = dir;
        return ask(r).toString();
    }
    return QFileDialog::getOpenFileName(activeWindow(), caption, dir, filter);
}

QString ChooseSaveFile(const QString &caption, const QString &filter, const QString &suggested)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::SaveFile;
        r.caption = caption;
        r.text = filter;
        r.defaultText = suggested;
        return ask(r).toString();
    }
    return QFileDialog::getSaveFileName(activeWindow(), caption, suggested, filter);
}

QString ChooseFolder(const QString &caption, const QString &dir)
{
    if (responder) {
        DialogRequest r;
        r.kind = DialogRequest::Folder;
        r.caption = caption;
        r.defaultText = dir;
        return ask(r).toString();
    }
    return QFileDialog::getExistingDirectory(activeWindow(), caption, dir);
}

bool respondToCustomDialog(const QString &className, const QString &caption, int *result,
                           QObject *dialog)
{
    // Without a responder the caller shows the dialog itself, and result is left untouched.
    if (!responder)
        return false;
    DialogRequest r;
    r.kind = DialogRequest::Custom;
    r.name = className;
    r.caption = caption;
    r.dialog = dialog;
    const int answer = ask(r).toInt();
    if (result)
        *result = answer;
    return true;
}

} // namespace htsys
