// A statement read word by word as its database server reads it: quoted texts and names are
// single tokens, comments are skipped, and the versioned comments of MySQL ("/*! ... */",
// "/*!50100 ... */", "/*M!100100 ... */") are read as the server reads them: their content as
// part of the statement when the server runs it, as a comment otherwise. What a statement
// does (read only, transaction control) is judged on these tokens, never on its raw text.
#pragma once

#include <QString>
#include <QStringView>

namespace htsys::db {

// The SQL dialect a statement is written in.
enum class Dialect { MySql, SqlServer, Sqlite, Other };

// How the session that runs a statement reads it. The default is a MySQL session as the
// module pins it, with the content of every versioned comment taken as run: the reading of a
// caller that judges a statement without the session that will run it.
struct StatementReading
{
    Dialect dialect = Dialect::MySql;
    // The MySQL or MariaDB server's version as its client library gives it (101119 for
    // 10.11.19); 0 when unknown.
    unsigned long serverVersion = 0;
    // A MariaDB server: "/*M!" opens a versioned comment, and a version from 50700 to 99999
    // after "/*!" (MySQL 5.7 and later) is not run.
    bool mariaDb = true;
    // sql_mode ANSI_QUOTES: "..." is a quoted name.
    bool ansiQuotes = false;
    // sql_mode NO_BACKSLASH_ESCAPES: a backslash in a text is a plain character.
    bool noBackslashEscapes = false;
    // sql_mode ORACLE (MariaDB): BEGIN and DECLARE start a compound statement.
    bool oracle = false;
};

class StatementReader
{
public:
    enum class Kind {
        End,
        Word,   // a keyword, an unquoted name, a number (as the server ends it) or MySQL's \N
        Text,   // a quoted text, quotes included
        Name,   // a quoted name (`a`, [a], and "a" where it quotes names), quotes included
        Symbol, // any other single character
        // What the reader does not follow (a NUL, a comment left open, a versioned comment
        // inside a run one); the statement ends there for the reader, while the server may
        // refuse it, cut it or read on (it runs what follows a NUL inside a comment), so a
        // judgment that meets one errs on the safe side.
        Unreadable,
    };
    struct Token
    {
        Kind kind = Kind::End;
        QStringView text;
        // A word equal to the given one, whatever the letter case (word in lower case).
        template<qsizetype N>
        bool is(const char (&word)[N]) const
        {
            return kind == Kind::Word && text.size() == N - 1 && equalsLower(word);
        }
        bool isSymbol(char16_t c) const
        {
            return kind == Kind::Symbol && text.size() == 1 && text.front() == c;
        }

    private:
        bool equalsLower(const char *word) const;
    };

    explicit StatementReader(QStringView statement, Dialect dialect = Dialect::MySql)
        : sql(statement)
    {
        how.dialect = dialect;
    }
    StatementReader(QStringView statement, const StatementReading &reading)
        : sql(statement)
        , how(reading)
    {}
    Token next();
    // The first token that is not an opening parenthesis.
    Token firstAfterParentheses();

private:
    enum class Space { Token, End, Unreadable };
    // Skips blanks and comments up to the next token.
    Space skipSpace();
    // MySQL's "/*" at pos: a versioned comment entered, or a comment skipped. False when the
    // server would refuse or cut it.
    bool mySqlComment();
    // Skips a comment whose content starts at pos, allowing the levels of "/* */" nested in
    // it; false when it is not closed.
    bool skipComment(int nested);
    // The end of the quoted text or name at start (a NUL in it makes the statement
    // unreadable).
    qsizetype quotedEnd(qsizetype start);
    // The end of the number at start (a digit, or a point before one).
    qsizetype numberEnd(qsizetype start) const;

    QStringView sql;
    StatementReading how;
    qsizetype pos = 0;
    bool inVersionedComment = false;
    bool unreadable = false;
};

// Whether the statement only reads: it begins with SELECT, SHOW, WITH, DESC, DESCRIBE or
// EXPLAIN (after opening parentheses), holds no INTO anywhere (a file, variables or a new
// table), no locking clause (FOR UPDATE, FOR SHARE, LOCK IN SHARE MODE), no second
// statement and nothing the reader does not follow.
bool isPlainRead(QStringView statement, Dialect dialect = Dialect::MySql);
bool isPlainRead(QStringView statement, const StatementReading &reading);

// What a console statement may leave its session holding past its own end that other sessions'
// statements wait on, judged as the session reads the statement, in one place for both the
// refusal before it is sent and the watch around it.
struct LockJudgment
{
    // The lock the statement would keep, named for the operator: refused before it is sent.
    // MySQL: a table or instance lock (LOCK), the global read lock or a table's export lock
    // (FLUSH ... WITH READ LOCK, FOR EXPORT), a backup stage or lock (BACKUP), a distributed
    // transaction (XA START, which XA PREPARE lets outlive the session) and a named lock
    // (GET_LOCK); a text prepared or run (PREPARE ... FROM, EXECUTE IMMEDIATE) and the statement
    // behind SET STATEMENT ... FOR are judged as statements of their own, and a text that is not
    // a literal cannot be judged. SQLite: a transaction (BEGIN, SAVEPOINT) and the exclusive
    // locking mode. Creating a stored program keeps nothing of its body, which runs only when
    // called or fired; an event's schedule is run as it is made, and judged.
    QString kept;
    // The statement runs others no word of its own shows (a call, an EXECUTE, a compound
    // statement: BEGIN NOT ATOMIC, IF, CASE, LOOP, WHILE, REPEAT, FOR, labelled or not, and
    // under sql_mode ORACLE BEGIN and DECLARE) or an EXPLAIN naming GET_LOCK (a derived table is
    // run while it is explained): the session's lock statements are counted around it, and its
    // named locks looked for after it.
    bool watched = false;
};
LockJudgment judgeLocks(QStringView statement, const StatementReading &reading);

// A SQLite statement's pragma, after EXPLAIN or EXPLAIN QUERY PLAN if any (SQLite applies a
// pragma while it prepares it, explained or not). The views point into the statement.
struct SqlitePragma
{
    bool isPragma = false;
    // "PRAGMA [schema.]name", then at most one "= value" or "(value)", and nothing after.
    bool whole = false;
    QStringView name;  // without quotes; null when there is none
    QStringView value; // without quotes or sign; null when none is set
};
SqlitePragma readSqlitePragma(QStringView statement);

} // namespace htsys::db
