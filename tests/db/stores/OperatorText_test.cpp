// Texts an operator may type (quotes, backslashes, NUL, emoji, bytes that GBK reads as a
// backslash, lone surrogates, texts longer than their column) through the stores that keep
// or look them up, on the sessions host servers give: the server's NO_BACKSLASH_ESCAPES, and
// a character set switched to GBK by a statement of the session. Nothing comes back altered,
// no statement breaks that should not, nothing is found that should not be. Search patterns
// take "\", "%", "_" and NUL literally on MariaDB and on SQLite.
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/InsuredPersonStore.h"
#include "stores/SignInStore.h"
#include "support/ModuleFixture.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace htsys;

namespace {

QStringList corpus()
{
    const QChar nul(0);
    return {
        QStringLiteral("plain"),
        QStringLiteral("O'Brien"),
        QStringLiteral("'"),
        QStringLiteral("''"),
        QStringLiteral("' or '1'='1"),
        QStringLiteral("x'); drop table t; --"),
        QStringLiteral("\\"),
        QStringLiteral("a\\"),
        QStringLiteral("\\'"),
        QStringLiteral("\\\\'"),
        QStringLiteral("C:\\dir\\"),
        QStringLiteral("\\%\\_"),
        QStringLiteral("%_!["),
        QStringLiteral("\"q\""),
        QStringLiteral("`b`"),
        QStringLiteral("a") + nul + QStringLiteral("b"),
        QString(nul),
        QStringLiteral("\u00e9\u00e8"),
        QStringLiteral("张三"),
        QStringLiteral("中\\"),
        QStringLiteral("中\\'"),
        // Characters whose GBK bytes end in 0x5C, a backslash (0x815C, 0xB55C, 0xB15C).
        QStringLiteral("\u4e57\u792c"),
        QStringLiteral("\u76f6\\'"),
        QStringLiteral("\U0001F600"),
        QStringLiteral("\U0001F468\u200d\U0001F469\u200d\U0001F467"),
        QStringLiteral("a") + QChar(0xD800),
        QChar(0xDC00) + QStringLiteral("b"),
        QStringLiteral("line\r\nbreak\ttab"),
        QStringLiteral("\x1a ctrl-z \b"),
        QStringLiteral(":czgh ? :name"),
        QStringLiteral("-- /* */ #"),
    };
}

// What a text becomes on its way through UTF-8: a lone surrogate cannot be written.
QString representable(const QString &text)
{
    return QString::fromUtf8(text.toUtf8());
}

QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || (c.unicode() >= 0xD800 && c.unicode() < 0xE000)
                   ? QStringLiteral("<%1>").arg(c.unicode(), 0, 16)
                   : QString(c);
    return out;
}

enum class Session {
    AsConnected,             // the server's defaults
    NoBackslashEscapes,      // the server's start-up statement sets NO_BACKSLASH_ESCAPES
    GbkAtStart,              // the server's start-up statement sets the character set GBK
    LaterNoBackslashEscapes, // a statement of the session sets NO_BACKSLASH_ESCAPES
    LaterGbk,                // a statement of the session sets GBK (SET NAMES)
};

const char *userOf(Session s)
{
    switch (s) {
    case Session::NoBackslashEscapes:
        return "htsys_nbe";
    case Session::GbkAtStart:
        return "htsys_gbk";
    default:
        return "htsys";
    }
}

class OperatorTextTest : public test::ModuleTest, public ::testing::WithParamInterface<Session>
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        const Session session = GetParam();
        const QString user = QString::fromLatin1(userOf(session));
        if (user != QLatin1String("htsys")) {
            // The start-up statement runs for users without the SUPER privilege only; the
            // other tests' user has it, so only these two sessions see it.
            ASSERT_TRUE(database->run(
                QStringLiteral(
                    "CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY 'htsys';"
                    "CREATE USER IF NOT EXISTS '%1'@'localhost' IDENTIFIED BY 'htsys';"
                    "GRANT ALL ON `%2`.* TO '%1'@'%'; GRANT ALL ON `%2`.* TO '%1'@'localhost';"
                    "SET GLOBAL init_connect = 'SET SESSION sql_mode = IF(SUBSTRING_INDEX("
                    "USER(),''@'',1)=''htsys_nbe'', CONCAT(@@SESSION.sql_mode,"
                    "'',NO_BACKSLASH_ESCAPES''), @@SESSION.sql_mode); SET @htsys_gbk = "
                    "SUBSTRING_INDEX(USER(),''@'',1)=''htsys_gbk''; SET character_set_client = "
                    "IF(@htsys_gbk,''gbk'',@@character_set_client), character_set_connection = "
                    "IF(@htsys_gbk,''gbk'',@@character_set_connection), character_set_results = "
                    "IF(@htsys_gbk,''gbk'',@@character_set_results)';")
                    .arg(user, database->name())));
            QString cs = database->connectionString();
            cs.replace(QStringLiteral("User ID=htsys;"), QStringLiteral("User ID=%1;").arg(user));
            delete ctx().MainConnection;
            ctx().MainConnection = new db::Connection(cs);
            // The server does start such a session so.
            if (session == Session::NoBackslashEscapes) {
                ASSERT_TRUE(rawSession(cs).contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));
            }
        }
        query.setConnection(ctx().MainConnection);
        if (session == Session::LaterNoBackslashEscapes) {
            ASSERT_EQ(Idb::instance().Exec(query, QStringLiteral("set session sql_mode=concat("
                                                                 "@@sql_mode,',NO_BACKSLASH_"
                                                                 "ESCAPES')")),
                      0);
        }
        if (session == Session::LaterGbk) {
            ASSERT_EQ(Idb::instance().Exec(query, QStringLiteral("SET NAMES gbk")), 0);
        }
    }

    void TearDown() override
    {
        if (GetParam() == Session::NoBackslashEscapes || GetParam() == Session::GbkAtStart)
            database->run(QStringLiteral("SET GLOBAL init_connect = ''"));
        ModuleTest::TearDown();
    }

    // The sql_mode of a session of that connection string as the server starts it.
    static QString rawSession(const QString &connectionString)
    {
        const db::ConnectionSettings s = db::ConnectionSettings::parse(connectionString);
        QString mode;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"),
                                                         QStringLiteral("raw_session"));
            raw.setHostName(s.server);
            raw.setPort(s.port);
            raw.setUserName(s.user);
            raw.setPassword(s.password);
            raw.setDatabaseName(s.database);
            if (raw.open()) {
                QSqlQuery q(raw);
                if (q.exec(QStringLiteral("select @@session.sql_mode")) && q.next())
                    mode = q.value(0).toString();
            }
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw_session"));
        return mode;
    }

    db::Query query;
};

} // namespace

TEST_P(OperatorTextTest, TextsComeBackWholeAndFindOnlyTheirOwnRows)
{
    const QStringList texts = corpus()
                              << QString(600, QLatin1Char('x')) << QString(60, QChar(0x4E2D));
    dialogs->acceptMessages(); // the statements of the over-long texts fail, shown
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts[i];
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(i).arg(visible(text.left(40))).toStdString());
        const QString n = QString::number(i);

        stores::PersonRow person;
        person.psn_no = QStringLiteral("P") + n;
        person.psn_name = person.emp_name = person.memo = text;
        person.balc = person.bnzhye = person.lnzhye = QStringLiteral("0");
        const bool fits = text.size() <= 100;
        EXPECT_EQ(stores::upsertPerson(query, person), fits);

        EXPECT_EQ(stores::addCategory(query, QStringLiteral("C") + n, text) == 0,
                  text.size() <= 200);

        db::SignInRecord signIn{1,
                                1,
                                text,
                                QStringLiteral("S") + n,
                                QStringLiteral("M") + n,
                                QStringLiteral("R") + n,
                                QStringLiteral("2025-03-01 08:00:00")};
        EXPECT_EQ(db::SignInStore(query).add(signIn) == 0, text.size() <= 20);
    }
    for (int i = 0; i < texts.size(); ++i) {
        const QString &text = texts[i];
        SCOPED_TRACE(QStringLiteral("%1: %2").arg(i).arg(visible(text.left(40))).toStdString());
        const QString n = QString::number(i);
        const QString expected = representable(text);

        ASSERT_EQ(stores::openPerson(query, QStringLiteral("P") + n), 0);
        if (text.size() <= 100) {
            ASSERT_EQ(query.recordCount(), 1);
            EXPECT_EQ(visible(query.field(QStringLiteral("psn_name")).asString()),
                      visible(expected));
            EXPECT_EQ(query.field(QStringLiteral("memo")).asString(), expected);
        } else {
            EXPECT_TRUE(query.isEmpty()); // refused whole, not cut
        }
        // The text as a key finds no person: no psn_no is any of these texts.
        ASSERT_EQ(stores::openPerson(query, text), 0);
        EXPECT_TRUE(query.isEmpty());

        bool exists = false;
        ASSERT_EQ(stores::findCategory(query, QStringLiteral("C") + n, exists), 0);
        EXPECT_EQ(exists, text.size() <= 200);

        // Looked up by the text, the sign-in is the text's own or none, never another's.
        db::OpenSignIn open;
        ASSERT_EQ(db::SignInStore(query).findOpen(text, open), 0);
        EXPECT_EQ(open.signNo, text.size() <= 20 ? QStringLiteral("S") + n : QString());
    }
    // The names of the categories, read back together.
    ASSERT_EQ(stores::openCategories(query), 0);
    int read = 0;
    for (query.first(); !query.eof(); query.next()) {
        const int i = query.field(QStringLiteral("dmlb")).asString().mid(1).toInt();
        EXPECT_EQ(visible(query.field(QStringLiteral("dmmc")).asString()),
                  visible(representable(texts.value(i))))
            << i;
        ++read;
    }
    EXPECT_EQ(read, int(texts.size()) - 1); // all but the 600 characters
}

namespace {

// Prefix searches of the code dictionary's categories: each finds exactly the codes it says.
void searchCategories(db::Query &query)
{
    const QStringList codes = {"a\\b", "a%b", "a_b", "a!b", "a[b", "axb", "ab", "a'b", "a"};
    for (int i = 0; i < codes.size(); ++i)
        ASSERT_EQ(stores::addCategory(query, codes[i], QStringLiteral("n%1").arg(i)), 0);
    struct Case
    {
        QString prefix;
        QStringList found;
    } cases[] = {
        {QStringLiteral("a\\"), {"a\\b"}}, {QStringLiteral("a%"), {"a%b"}},
        {QStringLiteral("a_"), {"a_b"}},   {QStringLiteral("a!"), {"a!b"}},
        {QStringLiteral("a["), {"a[b"}},   {QStringLiteral("a'"), {"a'b"}},
        {QStringLiteral("ax"), {"axb"}},   {QStringLiteral("a") + QChar(0), {}},
        {QString(QChar(0)), {}},           {QStringLiteral("%"), {}},
        {QStringLiteral("_"), {}},         {QStringLiteral("a"), codes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(visible(c.prefix).toStdString());
        ASSERT_EQ(stores::openCategoryExport(query, c.prefix), 0);
        QStringList found;
        for (query.first(); !query.eof(); query.next())
            found << query.field(QStringLiteral("dmlb")).asString();
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()),
                  QSet<QString>(c.found.begin(), c.found.end()))
            << found.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace

TEST_P(OperatorTextTest, SearchesTakeTheirTextLiterally)
{
    searchCategories(query);
}

INSTANTIATE_TEST_SUITE_P(Sessions, OperatorTextTest,
                         ::testing::Values(Session::AsConnected, Session::NoBackslashEscapes,
                                           Session::GbkAtStart, Session::LaterNoBackslashEscapes,
                                           Session::LaterGbk));

namespace {

// The module's database object without a host database, made and let go with the context.
class OperatorTextSqlite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetModuleContext();
        ctx();
    }
    void TearDown() override { resetModuleContext(); }
};

} // namespace

TEST_F(OperatorTextSqlite, SearchesTakeTheirTextLiterally)
{
    QTemporaryDir dir;
    test::ScriptedDialogs dialogs;
    db::Connection sqlite(QStringLiteral("Provider Name=SQLite;Data Source=%1")
                              .arg(dir.filePath(QStringLiteral("t.db"))));
    db::Query query(&sqlite);
    query.setSql(QStringLiteral("create table yb_dmzdhz(dmlb varchar(50) primary key, "
                                "dmmc varchar(200))"));
    ASSERT_TRUE(query.exec()) << query.lastError().text.toStdString();
    searchCategories(query);
}
