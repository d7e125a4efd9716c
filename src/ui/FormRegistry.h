// The screens the host may open by name, registered by class name.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace htsys {

using FormFactory = std::function<QWidget *(QWidget *parent)>;

// Registers a screen under its class name (looked up without regard to case).
void registerFormClass(const QString &className, FormFactory factory);
// The factory of a class name, or an empty function.
FormFactory findFormClass(const QString &className);
QStringList registeredFormClasses();

// The class name of an object without its namespace ("htsys::TfrmAllYBGL" gives "TfrmAllYBGL").
QString plainClassName(const QObject *object);
// Whether a class name is one of the module's screens: "T" followed by a letter.
bool isFormClassName(const QString &name);

// The host main window: the top-level widget whose object or class name is "TfrmMain"
// or "TMain", in any case.
QWidget *hostMainWindow();
// Posts the close notification of an embedded screen to the host main window.
void notifyHostScreenClosed(QWidget *container);

} // namespace htsys

// Registers a screen class at load: HTSYS_REGISTER_FORM(TfrmAllYBGL)
#define HTSYS_REGISTER_FORM(Class)                                                          \
    namespace {                                                                             \
    const bool registered_##Class = [] {                                                    \
        ::htsys::registerFormClass(QStringLiteral(#Class),                                  \
                                   [](QWidget *parent) -> QWidget * { return new Class(parent); }); \
        return true;                                                                        \
    }();                                                                                    \
    }
