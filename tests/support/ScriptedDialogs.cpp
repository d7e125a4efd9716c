/*
 * Installs itself as the dialog responder for its lifetime and puts the previous responder back
 * when destroyed. Answers and fills are queued side by side, so the n-th fill belongs to the n-th
 * answer. respond records every request and lets the whenShown callback look at it. It then
 * answers from the queue, or auto-accepts a message, or else fails the test.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace htsys::test {

ScriptedDialogs::ScriptedDialogs()
{
    previous = setDialogResponder(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogResponder(previous);
}

ScriptedDialogs &ScriptedDialogs::answer(const QVariant &value)
{
    answers.push_back(value);
    // A null fill keeps fills aligned with answers and marks a plain answer.
    fills.push_back(nullptr);
    return *this;
}

ScriptedDialogs &ScriptedDialogs::answerDialog(DialogFill fill)
{
    answers.push_back(QVariant());
    fills.push_back(std::move(fill));
    return *this;
}

ScriptedDialogs &ScriptedDialogs::acceptMessages(bool accept)
{
    autoAccept = accept;
    return *this;
}

ScriptedDialogs &ScriptedDialogs::whenShown(std::function<void(const RecordedDialog &)> look)
{
    onShown = std::move(look);
    return *this;
}

QVariant ScriptedDialogs::respond(const DialogRequest &r)
{
    recorded.append({r.kind, r.caption, r.text, r.icon, r.buttons, r.name, r.defaultButton});
    if (onShown)
        onShown(recorded.last());
    // Wait forms are recorded but take nothing from the queue.
    if (r.kind == DialogRequest::Wait)
        return QVariant();
    if (!answers.empty()) {
        QVariant v = answers.front();
        DialogFill fill = fills.front();
        answers.pop_front();
        fills.pop_front();
        if (fill) {
            // A fill only fits a screen's own Custom dialog; for any other kind the fill is
            // dropped, the test fails and the dialog is answered with 2.
            if (r.kind != DialogRequest::Custom) {
                ADD_FAILURE() << "a dialog answer was queued, but the next dialog is \""
                              << r.caption.toStdString() << "\" \"" << r.text.toStdString() << "\"";
                return 2;
            }
            return fill(r.dialog);
        }
        return v;
    }
    if (autoAccept && (r.kind == DialogRequest::Message || r.kind == DialogRequest::ApiMessage))
        return r.kind == DialogRequest::ApiMessage ? IDOK : 1;
    ADD_FAILURE() << "unexpected dialog: caption \"" << r.caption.toStdString() << "\" text \""
                  << r.text.toStdString() << "\" class " << r.name.toStdString();
    // Dialogs that expect text get an empty string; every other kind gets 2.
    if (r.kind == DialogRequest::Input || r.kind == DialogRequest::OpenFile
        || r.kind == DialogRequest::SaveFile || r.kind == DialogRequest::Folder)
        return QString();
    return 2;
}

QList<RecordedDialog> ScriptedDialogs::dialogs() const
{
    QList<RecordedDialog> out;
    for (const auto &d : recorded)
        if (d.kind != DialogRequest::Wait)
            out << d;
    return out;
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const auto &d : recorded)
        if (d.kind == DialogRequest::Message || d.kind == DialogRequest::ApiMessage)
            out << d.text;
    return out;
}

} // namespace htsys::test
