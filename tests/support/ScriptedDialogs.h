// A dialog responder for tests: records every dialog and answers from a queue.
// A dialog that was not expected fails the test.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QVariant>

#include <deque>
#include <functional>

namespace htsys::test {

struct RecordedDialog
{
    DialogRequest::Kind kind;
    QString caption;
    QString text;
    QString icon;
    int buttons = 0;
    QString name;
    int defaultButton = 0; // the result Enter would give
};

class ScriptedDialogs : public DialogResponder
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Queues the answer of the next dialog (any kind except wait forms).
    ScriptedDialogs &answer(const QVariant &value);
    // Queues the answer of the next screen's own modal dialog: fill gets the dialog (to set
    // its controls as the operator would) and returns the dialog's result.
    using DialogFill = std::function<int(QObject *dialog)>;
    ScriptedDialogs &answerDialog(DialogFill fill);
    // Any number of message boxes (Message and ApiMessage) are answered with OK
    // without being queued; they are still recorded.
    ScriptedDialogs &acceptMessages(bool accept = true);

    // Called as each dialog shows, before it is answered: what the test looks at then.
    ScriptedDialogs &whenShown(std::function<void(const RecordedDialog &)> look);

    QVariant respond(const DialogRequest &request) override;

    const QList<RecordedDialog> &shown() const { return recorded; }
    // Dialogs other than wait forms.
    QList<RecordedDialog> dialogs() const;
    // The texts of the message boxes shown.
    QStringList messages() const;
    int pending() const { return int(answers.size()); }
    void clear()
    {
        recorded.clear();
        answers.clear();
        fills.clear();
    }

private:
    DialogResponder *previous = nullptr;
    std::deque<QVariant> answers;
    std::deque<DialogFill> fills; // by position in answers (a null fill: a plain answer)
    QList<RecordedDialog> recorded;
    bool autoAccept = false;
    std::function<void(const RecordedDialog &)> onShown;
};

} // namespace htsys::test
