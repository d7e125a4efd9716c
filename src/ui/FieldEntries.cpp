#include "FieldEntries.h"

#include <QFocusEvent>

namespace htsys::ui {

namespace {

// The focus moves only with the window or a popup: the field keeps its place.
bool withItsWindow(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

FieldEntries::Move FieldEntries::follow(QObject *field, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (field == current && withItsWindow(event))
            return Move::None;
        current = field;
        return Move::Entered;
    case QEvent::FocusOut:
        if (withItsWindow(event))
            return Move::None;
        if (field == current)
            current = nullptr;
        return Move::Left;
    default:
        return Move::None;
    }
}

} // namespace htsys::ui
