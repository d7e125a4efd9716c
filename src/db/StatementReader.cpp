#include "StatementReader.h"

namespace htsys::db {

namespace {

// Letters, digits, '_' and '$' of ASCII; every other character but blanks (MySQL takes any
// character above ASCII into a name).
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

inline bool isWordChar(char16_t u)
{
    return u < 0x80 ? asciiWordChars.word[u] : !QChar::isSpace(u);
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

bool StatementReader::skipSpace()
{
    const qsizetype n = sql.size();
    while (pos < n) {
        const QChar c = sql[pos];
        if (c.unicode() > u' ' && c.unicode() < 0x80 && c != u'#' && c != u'-' && c != u'/'
            && c != u'*')
            return true; // the common case: the next token starts here
        const QChar next = pos + 1 < n ? sql[pos + 1] : QChar();
        if (c.isSpace()) {
            ++pos;
        } else if (c == u'#' && dialect == Dialect::MySql) {
            while (pos < n && sql[pos] != u'\n')
                ++pos;
        } else if (c == u'-' && next == u'-'
                   && (dialect != Dialect::MySql || pos + 2 >= n
                       || sql[pos + 2].unicode() <= u' ')) {
            // MySQL takes "--" as a comment only before a blank or a control character.
            while (pos < n && sql[pos] != u'\n')
                ++pos;
        } else if (c == u'*' && next == u'/' && inVersionedComment) {
            pos += 2;
            inVersionedComment = false;
        } else if (c == u'/' && next == u'*') {
            const QChar third = pos + 2 < n ? sql[pos + 2] : QChar();
            const bool versioned
                = dialect == Dialect::MySql && !inVersionedComment
                  && (third == u'!' || (third == u'M' && pos + 3 < n && sql[pos + 3] == u'!'));
            if (versioned) {
                // The server runs what follows (a version of 5 or 6 digits aside; a higher
                // version than the server's would be a comment, but is read as run here).
                pos += third == u'!' ? 3 : 4;
                for (int d = 0; d < 6 && pos < n && isDigit(sql[pos]); ++d)
                    ++pos;
                inVersionedComment = true;
                continue;
            }
            // SQL Server nests comments; MySQL and SQLite end at the first "*/".
            int depth = 0;
            pos += 2;
            while (pos < n) {
                if (sql[pos] == u'*' && pos + 1 < n && sql[pos + 1] == u'/') {
                    pos += 2;
                    if (depth-- == 0)
                        break;
                } else if (dialect == Dialect::SqlServer && sql[pos] == u'/' && pos + 1 < n
                           && sql[pos + 1] == u'*') {
                    pos += 2;
                    ++depth;
                } else {
                    ++pos;
                }
            }
        } else {
            return true;
        }
    }
    return false;
}

qsizetype StatementReader::quotedEnd(qsizetype start) const
{
    const QChar open = sql[start];
    const QChar close = open == u'[' ? QChar(u']') : open;
    // Only MySQL reads a backslash in a text as an escape (the module's sessions keep it so).
    const bool backslash = dialect == Dialect::MySql && (open == u'\'' || open == u'"');
    const qsizetype n = sql.size();
    qsizetype i = start + 1;
    while (i < n) {
        const QChar c = sql[i];
        if (backslash && c == u'\\') {
            i += 2;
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

StatementReader::Token StatementReader::next()
{
    if (!skipSpace())
        return {};
    const QChar c = sql[pos];
    const qsizetype start = pos;
    Kind kind = Kind::Symbol;
    if (c == u'\'') {
        kind = Kind::Text;
    } else if (c == u'"') {
        kind = dialect == Dialect::MySql ? Kind::Text : Kind::Name;
    } else if (c == u'`' && dialect != Dialect::SqlServer) {
        kind = Kind::Name;
    } else if (c == u'[' && (dialect == Dialect::SqlServer || dialect == Dialect::Sqlite)) {
        kind = Kind::Name;
    } else if (isWordChar(c.unicode())) {
        const char16_t *text = sql.utf16();
        const qsizetype n = sql.size();
        while (pos < n && isWordChar(text[pos]))
            ++pos;
        return {Kind::Word, sql.mid(start, pos - start)};
    } else {
        ++pos;
        return {Kind::Symbol, sql.mid(start, 1)};
    }
    pos = quotedEnd(start);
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
    StatementReader reader(statement, dialect);
    const StatementReader::Token first = reader.firstAfterParentheses();
    if (!first.is("select") && !first.is("show") && !first.is("with") && !first.is("desc")
        && !first.is("describe") && !first.is("explain"))
        return false;
    StatementReader::Token previous = first;
    for (StatementReader::Token t = reader.next(); t.kind != StatementReader::Kind::End;
         previous = t, t = reader.next()) {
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

} // namespace htsys::db
