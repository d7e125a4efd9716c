// Tells a real move of the focus into or out of a field from the focus that only goes with its
// window: the window left for another one (a message box over it, another program) and
// becoming active again, or a popup opening and closing. Work that runs when a field is entered
// follows the real moves only, so that it runs once per entry and a failure's box, closing,
// does not start it again.
#pragma once

#include <QPointer>

class QEvent;
class QObject;

namespace htsys::ui {

class FieldEntries
{
public:
    enum class Move { None, Entered, Left };

    // Follows a focus event of a watched field: Entered when the focus really comes to it,
    // Left when it really goes elsewhere, None for any other event and for the focus that
    // comes back to the field it never left.
    Move follow(QObject *field, const QEvent *event);

private:
    QPointer<QObject> current; // the field entered last and not left since
};

} // namespace htsys::ui
