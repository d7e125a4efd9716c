// A module set up as after the host's first call: a temporary base folder, a
// fresh database with the host schema, the context's connections and operator.
#pragma once

#include "ModuleContext.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

class QWidget;
#include <gtest/gtest.h>

#include <memory>

namespace htsys::test {

// A temporary base folder installed as the module's base folder.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir.path(); }
    QString file(const QString &relative) const;
    // Writes a settings or data file below the base folder.
    void write(const QString &relative, const QByteArray &content) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir dir;
};

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Binds the context to the test database as exp_htsys does on its first call
    // (without loading the insurance configuration).
    void connectModule(const QString &workNo = QStringLiteral("001"), int orgid = 1, int uid = 1);
    db::Connection *main() const { return ctx().MainConnection; }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ScriptedDialogs> dialogs;
    // Extra fixture files for the database (relative to tests/fixtures).
    QStringList fixtures;
};

// Shows a window and makes it the active one through the window system, as when a box closed
// over it or the operator came back to it (focus returns with ActiveWindowFocusReason).
void activateWindow(QWidget *window);

} // namespace htsys::test
