// The statement layer against the MariaDB client library, statement by statement: a point
// SELECT by key (every value of the row read), an UPDATE of one row by key, and an INSERT in
// its own transaction (start, insert, commit). The module's side runs them as the stores do,
// through Idb and db::Query with bound values; the bare side through libmariadb's C API with
// plain statements whose text values are escaped by the library (the module's protocol too:
// one text statement per call). Both sides take turns on the same private MariaDB over TCP;
// each is measured in the caller thread's CPU time per statement beside wall time.
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_statement [n]
// where n is the number of statements per side and round (2000 by default).
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"

#include <QCoreApplication>
#include <QDateTime>

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int tableRows = 10000;
const int rounds = 7;
volatile qsizetype sink = 0;

bool fillTables(const test::TestDatabase &database)
{
    const QString sql = QStringLiteral(R"(
set session max_recursive_iterations = 100000;
create table bench_statement(id int primary key, code varchar(20) not null,
  name varchar(60) not null, amount decimal(16,2) not null, updated datetime not null,
  note varchar(200) not null) engine=InnoDB default charset=utf8mb4;
insert into bench_statement
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)
  select n, concat('C', lpad(n, 8, '0')), concat('药品', n, ' 片剂'), round(n * 1.37, 2),
         timestamp('2024-01-01') + interval n minute, concat('说明 ', repeat('x', n mod 40))
  from seq;
create table bench_statement_log(id bigint auto_increment primary key,
  code varchar(20) not null, name varchar(60) not null, amount decimal(16,2) not null,
  created datetime not null) engine=InnoDB default charset=utf8mb4;
analyze table bench_statement;
)")
                            .arg(tableRows);
    QString error;
    if (database.run(sql, &error))
        return true;
    std::fprintf(stderr, "the tables could not be made: %s\n", qPrintable(error));
    return false;
}

// The key of the i-th statement: spread over the table.
int keyOf(int i)
{
    return 1 + int((qint64(i) * 7919) % tableRows);
}

QString amountOf(int i)
{
    return QStringLiteral("%1.%2").arg(10 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'));
}

// ---- the module's side: as the stores run their statements -------------------------------
// The statements of both sides are kept out of line, so that a profiler can single them out
// (valgrind --tool=callgrind "--toggle-collect=*moduleSelect*").

const QString selectSql
    = QStringLiteral("select id,code,name,amount,updated,note from bench_statement where id=:id");
const QString updateSql
    = QStringLiteral("update bench_statement set amount=:amount,updated=:updated where id=:id");
const QString insertSql = QStringLiteral("insert into bench_statement_log(code,name,amount,"
                                         "created) values(:code,:name,:amount,:created)");

[[gnu::noinline]] bool moduleSelect(db::Query &query, int i)
{
    if (Idb::instance().Open(query, selectSql, {{QStringLiteral(":id"), keyOf(i)}}) != 0
        || query.isEmpty())
        return false;
    // By name, as the stores read their fields.
    static const QString names[]
        = {QStringLiteral("id"),     QStringLiteral("code"),    QStringLiteral("name"),
           QStringLiteral("amount"), QStringLiteral("updated"), QStringLiteral("note")};
    qsizetype touched = 0;
    for (const QString &name : names)
        touched += query.field(name).asString().size();
    sink = touched;
    return true;
}

[[gnu::noinline]] bool moduleUpdate(db::Query &query, int i, const QDateTime &now)
{
    return Idb::instance().Exec(query, updateSql,
                                {{QStringLiteral(":amount"), amountOf(i)},
                                 {QStringLiteral(":updated"), now},
                                 {QStringLiteral(":id"), keyOf(i)}})
               == 0
           && query.rowsAffected() >= 0;
}

[[gnu::noinline]] bool moduleInsert(db::Query &query, int i, const QDateTime &now)
{
    return Idb::instance().InTransaction(query, [&] {
        return Idb::instance().Exec(query, insertSql,
                                    {{QStringLiteral(":code"), QStringLiteral("C%1").arg(i)},
                                     {QStringLiteral(":name"), QStringLiteral("药品'%1").arg(i)},
                                     {QStringLiteral(":amount"), amountOf(i)},
                                     {QStringLiteral(":created"), now}})
               == 0;
    }) == 0;
}

// ---- the bare side: the client library's C API ------------------------------------------

class Bare
{
public:
    explicit Bare(MYSQL *session)
        : m(session)
    {}

    [[gnu::noinline]] bool select(int i)
    {
        sql = "select id,code,name,amount,updated,note from bench_statement where id="
              + std::to_string(keyOf(i));
        if (!run())
            return false;
        MYSQL_RES *result = mysql_store_result(m);
        if (!result)
            return false;
        const unsigned columns = mysql_num_fields(result);
        MYSQL_ROW row = mysql_fetch_row(result);
        qsizetype touched = 0;
        if (row) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            values.resize(columns);
            for (unsigned c = 0; c < columns; ++c) {
                values[c].assign(row[c] ? row[c] : "", row[c] ? lengths[c] : 0);
                touched += qsizetype(values[c].size());
            }
        }
        mysql_free_result(result);
        sink = touched;
        return row != nullptr;
    }

    [[gnu::noinline]] bool update(int i, const std::string &now)
    {
        sql = "update bench_statement set amount=";
        appendText(amountOf(i).toStdString());
        sql += ",updated=";
        appendText(now);
        sql += " where id=" + std::to_string(keyOf(i));
        return run();
    }

    [[gnu::noinline]] bool insert(int i, const std::string &now)
    {
        sql = "insert into bench_statement_log(code,name,amount,created) values(";
        appendText(std::string(1, 'C').append(std::to_string(i)));
        sql += ',';
        appendText("药品'" + std::to_string(i));
        sql += ',';
        appendText(amountOf(i).toStdString());
        sql += ',';
        appendText(now);
        sql += ')';
        const std::string insert = sql;
        sql = "start transaction";
        if (!run())
            return false;
        sql = insert;
        if (!run()) {
            sql = "rollback";
            run();
            return false;
        }
        sql = "commit";
        return run();
    }

private:
    bool run()
    {
        if (mysql_real_query(m, sql.data(), (unsigned long)sql.size()) == 0)
            return true;
        std::fprintf(stderr, "%s\n", mysql_error(m));
        return false;
    }
    // A text value in quotes, escaped by the library for the session's character set.
    void appendText(const std::string &value)
    {
        escaped.resize(value.size() * 2 + 1);
        const unsigned long n = mysql_real_escape_string(m, escaped.data(), value.data(),
                                                         (unsigned long)value.size());
        sql += '\'';
        sql.append(escaped.data(), n);
        sql += '\'';
    }

    MYSQL *m;
    std::string sql;
    std::vector<char> escaped;
    std::vector<std::string> values;
};

// Runs count statements of one side, adding its figures per statement.
bool measure(CallRounds &side, int count, const std::function<bool(int)> &statement, int &next)
{
    return measureRound(side, count, [&] { return statement(next++); });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    test::TestDatabase database;
    if (!ready(database) || !fillTables(database))
        return 1;
    ModuleContext &c = bindDatabase(database.connectionString());
    bindOperator(c);
    db::Query query(c.MainConnection);
    MYSQL *session = localInfileSession(test::testServer(), database.name());
    if (!session)
        return 1;
    Bare bare(session);

    const QDateTime now = QDateTime(QDate(2024, 6, 1), QTime(8, 30, 15));
    const std::string nowText = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    struct Kind
    {
        const char *name;
        std::function<bool(int)> module, client;
    } kinds[] = {
        {"select", [&](int i) { return moduleSelect(query, i); },
         [&](int i) {
             return bare.select(i);
         }},
        {"update", [&](int i) { return moduleUpdate(query, i, now); },
         [&](int i) {
             return bare.update(i, nowText);
         }},
        {"insert", [&](int i) { return moduleInsert(query, i, now); },
         [&](int i) {
             return bare.insert(i, nowText);
         }},
    };

    std::printf("%d statements per side and round, %d rounds; per statement, medians\n", count,
                rounds);
    for (const Kind &k : kinds) {
        CallRounds module, client;
        int next = 0;
        // A warm-up round of each, not counted.
        CallRounds warm;
        if (!measure(warm, count / 4 + 1, k.module, next)
            || !measure(warm, count / 4 + 1, k.client, next))
            return 1;
        for (int r = 0; r < rounds; ++r) {
            // The sides take turns, each starting half of the rounds.
            const bool moduleFirst = r % 2 == 0;
            if (!measure(moduleFirst ? module : client, count, moduleFirst ? k.module : k.client,
                         next)
                || !measure(moduleFirst ? client : module, count, moduleFirst ? k.client : k.module,
                            next))
                return 1;
        }
        const double ratio = median(module.cpu) / median(client.cpu);
        std::printf("%s: module %.1f us CPU, %.1f us wall; client library %.1f us CPU, %.1f us "
                    "wall; wall ratio %.2f\n",
                    k.name, median(module.cpu), median(module.wall), median(client.cpu),
                    median(client.wall), median(module.wall) / median(client.wall));
        printGoal((std::string("statement ") + k.name).c_str(), ratio, 1.3);
    }
    mysql_close(session);
    // A goal missed is read from its line, as in the other benchmarks; only a failure exits.
    return 0;
}
