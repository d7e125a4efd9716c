// The statements of the record stores that differ by database: each is written whole in the
// dialect of the database kind, never a SQL Server form mixed with MySQL functions. Only
// MySQL runs here, so the SQL Server texts are checked as texts.
#include "stores/ChronicFilingStore.h"
#include "stores/ClinicalReportStore.h"
#include "stores/DepartmentStore.h"
#include "stores/MedicalRecordStore.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <functional>

using namespace htsys;

namespace {

class RecordStoreTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("records.sql");
        ModuleTest::SetUp();
        connectModule();
    }
    void TearDown() override
    {
        ctx().DbKind = 2;
        ModuleTest::TearDown();
    }
};

struct Statement
{
    const char *name;
    std::function<int(db::Query &)> open;
    QStringList mySql;     // in the MySQL text
    QStringList sqlServer; // in the SQL Server text instead
};

const QDate Day(2025, 3, 1);

} // namespace

TEST_F(RecordStoreTest, EachStatementIsWrittenForTheDatabaseKind)
{
    const Statement statements[] = {
        {"report head",
         [](db::Query &q) {
             return stores::openReportHead(q, stores::ReportKind::Examination, "MZ001", "H1",
                                           "诊所");
         },
         {"ifnull(b.zxlsh,'')", "date_format(b.JSRQ2,'%Y-%m-%d')"},
         {"isnull(b.zxlsh,'')", "convert(char(10),b.JSRQ2,120)"}},
        {"laboratory head",
         [](db::Query &q) {
             return stores::openReportHead(q, stores::ReportKind::Laboratory, "MZ001", "H1",
                                           "诊所");
         },
         {"ifnull(b.GRBH,'')", "date_format("},
         {"isnull(b.GRBH,'')", "convert(char(10),"}},
        {"medical record visits",
         [](db::Query &q) { return stores::openMedicalRecordVisits(q, Day, Day, 1, false); },
         {"ifnull(j.status,0)"},
         {"isnull(j.status,0)"}},
        {"treatment visit",
         [](db::Query &q) { return stores::openTreatmentVisit(q, "MZ001"); },
         {"date_format(jiuzhenrq,", "cast(null as char(30))"},
         {"convert(char(19),jiuzhenrq,120)", "cast(null as varchar(30))"}},
        {"departments",
         [](db::Query &q) { return stores::openDepartments(q, ""); },
         {"now()"},
         {"getdate()"}},
        {"filings in force",
         [](db::Query &q) { return stores::openFilingsInForce(q); },
         {"now()"},
         {"getdate()"}},
    };
    const QStringList mySqlOnly = {"ifnull", "date_format", "now()", "as char(30)"};
    const QStringList sqlServerOnly = {"isnull", "getdate", "convert(", "varchar(30)"};
    db::Query q(ctx().MainConnection);
    for (const Statement &s : statements) {
        SCOPED_TRACE(s.name);
        ctx().DbKind = 2;
        EXPECT_EQ(s.open(q), 0); // runs here
        for (const QString &part : s.mySql)
            EXPECT_TRUE(q.sql().contains(part)) << part.toStdString();
        for (const QString &other : sqlServerOnly)
            EXPECT_FALSE(q.sql().contains(other, Qt::CaseInsensitive)) << other.toStdString();

        ctx().DbKind = 3;
        dialogs->acceptMessages(); // the SQL Server text fails on MariaDB
        s.open(q);
        for (const QString &part : s.sqlServer)
            EXPECT_TRUE(q.sql().contains(part)) << part.toStdString();
        for (const QString &other : mySqlOnly)
            EXPECT_FALSE(q.sql().contains(other, Qt::CaseInsensitive)) << other.toStdString();
    }
}
