// A statement read word by word as its database server reads it: quoted texts and names are
// single tokens, comments are skipped, and the versioned comments of MySQL ("/*! ... */",
// "/*!50100 ... */", "/*M!100100 ... */"), whose content the server runs, are read as part of
// the statement. What a statement does (read only, transaction control) is judged on these
// tokens, never on its raw text.
#pragma once

#include <QStringView>

namespace htsys::db {

// The SQL dialect a statement is written in.
enum class Dialect { MySql, SqlServer, Sqlite, Other };

class StatementReader
{
public:
    enum class Kind {
        End,
        Word,   // a keyword, an unquoted name or a number
        Text,   // a quoted text, quotes included
        Name,   // a quoted name (`a`, [a], and "a" outside MySQL), quotes included
        Symbol, // any other single character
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
        , dialect(dialect)
    {}
    Token next();
    // The first token that is not an opening parenthesis.
    Token firstAfterParentheses();

private:
    // Skips blanks and comments; false at the end of the statement.
    bool skipSpace();
    qsizetype quotedEnd(qsizetype start) const;

    QStringView sql;
    Dialect dialect;
    qsizetype pos = 0;
    bool inVersionedComment = false;
};

// Whether the statement only reads: it begins with SELECT, SHOW, WITH, DESC, DESCRIBE or
// EXPLAIN (after opening parentheses), holds no INTO anywhere (a file, variables or a new
// table), no locking clause (FOR UPDATE, FOR SHARE, LOCK IN SHARE MODE) and no second
// statement.
bool isPlainRead(QStringView statement, Dialect dialect = Dialect::MySql);

} // namespace htsys::db
