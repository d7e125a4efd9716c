#include "EmbeddedScreens.h"

#include "FormRegistry.h"
#include "ModuleHooks.h"
#include "widgets/Controls.h"

#include <QLayout>
#include <QMap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace htsys::ui {

namespace {

// Class name (upper case, as the registry looks names up) -> its one instance.
QMap<QString, QPointer<QWidget>> &instances()
{
    static QMap<QString, QPointer<QWidget>> map;
    return map;
}

const bool hooked = [] {
    addModuleLoadHook(nullptr, releaseEmbeddedScreens);
    return true;
}();

void placeInSheet(QWidget *screen, QWidget *sheet)
{
    if (screen->parentWidget() != sheet)
        screen->setParent(sheet);
    // A child widget has no border; filling the sheet's layout is its maximised state.
    screen->setWindowFlags(Qt::Widget);
    // The sheet is the container an exiting screen names to the host.
    screen->setProperty("hostContainer", QVariant::fromValue<QObject *>(sheet));
    QLayout *layout = sheet->layout();
    if (!layout)
        layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    if (layout->indexOf(screen) < 0)
        layout->addWidget(screen);
    hideNotProvided(sheet);
    screen->show();
}

} // namespace

QWidget *embedScreen(QWidget *sheet, const QString &className)
{
    if (!sheet)
        return nullptr;
    const QString key = className.toUpper();
    QPointer<QWidget> instance = instances().value(key);
    if (!instance) {
        const FormFactory factory = findFormClass(className);
        instance = factory ? factory(sheet) : nullptr;
        if (!instance) {
            showNotProvided(sheet, className);
            return nullptr;
        }
        instances().insert(key, instance);
    }
    placeInSheet(instance, sheet);
    return instance;
}

QWidget *embeddedScreen(const QString &className)
{
    return instances().value(className.toUpper()).data();
}

void releaseEmbeddedScreens()
{
    // Taken out first: a screen's destruction may reach back here.
    const auto screens = std::exchange(instances(), {});
    for (const QPointer<QWidget> &screen : screens)
        delete screen.data();
}

} // namespace htsys::ui
