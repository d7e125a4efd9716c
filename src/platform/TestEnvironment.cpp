/*
 * Points the module's platform settings at a test platform and back again. The first switch saves
 * the production settings and the operator in a file-level optional, and the presence of that
 * optional is what inTestEnvironment reports. Each switch closes the operator's open sign-ins; the
 * return closes those made at the test platform, reopens the ones the first switch closed, and
 * then restores the saved values. The saved values are dropped when the module load hook calls
 * forgetProduction.
 */
#include "TestEnvironment.h"

#include "ModuleContext.h"
#include "ModuleHooks.h"
#include "stores/SignInStore.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace htsys {

namespace {

// What the first switch replaced.
struct ProductionSettings
{
    QString platformUrl, appKey, testSecret, keyJson, signInNo;
    QDateTime signInTime;
    QString workNo;
    QStringList closedSignIns; // the operator's sign-ins that were open
};

// Empty while the module points at production; it is filled by the first switch only, so repeated
// switches keep the original values.
std::optional<ProductionSettings> production;

void forgetProduction()
{
    production.reset();
}

// The comma expression gives the call a bool value, so the hook is registered while static objects
// are initialised.
[[maybe_unused]] const bool registered = (addModuleLoadHook(nullptr, &forgetProduction), true);

// ordered_json keeps insertion order, so the text always has "key" before "secret".
QString keyJson(const QString &key, const QString &secret)
{
    nlohmann::ordered_json json;
    json["key"] = key.toStdString();
    json["secret"] = secret.toStdString();
    return QString::fromStdString(json.dump());
}

} // namespace

void switchToTestPlatform(db::Query &Query, const QString &WorkNo, const TestPlatform &test)
{
    ModuleContext &c = ctx();
    // Only the first switch saves the production values and the operator; a second switch to
    // another test platform leaves them as they were.
    const bool first = !production;
    if (first)
        production = ProductionSettings{c.PlatformUrl,
                                        c.PlatformAppKey,
                                        c.TestPlatformSecret,
                                        c.PlatformKeyJson,
                                        c.SignInNo,
                                        c.SignInTime,
                                        WorkNo,
                                        {}};
    c.TestPlatformSecret = test.secret;
    c.PlatformAppKey = test.appKey;
    c.PlatformUrl = test.url;
    c.SignInNo.clear();
    c.SignInTime = QDateTime();
    QStringList closed;
    // The closed sign-ins are kept only on the first switch and only when closing succeeded; the
    // sign-ins a later switch closes were made at a test platform and are not reopened.
    if (db::SignInStore(Query).closeAllOpen(WorkNo, closed) == 0 && first)
        production->closedSignIns = closed;
    c.PlatformKeyJson = keyJson(c.PlatformAppKey, c.TestPlatformSecret);
}

bool inTestEnvironment()
{
    return production.has_value();
}

int returnFromTestPlatform(db::Query &Query)
{
    if (!production)
        return 0;
    // This is the operator saved by the first switch, not the one given to a later switch.
    const QString &operatorNo = production->workNo;
    db::SignInStore signIns(Query);
    QStringList madeAtTest;
    // On any failed statement the function returns before restoring anything. production stays
    // set, so the module remains at the test platform and the return can be tried again.
    if (signIns.closeAllOpen(operatorNo, madeAtTest) != 0)
        return -1;
    for (const QString &signNo : std::as_const(production->closedSignIns))
        if (signIns.reopen(operatorNo, signNo) != 0)
            return -1;
    ModuleContext &c = ctx();
    c.PlatformUrl = production->platformUrl;
    c.PlatformAppKey = production->appKey;
    c.TestPlatformSecret = production->testSecret;
    // The saved key JSON is put back as it was, not rebuilt from the restored key and secret.
    c.PlatformKeyJson = production->keyJson;
    c.SignInNo = production->signInNo;
    c.SignInTime = production->signInTime;
    production.reset();
    return 0;
}

} // namespace htsys
