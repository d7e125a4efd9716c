// The record editor's statements that stay text are written in the form of the database kind:
// MySQL runs them (the editor's tests), SQL Server's forms are checked here as text.
#include "stores/DiagnosisCatalogueStore.h"
#include "stores/PhraseDictionaryStore.h"
#include "stores/RecordTemplateStore.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace htsys::db;

namespace {

// The kind numbers the stores take: 2 for the MySQL form, 3 for the SQL Server form.
constexpr int MySqlKind = 2;
constexpr int SqlServerKind = 3;

} // namespace

TEST(ClinicalStatements, AreWrittenForTheDatabaseKind)
{
    const QString arguments = ":bz,'',:note";
    // MySQL calls the procedure with its arguments in parentheses. SQL Server uses execute with
    // the arguments unbracketed, passed through unchanged.
    EXPECT_EQ(PhraseDictionaryStore::procedureCall("ins_dict_BingLi", arguments, MySqlKind),
              "call ins_dict_BingLi(:bz,'',:note)");
    EXPECT_EQ(PhraseDictionaryStore::procedureCall("ins_dict_BingLi", arguments, SqlServerKind),
              "execute ins_dict_BingLi :bz,'',:note");

    // MySQL table definitions are guarded by IF NOT EXISTS and have no brackets. SQL Server's
    // start with a plain CREATE TABLE and bracket names and types.
    for (const QString &ddl : RecordTemplateStore::tableDefinitions(MySqlKind)) {
        EXPECT_TRUE(ddl.startsWith("CREATE TABLE IF NOT EXISTS ")) << ddl.toStdString();
        EXPECT_FALSE(ddl.contains('[')) << ddl.toStdString();
    }
    for (const QString &ddl : RecordTemplateStore::tableDefinitions(SqlServerKind)) {
        EXPECT_TRUE(ddl.startsWith("CREATE TABLE ")) << ddl.toStdString();
        EXPECT_TRUE(ddl.contains("[MUID][int]")) << ddl.toStdString();
    }

    // Subset reads ka06_bd_new and Full reads ka06_new. The search text joins the codes with
    // ifnull for MySQL and isnull for SQL Server. The MySQL statement checks the start time
    // against now(), and the SQL Server one checks the end time against getdate().
    const QString mysql = hostDiagnosisStatement(DiagnosisCatalogue::Subset, MySqlKind);
    EXPECT_TRUE(mysql.contains("concat(ifnull(拼音码,''),疾病编码,疾病名称,ifnull(五笔码,''))"));
    EXPECT_TRUE(mysql.contains("开始时间<now()"));
    EXPECT_TRUE(mysql.contains(" from ka06_bd_new "));
    const QString sqlServer = hostDiagnosisStatement(DiagnosisCatalogue::Full, SqlServerKind);
    EXPECT_TRUE(sqlServer.contains("concat(isnull(拼音码,''),"));
    EXPECT_TRUE(sqlServer.contains("终止时间>=getdate()"));
    EXPECT_TRUE(sqlServer.contains(" from ka06_new "));
}
