// The catalogue maintenance statements that differ by database kind: each written in the
// form of the session's dialect (the MySQL form runs here; the SQL Server form is checked as
// text, as MariaDB refuses it).
#include "stores/ChronicListStores.h"
#include "stores/DiseaseCatalogueStore.h"
#include "stores/DrugDiseaseStore.h"
#include "stores/PaymentPriceStore.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <functional>

using namespace htsys;

namespace {

// Each test starts from the rows of catalogue_maintenance.sql on a connected module.
class CatalogueMaintenanceStoresTest : public test::ModuleTest
{
protected:
    // The script is put on the fixtures list here, in the constructor, so the list is filled
    // before ModuleTest::SetUp runs.
    CatalogueMaintenanceStoresTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
};

} // namespace

TEST_F(CatalogueMaintenanceStoresTest, StatementsAreWrittenForTheDatabaseKind)
{
    // One case per store call: the call itself, plus text fragments that must appear in its
    // statement for the MySQL kind and for the SQL Server kind.
    struct Statement
    {
        const char *name;
        std::function<int(db::Query &)> run;
        QStringList mySql, sqlServer;
    };
    const QList<Statement> statements = {
        {"diseases gone from the catalogue",
         [](db::Query &q) { return stores::removeDiseasesNotInCatalogue(q); },
         {"delete from ka06_bd_new where `疾病编码`"},
         {"delete from ka06_bd_new where [疾病编码]"}},
        {"links to missing diseases",
         [](db::Query &q) { return stores::removeEndedLinks(q); },
         {"delete from yb_jb_ext where aka120 not in(select `疾病编码`"},
         {"delete from yb_jb_ext where aka120 not in(select [疾病编码]"}},
        {"valid diseases in their period",
         [](db::Query &q) { return stores::openLinkDiseases(q, false); },
         {"ifnull(`终止时间`,now())>curdate()"},
         {"isnull([终止时间],getdate())>cast(getdate() as date)"}},
        {"wubi code",
         [](db::Query &q) {
             QString code;
             return stores::wubiCodeOf(q, "高血压", &code);
         },
         {"call GetSpellCode("},
         {"EXECUTE GetSpellCode "}},
        {"stopped item",
         [](db::Query &q) { return stores::stopCatalogueItem(q, "X"); },
         {"editdate=now()"},
         {"editdate=getdate()"}},
    };
    // Markers that belong to one dialect only. They are matched without regard to case, so
    // "EXECUTE" also catches "execute". Any of them found in the other kind's statement fails the
    // case.
    const QStringList mySqlOnly = {"`", "now()", "ifnull", "call "};
    const QStringList sqlServerOnly = {"[", "getdate", "isnull", "EXECUTE", "convert("};
    // All cases share one query. Every check reads q.sql() straight after the run it belongs to,
    // so it sees that run's statement.
    db::Query q(ctx().MainConnection);
    for (const Statement &s : statements) {
        SCOPED_TRACE(s.name);
        // Kind 2 gives the MySQL form. It runs against the test server and must return 0.
        ctx().DbKind = 2;
        EXPECT_EQ(s.run(q), 0); // runs here
        for (const QString &part : s.mySql)
            EXPECT_TRUE(q.sql().contains(part)) << q.sql().toStdString();
        for (const QString &other : sqlServerOnly)
            EXPECT_FALSE(q.sql().contains(other, Qt::CaseInsensitive)) << other.toStdString();

        // Kind 3 gives the SQL Server form, which MariaDB refuses. Its message is accepted, its
        // return value is ignored, and only the text left in q.sql() is checked.
        ctx().DbKind = 3;
        dialogs->acceptMessages();
        s.run(q);
        for (const QString &part : s.sqlServer)
            EXPECT_TRUE(q.sql().contains(part)) << q.sql().toStdString();
        for (const QString &other : mySqlOnly)
            EXPECT_FALSE(q.sql().contains(other, Qt::CaseInsensitive)) << other.toStdString();
    }
    // priceListSql only builds text. Setting overLimit adds the upper-limit condition, and its SQL
    // Server form must use isnull and len with no backtick.
    ctx().DbKind = 3;
    stores::PriceListFilter filter;
    filter.overLimit = true;
    const QString list = stores::priceListSql(filter);
    EXPECT_TRUE(list.contains("isnull(c.hilist_pric_uplmt_amt,0)>0"));
    EXPECT_TRUE(list.contains("len(isnull(c.hilist_name,''))"));
    EXPECT_FALSE(list.contains("ifnull"));
    EXPECT_FALSE(list.contains('`'));
}

TEST_F(CatalogueMaintenanceStoresTest, TheFirstBackupMakesItsTableByDatabaseKind)
{
    db::Query q(ctx().MainConnection);
    // On SQL Server the backup table is made by "select ... into", with a bj column cast to 0.
    // Only the text is checked.
    ctx().DbKind = 3;
    dialogs->acceptMessages();
    stores::backupUnitPrices(q, 1);
    EXPECT_TRUE(q.sql().contains("cast(0 as int) bj into tr_matecode_zfj"))
        << q.sql().toStdString();
    ctx().DbKind = 2;
    // The MySQL form runs; the new tr_matecode_zfj holds the fixture's five rows, which scalar
    // returns as the text "5".
    ASSERT_EQ(stores::backupUnitPrices(q, 1), 0);
    EXPECT_EQ(database->scalar("select count(*) from tr_matecode_zfj"), "5");
}
