// The close notification that an embedded screen posts to the host main window.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "htsys/host.h"

namespace htsys {

class HostCloseEvent : public QEvent
{
public:
    static constexpr QEvent::Type TypeId = static_cast<QEvent::Type>(QEvent::User + 1029);
    explicit HostCloseEvent(QWidget *container)
        : QEvent(TypeId), container(container) {}
    QPointer<QWidget> container; // lParam of the host message: the container window
};

static_assert(HTSYS_CLOSE_EVENT_TYPE == QEvent::User + 1029);

} // namespace htsys
