/*
 * Gives each module test a temporary base folder, scripted dialogs and a fresh database, and on
 * request binds the module's context to that database; TempHome publishes its folder through
 * AppPaths and HTSYS_HOME and withdraws both when destroyed.
 */
#include "support/ModuleFixture.h"

#include "AppPaths.h"
#include "Idb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace htsys::test {

TempHome::TempHome()
{
    // The stand-in libraries find the base folder through the environment.
    AppPaths::setBaseDir(dir.path());
    qputenv("HTSYS_HOME", QFile::encodeName(dir.path()));
}

TempHome::~TempHome()
{
    AppPaths::setBaseDir(QString());
    qunsetenv("HTSYS_HOME");
}

QString TempHome::file(const QString &relative) const
{
    return QDir(dir.path()).filePath(relative);
}

void TempHome::write(const QString &relative, const QByteArray &content) const
{
    const QString path = file(relative);
    // Missing parent folders are made first; a file that still cannot be opened is silently not
    // written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

QByteArray TempHome::read(const QString &relative) const
{
    QFile f(file(relative));
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ModuleTest::SetUp()
{
    resetModuleContext();
    home = std::make_unique<TempHome>();
    dialogs = std::make_unique<ScriptedDialogs>();
    database = std::make_unique<TestDatabase>(fixtures);
    ASSERT_TRUE(database->ok()) << database->error().toStdString();
}

void ModuleTest::TearDown()
{
    resetModuleContext();
    dialogs.reset();
    database.reset();
    home.reset();
}

void ModuleTest::connectModule(const QString &workNo, int orgid, int uid)
{
    ensureModuleLoaded();
    ModuleContext &c = ctx();
    c.UserInfo.work_no = workNo;
    c.UserInfo.orgid = orgid;
    c.UserInfo.uid = uid;
    c.WorkNo = workNo;
    c.UnitId = uid;
    c.MainConnection = new db::Connection(database->connectionString());
    // Derived from the new connection's provider name, so the connection must be set first.
    c.DbKind = GetDBKind(c.MainConnection->providerName());
    Idb::instance();
}

void activateWindow(QWidget *window)
{
    window->show();
    window->activateWindow();
    // Ten rounds of event processing let the activation and focus events arrive before returning.
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

} // namespace htsys::test
