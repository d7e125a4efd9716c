// The module's dialog services. Every message box, question, input box, pick
// dialog, file dialog and wait form of the screens goes through here, so tests
// can answer them from a script.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace htsys {

namespace db {
class Query;
}

// Flags and results of ShowApiMessageBox (the values of the system message box).
enum ApiFlags {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button is the default (Enter chooses it)
    MB_DEFBUTTON3 = 0x200,
};
enum ApiResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What a dialog asked; handed to the responder.
struct DialogRequest
{
    enum Kind { Message, ApiMessage, Input, Picker, OpenFile, SaveFile, Folder, Wait, Custom };
    Kind kind = Message;
    QString caption;
    QString text;          // message text, input prompt, wait text, or the file filter
    QString icon;          // "wring", "question", "error", "ok", "info" (Message)
    int buttons = 0;       // kind of ShowMessageBox, or the flags of ShowApiMessageBox
    int defaultButton = 0; // the result of the button Enter chooses (0: none)
    QString defaultText;
    bool masked = false;
    db::Query *query = nullptr; // Picker: the rows offered
    QString name;               // Custom: the dialog's class name
    QObject *dialog = nullptr;  // Custom: the dialog itself, which a responder may fill in
};

// Answers dialogs instead of showing them (tests, batch runs).
class DialogResponder
{
public:
    virtual ~DialogResponder() = default;
    // The answer: an int result for messages, pickers and custom dialogs; a text
    // for inputs (nothing or a null text = cancelled, an empty text = OK with nothing
    // typed) and file dialogs (empty = cancelled). Wait requests are only recorded.
    virtual QVariant respond(const DialogRequest &request) = 0;
};

// Installs a responder (null: show real dialogs). Returns the previous one.
DialogResponder *setDialogResponder(DialogResponder *responder);
DialogResponder *dialogResponder();

// The caption of the module's message boxes.
inline QString messageCaption()
{
    return QStringLiteral("tarnsoft");
}

// Message dialog with an icon: kind 1 one button "确定[&Y]", kind 2 adds "取消[&N]",
// other kinds no button. 1 for OK, 2 for Cancel or Esc.
int ShowMessageBox(const QString &text, const QString &caption, const QString &iconName, int kind);
// The plain system-style message box; returns IDOK, IDCANCEL, IDYES or IDNO.
int ShowApiMessageBox(const QString &text, const QString &caption, int flags);
// The one-line input box; the typed text on OK, else an empty text.
QString ShowInputBox(const QString &caption, const QString &prompt, const QString &defaultText,
                     bool masked = false);
// The input box telling OK from cancelling: true and the typed text (possibly
// empty) on OK; false and the text unchanged otherwise. A responder cancels by
// answering nothing or a null text.
bool ShowInputQuery(const QString &caption, const QString &prompt, QString &text,
                    bool masked = false);
// Shows, updates or (with an empty text) hides the wait form.
void ShowWait(const QString &text);
void ShowWaitMessage(const QString &text);
// File dialogs: the chosen path, or empty when cancelled.
QString ChooseOpenFile(const QString &caption, const QString &filter,
                       const QString &dir = QString());
QString ChooseSaveFile(const QString &caption, const QString &filter,
                       const QString &suggested = QString());
QString ChooseFolder(const QString &caption, const QString &dir = QString());

// The result of the button of ShowApiMessageBox that Enter chooses, by its flags.
int apiDefaultButton(int flags);

// Real implementations behind the services; the module's dialogs register themselves
// here when the library loads.
struct DialogImplementations
{
    int (*messageBox)(const QString &, const QString &, const QString &, int) = nullptr;
    int (*apiMessageBox)(const QString &, const QString &, int) = nullptr;
    // Caption, prompt, the text (default in, typed text out), masked; true on OK.
    bool (*inputBox)(const QString &, const QString &, QString &, bool) = nullptr;
    void (*wait)(const QString &) = nullptr;
    int (*queryPicker)(db::Query &) = nullptr;
};
DialogImplementations &dialogImplementations();

// Asks the responder about a screen's own modal dialog (by class name). Returns
// true and the result when a responder answered; false means: show it for real.
// The dialog, when given, is handed to the responder before it answers.
bool respondToCustomDialog(const QString &className, const QString &caption, int *result,
                           QObject *dialog = nullptr);

} // namespace htsys
