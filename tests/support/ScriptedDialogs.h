// A dialog responder for tests: records every dialog and answers from a queue.
// A dialog that was not expected fails the test.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QVariant>

#include <deque>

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
    // Any number of message boxes (Message and ApiMessage) are answered with OK
    // without being queued; they are still recorded.
    ScriptedDialogs &acceptMessages(bool accept = true);

    QVariant respond(const DialogRequest &request) override;

    const QList<RecordedDialog> &shown() const { return recorded; }
    // Dialogs other than wait forms.
    QList<RecordedDialog> dialogs() const;
    // The texts of the message boxes shown.
    QStringList messages() const;
    int pending() const { return int(answers.size()); }
    void clear() { recorded.clear(); answers.clear(); }

private:
    DialogResponder *previous = nullptr;
    std::deque<QVariant> answers;
    QList<RecordedDialog> recorded;
    bool autoAccept = false;
};

} // namespace htsys::test
