#include "StatementReader.h"

#include <climits>

namespace htsys::db {

namespace {

// Letters, digits, '_' and '$' of ASCII.
constexpr auto asciiWordChars = [] {
    struct Table
    {
        bool word[128] = {};
    } t;
    for (int c = 0; c < 128; ++c)
        t.word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                    || c == '_' || c == '$';
    return t;
}();

// MySQL takes every character above ASCII into a name, blanks such as U+00A0 and U+3000
// included; the other dialects end a name at any blank.
inline bool isWordChar(char16_t u, bool mySql)
{
    return u < 0x80 ? asciiWordChars.word[u] : mySql || !QChar::isSpace(u);
}

// The blanks of MySQL: space, tab, line feed, vertical tab, form feed, carriage return.
inline bool isMySqlBlank(char16_t u)
{
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

bool StatementReader::Token::equalsLower(const char *word) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[i]))
            return false;
    }
    return true;
}

StatementReader::Space StatementReader::skipSpace()
{
    const bool mySql = how.dialect == Dialect::MySql;
    const qsizetype n = sql.size();
    while (pos < n) {
        const char16_t c = sql[pos].unicode();
        if (c > u' ' && c < 0x80 && c != u'#' && c != u'-' && c != u'/' && c != u'*')
            return Space::Token; // the common case: the next token starts here
        const char16_t next = pos + 1 < n ? sql[pos + 1].unicode() : 0;
        const char16_t third = pos + 2 < n ? sql[pos + 2].unicode() : 0;
        if (c == 0 && mySql)
            return Space::Unreadable; // not followed (see Kind::Unreadable)
        if (mySql ? isMySqlBlank(c) : QChar::isSpace(c)) {
            ++pos;
        } else if ((c == u'#' && mySql)
                   // MySQL takes "--" as a comment only before a blank, a control character,
                   // DEL or the end of the statement.
                   || (c == u'-' && next == u'-'
                       && (!mySql || pos + 2 >= n || third <= u' ' || third == 0x7f))) {
            while (pos < n && sql[pos] != u'\n') {
                if (mySql && sql[pos].unicode() == 0)
                    return Space::Unreadable;
                ++pos;
            }
        } else if (c == u'*' && next == u'/' && inVersionedComment) {
            pos += 2;
            inVersionedComment = false;
        } else if (c == u'/' && next == u'*') {
            if (mySql) {
                if (!mySqlComment())
                    return Space::Unreadable;
            } else {
                // SQL Server nests comments; SQLite ends one at the first "*/".
                pos += 2;
                skipComment(how.dialect == Dialect::SqlServer ? INT_MAX : 0);
            }
        } else {
            return Space::Token;
        }
    }
    // A versioned comment left open is refused by the server.
    return inVersionedComment ? Space::Unreadable : Space::End;
}

bool StatementReader::mySqlComment()
{
    const qsizetype n = sql.size();
    qsizetype at = pos + 2;
    const bool mariaForm = how.mariaDb && at + 1 < n && sql[at] == u'M' && sql[at + 1] == u'!';
    if (!mariaForm && !(at < n && sql[at] == u'!')) {
        pos = at;
        return skipComment(0); // a plain comment ends at its first "*/"
    }
    if (inVersionedComment)
        return false; // a versioned comment inside a run one is an error
    at += mariaForm ? 2 : 1;
    qsizetype digits = 0;
    while (at + digits < n && isDigit(sql[at + digits]))
        ++digits;
    if (digits < 5) {
        // No version: the server runs the content, digits included.
        pos = at;
        inVersionedComment = true;
        return true;
    }
    // MariaDB reads a version of 5 digits, or 6 when a sixth follows; MySQL reads every
    // digit as the version and runs what follows the fifth.
    const qsizetype versionDigits = how.mariaDb ? qMin<qsizetype>(digits, 6) : digits;
    unsigned long version = 0;
    for (qsizetype i = 0; i < qMin<qsizetype>(versionDigits, 9); ++i)
        version = version * 10 + (sql[at + i].unicode() - u'0');
    if (versionDigits > 9)
        version = ULONG_MAX;
    // Without the server's version the content is taken as run.
    const bool runs = how.serverVersion == 0
                      || (version <= how.serverVersion
                          && (!how.mariaDb || mariaForm || version < 50700 || version > 99999));
    if (runs) {
        pos = at + (how.mariaDb ? versionDigits : 5);
        inVersionedComment = true;
        return true;
    }
    // A comment, whose content (quotes included) means nothing; it may hold one comment.
    pos += 2;
    return skipComment(1);
}

bool StatementReader::skipComment(int nested)
{
    const bool mySql = how.dialect == Dialect::MySql;
    const qsizetype n = sql.size();
    int depth = 0;
    while (pos < n) {
        const char16_t c = sql[pos].unicode();
        const char16_t next = pos + 1 < n ? sql[pos + 1].unicode() : 0;
        if (c == 0 && mySql)
            return false;
        if (c == u'/' && next == u'*' && depth < nested) {
            pos += 2;
            ++depth;
        } else if (c == u'*' && next == u'/') {
            pos += 2;
            if (depth-- == 0)
                return true;
        } else {
            ++pos;
        }
    }
    // MySQL refuses a comment left open; SQLite ends it with the statement.
    return !mySql;
}

qsizetype StatementReader::quotedEnd(qsizetype start)
{
    const bool mySql = how.dialect == Dialect::MySql;
    const QChar open = sql[start];
    const QChar close = open == u'[' ? QChar(u']') : open;
    // Only MySQL reads a backslash in a text as an escape (the module's sessions keep it so).
    const bool backslash
        = mySql && !how.noBackslashEscapes && (open == u'\'' || (open == u'"' && !how.ansiQuotes));
    const qsizetype n = sql.size();
    qsizetype i = start + 1;
    while (i < n) {
        const QChar c = sql[i];
        if (mySql && c.unicode() == 0) {
            unreadable = true;
            return n;
        }
        if (backslash && c == u'\\') {
            i += i + 1 < n && sql[i + 1].unicode() != 0 ? 2 : 1;
        } else if (c == close) {
            if (i + 1 < n && sql[i + 1] == close)
                i += 2; // a doubled quote stays inside
            else
                return i + 1;
        } else {
            ++i;
        }
    }
    return n;
}

qsizetype StatementReader::numberEnd(qsizetype start) const
{
    const qsizetype n = sql.size();
    const auto digitsEnd = [&](qsizetype i) {
        while (i < n && isDigit(sql[i]))
            ++i;
        return i;
    };
    // The end of an exponent at i ("e", a sign, digits), or i where there is none.
    const auto exponentEnd = [&](qsizetype i) {
        if (i >= n || (sql[i] != u'e' && sql[i] != u'E'))
            return i;
        qsizetype at = i + 1;
        if (at < n && (sql[at] == u'+' || sql[at] == u'-'))
            ++at;
        return at < n && isDigit(sql[at]) ? digitsEnd(at) : i;
    };
    // The server ends a number after its fraction and exponent, and a whole number after its
    // exponent, whatever follows: "1e1into" is 1e1 and INTO.
    qsizetype i = digitsEnd(start);
    if (i < n && sql[i] == u'.' && !(i + 1 < n && sql[i + 1] == u'.'))
        return exponentEnd(digitsEnd(i + 1));
    const qsizetype exponent = exponentEnd(i);
    if (exponent > i)
        return exponent;
    // Digits that go on with letters make a name (or a hexadecimal or binary number).
    const bool mySql = how.dialect == Dialect::MySql;
    while (i < n && isWordChar(sql[i].unicode(), mySql))
        ++i;
    return i;
}

StatementReader::Token StatementReader::next()
{
    switch (skipSpace()) {
    case Space::End:
        return {};
    case Space::Unreadable:
        inVersionedComment = false;
        pos = sql.size();
        return {Kind::Unreadable, sql.mid(pos)};
    case Space::Token:
        break;
    }
    const bool mySql = how.dialect == Dialect::MySql;
    const QChar c = sql[pos];
    const qsizetype start = pos;
    Kind kind = Kind::Symbol;
    if (c == u'\'') {
        kind = Kind::Text;
    } else if (c == u'"') {
        kind = mySql && !how.ansiQuotes ? Kind::Text : Kind::Name;
    } else if (c == u'`' && how.dialect != Dialect::SqlServer) {
        kind = Kind::Name;
    } else if (c == u'[' && (how.dialect == Dialect::SqlServer || how.dialect == Dialect::Sqlite)) {
        kind = Kind::Name;
    } else if (isDigit(c) || (c == u'.' && pos + 1 < sql.size() && isDigit(sql[pos + 1]))) {
        pos = numberEnd(start);
        return {Kind::Word, sql.mid(start, pos - start)};
    } else if (c == u'\\' && mySql && pos + 1 < sql.size() && sql[pos + 1] == u'N') {
        pos += 2; // MySQL's null, "\N", ends at its N
        return {Kind::Word, sql.mid(start, 2)};
    } else if (isWordChar(c.unicode(), mySql)) {
        const char16_t *text = sql.utf16();
        const qsizetype n = sql.size();
        while (pos < n && isWordChar(text[pos], mySql))
            ++pos;
        return {Kind::Word, sql.mid(start, pos - start)};
    } else {
        ++pos;
        return {Kind::Symbol, sql.mid(start, 1)};
    }
    pos = quotedEnd(start);
    if (unreadable) {
        inVersionedComment = false;
        return {Kind::Unreadable, sql.mid(start, pos - start)};
    }
    return {kind, sql.mid(start, pos - start)};
}

StatementReader::Token StatementReader::firstAfterParentheses()
{
    Token t = next();
    while (t.isSymbol(u'('))
        t = next();
    return t;
}

bool isPlainRead(QStringView statement, Dialect dialect)
{
    StatementReading reading;
    reading.dialect = dialect;
    return isPlainRead(statement, reading);
}

bool isPlainRead(QStringView statement, const StatementReading &reading)
{
    StatementReader reader(statement, reading);
    const StatementReader::Token first = reader.firstAfterParentheses();
    if (!first.is("select") && !first.is("show") && !first.is("with") && !first.is("desc")
        && !first.is("describe") && !first.is("explain"))
        return false;
    StatementReader::Token previous = first;
    for (StatementReader::Token t = reader.next(); t.kind != StatementReader::Kind::End;
         previous = t, t = reader.next()) {
        if (t.kind == StatementReader::Kind::Unreadable)
            return false;
        if (t.isSymbol(u';')) {
            // Only semicolons may follow: anything else is a second statement.
            for (t = reader.next(); t.isSymbol(u';'); t = reader.next()) {
            }
            return t.kind == StatementReader::Kind::End;
        }
        if (t.is("into") || (previous.is("for") && (t.is("update") || t.is("share")))
            || (previous.is("lock") && t.is("in")))
            return false;
    }
    return true;
}

namespace {

using Token = StatementReader::Token;
using Kind = StatementReader::Kind;

// A word, or a quoted name, equal to the given lower-case one.
bool namesWord(const Token &t, QLatin1StringView word)
{
    QStringView name = t.text;
    if (t.kind == Kind::Name || t.kind == Kind::Text)
        name = name.size() >= 2 ? name.sliced(1, name.size() - 2) : QStringView();
    else if (t.kind != Kind::Word)
        return false;
    return name.compare(word, Qt::CaseInsensitive) == 0;
}

// The content of a quoted text as the server reads it: quotes off, a doubled quote one, and
// where a backslash escapes, the character it stands for.
QString textContent(QStringView token, const StatementReading &reading)
{
    const QChar quote = token.front();
    const bool backslash = reading.dialect == Dialect::MySql && !reading.noBackslashEscapes;
    const qsizetype end
        = token.size() > 1 && token.back() == quote ? token.size() - 1 : token.size();
    QString out;
    for (qsizetype i = 1; i < end; ++i) {
        QChar c = token[i];
        if (backslash && c == u'\\' && i + 1 < end) {
            switch ((c = token[++i]).unicode()) {
            case u'n':
                c = u'\n';
                break;
            case u't':
                c = u'\t';
                break;
            case u'r':
                c = u'\r';
                break;
            case u'0':
                c = QChar(0);
                break;
            case u'Z':
                c = QChar(26);
                break;
            case u'b':
                c = QChar(8);
                break;
            default:
                break;
            }
        } else if (c == quote && i + 1 < end && token[i + 1] == quote) {
            ++i;
        }
        out += c;
    }
    return out;
}

// The first word of a SQLite statement that SQLite acts on while preparing it: past bare
// semicolons and EXPLAIN or EXPLAIN QUERY PLAN (a pragma applies explained or not).
Token sqliteFirstWord(StatementReader &reader)
{
    Token first = reader.next();
    while (first.isSymbol(u';'))
        first = reader.next();
    if (first.is("explain")) {
        first = reader.next();
        if (first.is("query") && reader.next().is("plan"))
            first = reader.next();
    }
    return first;
}

// A quoted name or text without its quotes; a word as it is.
QStringView unquoted(const Token &t)
{
    return (t.kind == Kind::Name || t.kind == Kind::Text) && t.text.size() >= 2
               ? t.text.sliced(1, t.text.size() - 2)
               : t.text;
}

// A pragma read from just after its PRAGMA.
SqlitePragma pragmaAfter(StatementReader &reader)
{
    const auto isName = [](const Token &n) {
        return n.kind == Kind::Word || n.kind == Kind::Name || n.kind == Kind::Text;
    };
    SqlitePragma pragma;
    pragma.isPragma = true;
    Token name = reader.next();
    Token t = reader.next();
    if (t.isSymbol(u'.')) { // a schema's pragma
        if (!isName(name))
            return pragma;
        name = reader.next();
        t = reader.next();
    }
    if (!isName(name))
        return pragma;
    pragma.name = unquoted(name);
    if (t.isSymbol(u'=') || t.isSymbol(u'(')) {
        const bool parenthesis = t.isSymbol(u'(');
        Token value = reader.next();
        if (value.isSymbol(u'-') || value.isSymbol(u'+'))
            value = reader.next();
        if (!isName(value))
            return pragma;
        pragma.value = unquoted(value);
        t = reader.next();
        if (parenthesis) {
            if (!t.isSymbol(u')'))
                return pragma;
            t = reader.next();
        }
    }
    while (t.isSymbol(u';'))
        t = reader.next();
    pragma.whole = t.kind == Kind::End;
    return pragma;
}

QString sqliteLockKeptBy(StatementReader &reader)
{
    const Token first = sqliteFirstWord(reader);
    if (first.is("begin"))
        return QStringLiteral("BEGIN");
    if (first.is("savepoint"))
        return QStringLiteral("SAVEPOINT");
    if (!first.is("pragma"))
        return {};
    const SqlitePragma pragma = pragmaAfter(reader);
    return pragma.name.compare(QLatin1StringView("locking_mode"), Qt::CaseInsensitive) == 0
                   && !pragma.value.isNull()
                   && pragma.value.compare(QLatin1StringView("normal"), Qt::CaseInsensitive) != 0
               ? QStringLiteral("PRAGMA locking_mode")
               : QString();
}

// Where the reader stops (a NUL, a comment left open) the server may read on: it runs what
// follows a NUL inside a comment.
QString unreadable()
{
    return QStringLiteral("文本中有空字符或未闭合的注释，执行前无法检查");
}

LockJudgment refusedFor(QString kind)
{
    return {std::move(kind), false};
}

// What a CREATE or ALTER makes, as far as its own run goes.
enum class Made {
    Other,
    Program, // a procedure, function, trigger or package, whose body runs when called or fired
    Event,   // an event, whose schedule (before DO) runs as it is made, and its body when due
};

// Whether the token starts where the one before it ended, with nothing between.
bool adjacent(const Token &before, const Token &t)
{
    return t.text.data() == before.text.data() + before.text.size();
}

// Past CREATE or ALTER: what the statement makes ([OR REPLACE] [DEFINER = user] [SQL SECURITY
// ...] [AGGREGATE] PROCEDURE, FUNCTION, TRIGGER, EVENT or PACKAGE). The reader is left past
// the kind's word when it is one.
Made storedProgramMade(StatementReader &reader)
{
    Token previous;
    // An unquoted host after '@' runs on, as the server reads it, over letters, digits, '_',
    // '$' and '.' that follow with nothing between (root@127.0.0.1, root@host.domain).
    bool host = false;
    for (Token t = reader.next(); t.kind != Kind::End; previous = t, t = reader.next()) {
        host = (host || previous.isSymbol(u'@')) && adjacent(previous, t)
               && (t.kind == Kind::Word || t.isSymbol(u'.'));
        if (host)
            continue;
        if (t.is("event"))
            return Made::Event;
        if (t.is("procedure") || t.is("function") || t.is("trigger") || t.is("package"))
            return Made::Program;
        // The clauses before the kind, a definer's name and host included.
        const bool clause
            = t.is("or") || t.is("replace") || t.is("definer") || t.is("sql") || t.is("security")
              || t.is("invoker") || t.is("aggregate") || t.is("current_user")
              || t.is("current_role") || t.kind == Kind::Text || t.kind == Kind::Name
              || t.isSymbol(u'=') || t.isSymbol(u'@') || t.isSymbol(u'(') || t.isSymbol(u')')
              || (t.kind == Kind::Word && (previous.isSymbol(u'=') || previous.isSymbol(u'@')));
        if (!clause)
            return Made::Other;
    }
    return Made::Other;
}

// Past EVENT: [IF NOT EXISTS] and the event's name, schema.name or name, which may be any word
// (DO too).
void skipEventName(StatementReader &reader)
{
    StatementReader ahead = reader;
    if (ahead.next().is("if")) {
        ahead.next(); // NOT
        ahead.next(); // EXISTS
    } else {
        ahead = reader;
    }
    ahead.next();
    reader = ahead;
    if (ahead.next().isSymbol(u'.')) {
        ahead.next();
        reader = ahead;
    }
}

// The first token of a statement starting a compound statement, which may run any statement.
bool startsCompound(const Token &first, const Token &second, const StatementReading &reading)
{
    return (first.is("begin") && (second.is("not") || reading.oracle))
           || (first.is("declare") && reading.oracle) || first.is("if") || first.is("case")
           || first.is("loop") || first.is("while") || first.is("repeat")
           || first.is("for")
           // a label
           || ((first.kind == Kind::Word || first.kind == Kind::Name) && second.isSymbol(u':'));
}

LockJudgment judgeLocks(StatementReader &reader, Token first, const StatementReading &reading,
                        int depth);

// The literal text a PREPARE ... FROM or EXECUTE IMMEDIATE runs, judged as a statement of its
// own; reader stands past FROM or IMMEDIATE and is left on the token after the text.
LockJudgment judgeRunText(StatementReader &reader, Token &t, bool prepare,
                          const StatementReading &reading, int depth)
{
    const QString kind
        = prepare ? QStringLiteral("PREPARE … FROM") : QStringLiteral("EXECUTE IMMEDIATE");
    // Adjacent texts are one text to the server.
    QString text;
    bool literal = false;
    for (t = reader.next(); t.kind == Kind::Text; t = reader.next()) {
        text += textContent(t.text, reading);
        literal = true;
    }
    if (!literal || depth > 3
        || !(t.kind == Kind::End || t.isSymbol(u';') || (!prepare && t.is("using"))))
        return refusedFor(kind + QStringLiteral("（所执行的不是一段文字，执行前无法检查）"));
    StatementReader inner(text, reading);
    return judgeLocks(inner, inner.firstAfterParentheses(), reading, depth + 1);
}

LockJudgment judgeLocks(StatementReader &reader, Token first, const StatementReading &reading,
                        int depth)
{
    if (first.kind == Kind::Unreadable)
        return refusedFor(unreadable());
    if (first.is("lock"))
        return refusedFor(QStringLiteral("LOCK"));
    if (first.is("backup"))
        return refusedFor(QStringLiteral("BACKUP"));
    // An event's schedule is judged as any expression, up to the body after DO.
    bool event = false;
    if (first.is("create") || first.is("alter")) {
        StatementReader made = reader;
        switch (storedProgramMade(made)) {
        case Made::Program:
            return {};
        case Made::Event:
            reader = made;
            skipEventName(reader);
            event = true;
            break;
        case Made::Other:
            break;
        }
    }
    Token t = reader.next();
    if (first.is("set") && t.is("statement")) {
        // SET STATEMENT variable = value, ... FOR statement: the statement runs as its own.
        int parentheses = 0;
        for (Token previous = t; !(parentheses == 0 && t.is("for"));
             previous = t, t = reader.next()) {
            if (t.kind == Kind::End)
                return {}; // the server refuses it
            if (t.kind == Kind::Unreadable)
                return refusedFor(unreadable());
            if (t.isSymbol(u'(') && namesWord(previous, QLatin1StringView("get_lock")))
                return refusedFor(QStringLiteral("GET_LOCK"));
            parentheses += t.isSymbol(u'(') ? 1 : t.isSymbol(u')') ? -1 : 0;
        }
        if (depth > 3)
            return refusedFor(QStringLiteral("SET STATEMENT … FOR"));
        return judgeLocks(reader, reader.firstAfterParentheses(), reading, depth + 1);
    }
    if (first.is("xa") && (t.is("start") || t.is("begin")))
        return refusedFor(QStringLiteral("XA START"));
    LockJudgment judgment;
    judgment.watched = startsCompound(first, t, reading) || first.is("call") || first.is("execute");
    const bool prepare = first.is("prepare");
    if (prepare)
        t = reader.next(); // past the statement's name
    if ((prepare && t.is("from")) || (first.is("execute") && t.is("immediate"))) {
        const LockJudgment text = judgeRunText(reader, t, prepare, reading, depth);
        if (!text.kept.isEmpty())
            return text;
    }
    // An explained statement does not run, but a derived table of it is filled while it is
    // explained (EXPLAIN ANALYZE runs it whole).
    const bool explained
        = (first.is("explain") || first.is("describe") || first.is("desc")) && !t.is("analyze");
    const bool flush = first.is("flush");
    // A new name after RENAME TO may be DO as well; a word right after '@' is a variable's name
    // (@do, @to).
    const auto variable = [](const Token &before, const Token &t) {
        return before.isSymbol(u'@') && adjacent(before, t);
    };
    for (Token beforePrevious, previous = first;
         t.kind != Kind::End
         && !(event && t.is("do") && !variable(previous, t)
              && !(previous.is("to") && !variable(beforePrevious, previous)));
         beforePrevious = previous, previous = t, t = reader.next()) {
        if (t.kind == Kind::Unreadable)
            return refusedFor(unreadable());
        if (flush && (t.is("lock") || t.is("export")))
            return refusedFor(QStringLiteral("FLUSH … WITH READ LOCK / FOR EXPORT"));
        if (t.isSymbol(u'(') && namesWord(previous, QLatin1StringView("get_lock"))) {
            if (!explained)
                return refusedFor(QStringLiteral("GET_LOCK"));
            judgment.watched = true;
        }
    }
    return judgment;
}

} // namespace

LockJudgment judgeLocks(QStringView statement, const StatementReading &reading)
{
    StatementReader reader(statement, reading);
    if (reading.dialect == Dialect::Sqlite)
        return refusedFor(sqliteLockKeptBy(reader));
    return judgeLocks(reader, reader.firstAfterParentheses(), reading, 0);
}

SqlitePragma readSqlitePragma(QStringView statement)
{
    StatementReader reader(statement, Dialect::Sqlite);
    return sqliteFirstWord(reader).is("pragma") ? pragmaAfter(reader) : SqlitePragma();
}

} // namespace htsys::db
