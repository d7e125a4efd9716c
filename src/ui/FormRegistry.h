// The module's screens, registered by class name. One registry serves everyone who makes a
// screen by its name; a mark says which of them the host may open through exp_htsys. The
// others (screens the console embeds, dialogs their callers create) are found by the module
// only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace htsys {

using FormFactory = std::function<QWidget *(QWidget *parent)>;

// Who may make a registered screen by its name.
enum class FormScope {
    Module, // the console and the screens that open it
    Host,   // also the host, through exp_htsys
};

// Registers a screen under its class name (looked up without regard to case); registering a
// name again replaces its factory and its scope.
void registerFormClass(const QString &className, FormFactory factory,
                       FormScope scope = FormScope::Module);
// The factory of a class name, or an empty function.
FormFactory findFormClass(const QString &className);
// The factory of a class name the host may open, or an empty function (for any other name).
FormFactory findHostFormClass(const QString &className);
QStringList registeredFormClasses();
// The class names the host may open.
QStringList hostFormClasses();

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

// Registers a screen class at load: HTSYS_REGISTER_FORM(Tfrm_ybrz) for a screen of the
// module only, HTSYS_REGISTER_HOST_FORM(TfrmAllYBGL) for one the host opens by name.
#define HTSYS_REGISTER_FORM_SCOPED(Class, Scope)                                                   \
    namespace {                                                                                    \
    const bool registered_##Class = [] {                                                           \
        ::htsys::registerFormClass(                                                                \
            QStringLiteral(#Class),                                                                \
            [](QWidget *parent) -> QWidget * { return new Class(parent); }, Scope);                \
        return true;                                                                               \
    }();                                                                                           \
    }
#define HTSYS_REGISTER_FORM(Class) HTSYS_REGISTER_FORM_SCOPED(Class, ::htsys::FormScope::Module)
#define HTSYS_REGISTER_HOST_FORM(Class) HTSYS_REGISTER_FORM_SCOPED(Class, ::htsys::FormScope::Host)
