// The face statements of the database kinds that do not run here, checked as text: SQL Server
// and SQLite keep their own date functions; every kind binds the values.
#include "stores/FaceStore.h"

#include "Query.h"

#include <gtest/gtest.h>

using namespace htsys::db;

TEST(FaceStatements, AreWrittenForTheDatabaseKind)
{
    // The face procedure follows the same pattern: "call name(args)" for MySQL, "execute name
    // args" for SQL Server.
    EXPECT_EQ(FaceStore::procedureCall(Dialect::MySql, ":uid,'',0"),
              "call proc_yb_face(:uid,'',0)");
    EXPECT_EQ(FaceStore::procedureCall(Dialect::SqlServer, ":uid,'',0"),
              "execute proc_yb_face :uid,'',0");

    // For each dialect: its expression for today's date, for the current time, and for faceseq2
    // turned from NULL to empty. SQLite takes both date values in local time.
    const struct
    {
        Dialect dialect;
        const char *today, *now, *empty;
    } cases[] = {
        {Dialect::MySql, "date_format(now(),'%Y%m%d')", "now()", "ifnull(faceseq2,'')"},
        {Dialect::SqlServer, "convert(varchar(8),getdate(),112)", "getdate()",
         "isnull(faceseq2,'')"},
        {Dialect::Sqlite, "strftime('%Y-%m-%d','now','localtime')", "datetime('now','localtime')",
         "ifnull(faceseq2,'')"},
    };
    for (const auto &c : cases) {
        // In the sign-in values, the first entry is today's date and the fifth is the current
        // time. Everything else is bound, apart from the literal 1.
        const QString in = FaceStore::signInStatement(c.dialect);
        EXPECT_TRUE(in.contains(QStringLiteral("values(%1,:kind,:identity,:identity2,%2,:hospid,"
                                               ":faceseq,:qdd,1,:uid)")
                                    .arg(QString::fromUtf8(c.today), QString::fromUtf8(c.now))))
            << in.toStdString();
        const QString out = FaceStore::signOutStatement(c.dialect);
        EXPECT_TRUE(out.contains(
            QStringLiteral("qtsj=%1,zt=2,faceseq2=:faceseq").arg(QString::fromUtf8(c.now))))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("rq=%1").arg(QString::fromUtf8(c.today))));
        // Sign-out ends by requiring faceseq2 to be empty, through the dialect's null-to-empty
        // expression.
        EXPECT_TRUE(out.endsWith(QStringLiteral("%1=''").arg(QString::fromUtf8(c.empty))));
        // Every value is bound: past the date functions and the empty text no quote is left.
        const auto unquoted = [&c](QString statement) {
            for (const char *function : {c.today, c.now, c.empty})
                statement.remove(QString::fromUtf8(function));
            return !statement.remove(QStringLiteral("=''")).contains('\'');
        };
        EXPECT_TRUE(unquoted(in)) << in.toStdString();
        EXPECT_TRUE(unquoted(out)) << out.toStdString();
        EXPECT_TRUE(unquoted(FaceStore::listStatement(c.dialect, 2, 5)));
    }

    // The row count is 5 in both forms: SQL Server opens with "top 5", MySQL ends with " limit 5".
    // With 2 as the second argument the statement checks len(c.zxlsh)>0; with 0 the MySQL form
    // does not name yb_mzjs_new.
    const QString top = FaceStore::listStatement(Dialect::SqlServer, 2, 5);
    EXPECT_TRUE(top.startsWith("select top 5 b.psn_name 姓名,")) << top.toStdString();
    EXPECT_TRUE(top.contains("len(c.zxlsh)>0"));
    const QString limit = FaceStore::listStatement(Dialect::MySql, 0, 5);
    EXPECT_TRUE(limit.endsWith(" limit 5")) << limit.toStdString();
    EXPECT_FALSE(limit.contains("yb_mzjs_new"));
}
