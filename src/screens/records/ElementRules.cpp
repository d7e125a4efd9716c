/*
 * Implements the widget-free rules of data elements: kind codes and names, the stored form of an
 * element name, insertion at a caret, date and time patterns, unit-list splitting, the keypad
 * calculator and the bracketed "key:value" texts of the tooth chart and menstrual data. One
 * reader, readPattern, turns a pattern into pieces, and both the formatter and the Qt display
 * format are built from those pieces, so a pattern means the same thing in each. The Keypad's
 * button methods share its public fields, so what a button does depends on the flags that earlier
 * presses left set.
 */
#include "records/ElementRules.h"

#include <QLocale>

#include <cmath>

namespace htsys::records {

namespace {

// Reads a literal as UTF-8 so that the Chinese names and messages in this file keep their
// characters.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// ---- kinds and names ---------------------------------------------------------------

const QList<std::pair<QString, QString>> &offeredElementKinds()
{
    // A function-local static is built once on the first call and returned by reference, so every
    // caller shares one list, in the order the add dialog shows.
    static const QList<std::pair<QString, QString>> kinds{
        {s("N"), s("数值")},  {s("MS"), s("多选")}, {s("D"), s("日期")},  {s("DT"), s("日期时间")},
        {s("RS"), s("单选")}, {s("S"), s("文本")},  {s("YW"), s("牙位")}, {s("YJ"), s("月经")},
    };
    return kinds;
}

QString elementKindName(const QString &code)
{
    // Linear search over the offered kinds; T is not offered, so it gets an empty name here.
    for (const auto &[kind, name] : offeredElementKinds())
        if (kind == code)
            return name;
    return QString();
}

// The checks run before refusal is cleared, so a refusal returns an empty name with its message
// set; refusal is dereferenced on every path and must not be null.
QString normaliseElementName(const QString &name, QString *refusal)
{
    const QChar open(u'{'), close(u'}');
    // A brace anywhere but at its own end is refused: "a{b}" fails this test and "{a}b" fails the
    // next one.
    if (name.contains(open) && !name.startsWith(open)) {
        *refusal = s("数据错误，大括号只能出现在首位！");
        return QString();
    }
    if (name.contains(close) && !name.endsWith(close)) {
        *refusal = s("数据错误，大括号只能出现在末尾！");
        return QString();
    }
    refusal->clear();
    QString stored = name;
    // An angle bracket counts as a delimiter already present, so "<x" keeps its front and only
    // gains a closing brace: "<x}".
    if (!stored.contains(open) && !stored.contains(QLatin1Char('<')))
        stored.prepend(open);
    if (!stored.contains(close) && !stored.contains(QLatin1Char('>')))
        stored.append(close);
    return stored;
}

QString insertAtCaret(const QString &text, int caret, const QString &inserted)
{
    // Clamping makes a negative caret insert at the start and a caret past the end append: caret
    // 10 in "abc" gives position 3.
    const int at = qBound(0, caret, int(text.size()));
    return text.left(at) + inserted + text.mid(at);
}

// The menstrual words are tested first, so a placeholder that holds both a menstrual word and a
// tooth word is YJ.
QString elementKindByWords(const QString &placeholder)
{
    const auto holdsAny = [&](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (placeholder.contains(s(w)))
                return true;
        return false;
    };
    if (holdsAny({"初潮年龄", "带经时间", "月经周期", "末次月经时间LMP"}))
        return s("YJ");
    if (holdsAny({"左上牙位", "右上牙位", "左下牙位", "右下牙位"}))
        return s("YW");
    return QString();
}

// ---- dates and times ---------------------------------------------------------------

QStringList elementDatePatterns()
{
    // Index 3 is "yyyy-MM-dd", which is DefaultDatePattern in the header; reordering this list
    // shifts the default.
    return {s("yyyy年M月d日"), s("yyyy年MM月dd日"), s("yyyy-M-d"),
            s("yyyy-MM-dd"),   s("yyyy/M/d"),       s("yyyy/MM/dd")};
}

QStringList elementTimePatterns()
{
    // Index 5 is "h:mm", DefaultTimePattern; 时, 分 and 秒 are not pattern letters and are copied as
    // text.
    return {s("h时m分"), s("h时m分s秒"), s("hh:mm:ss"), s("hh:mm"), s("h:m:s"), s("h:mm")};
}

namespace {

// One piece of a pattern: a field of the moment (its letter, with or without a leading
// zero) or text copied as it is.
struct PatternPiece
{
    enum Field { Text, Year, ShortYear, Month, Day, Hour, Minute, Second } field = Text;
    bool padded = false;
    QString text;
};

// Each run of one letter (case ignored) becomes one field piece, and consecutive other characters
// merge into one Text piece: "yyyy-MM-dd" gives Year, "-", padded Month, "-", padded Day.
QList<PatternPiece> readPattern(const QString &pattern)
{
    QList<PatternPiece> pieces;
    // Holds the letter of the previous field piece, not the previous character, so text in between
    // does not matter: in "h时m分" the m still follows h and is the minute.
    QChar lastLetter;
    for (int i = 0; i < pattern.size();) {
        const QChar letter = pattern[i].toLower();
        if (!QStringLiteral("ymdhs").contains(letter)) {
            // A new Text piece starts only after a field piece, so adjacent literal characters
            // build up in one piece.
            if (pieces.isEmpty() || pieces.last().field != PatternPiece::Text)
                pieces.append(PatternPiece());
            pieces.last().text += pattern[i++];
            continue;
        }
        int run = 0;
        while (i < pattern.size() && pattern[i].toLower() == letter)
            ++i, ++run;
        PatternPiece piece;
        // Two or more letters mean a leading zero; for the year a run above 2 is the full year, so
        // "yyy" is a Year and "y" or "yy" a ShortYear.
        piece.padded = run > 1;
        switch (letter.unicode()) {
        case u'y':
            piece.field = run > 2 ? PatternPiece::Year : PatternPiece::ShortYear;
            break;
        case u'm':
            // The minute when the pattern's letter before it is an h.
            piece.field
                = lastLetter == QLatin1Char('h') ? PatternPiece::Minute : PatternPiece::Month;
            break;
        case u'd':
            piece.field = PatternPiece::Day;
            break;
        case u'h':
            piece.field = PatternPiece::Hour;
            break;
        // Only 's' can reach here, since every other letter either was handled above or left the
        // loop as text.
        default:
            piece.field = PatternPiece::Second;
            break;
        }
        lastLetter = letter;
        pieces.append(piece);
    }
    return pieces;
}

} // namespace

// Walks the pieces, copying text and writing numbers; the year is padded to 4 digits or its last
// two to 2, and the other fields to 2 only when padded. "hh:mm:ss" at 9:05:00 gives "09:05:00",
// "h时m分" gives "9时5分".
QString formatElementDateTime(const QString &pattern, const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    for (const PatternPiece &p : readPattern(pattern)) {
        int number = 0;
        switch (p.field) {
        case PatternPiece::Text:
            out += p.text;
            continue;
        case PatternPiece::Year:
            out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            continue;
        case PatternPiece::ShortYear:
            out += QString::number(date.year() % 100).rightJustified(2, QLatin1Char('0'));
            continue;
        case PatternPiece::Month:
            number = date.month();
            break;
        case PatternPiece::Day:
            number = date.day();
            break;
        case PatternPiece::Hour:
            number = time.hour();
            break;
        case PatternPiece::Minute:
            number = time.minute();
            break;
        case PatternPiece::Second:
            number = time.second();
            break;
        }
        // rightJustified only pads and never truncates, so a minute of 5 with one letter is "5"
        // and 45 stays "45".
        out += QString::number(number).rightJustified(p.padded ? 2 : 1, QLatin1Char('0'));
    }
    return out;
}

// Rebuilds the pattern in Qt's own letters, hours as H or HH, the 24-hour hour; "h:mm" becomes
// "H':'mm" and "yyyy年M月d日" becomes "yyyy'年'M'月'd'日'".
QString elementDisplayFormat(const QString &pattern)
{
    QString format;
    for (const PatternPiece &p : readPattern(pattern)) {
        switch (p.field) {
        case PatternPiece::Text:
            // Qt reads letters as fields: the text goes in quotes, a quote doubled.
            format += QLatin1Char('\'')
                      + QString(p.text).replace(QLatin1Char('\''), QStringLiteral("''"))
                      + QLatin1Char('\'');
            break;
        case PatternPiece::Year:
            format += QStringLiteral("yyyy");
            break;
        case PatternPiece::ShortYear:
            format += QStringLiteral("yy");
            break;
        case PatternPiece::Month:
            format += p.padded ? QStringLiteral("MM") : QStringLiteral("M");
            break;
        case PatternPiece::Day:
            format += p.padded ? QStringLiteral("dd") : QStringLiteral("d");
            break;
        case PatternPiece::Hour:
            format += p.padded ? QStringLiteral("HH") : QStringLiteral("H");
            break;
        case PatternPiece::Minute:
            format += p.padded ? QStringLiteral("mm") : QStringLiteral("m");
            break;
        case PatternPiece::Second:
            format += p.padded ? QStringLiteral("ss") : QStringLiteral("s");
            break;
        }
    }
    return format;
}

// ---- units -------------------------------------------------------------------------

QStringList splitUnitList(const QString &units)
{
    // Blank covers U+0001 to the space, so tabs and line breaks separate units as well; NUL is not
    // blank.
    const auto blank = [](QChar c) {
        return c.unicode() >= 1 && c.unicode() <= u' ';
    };
    const QChar quote(u'"'), comma(u',');
    QStringList list;
    int i = 0;
    const int n = int(units.size());
    while (i < n && blank(units[i]))
        ++i;
    while (i < n) {
        QString unit;
        // A doubled quote adds one quote and the scan goes on: "a""b",c gives a"b and c. A quote
        // left unclosed takes the rest of the text as the unit.
        if (units[i] == quote) {
            // A quoted unit: up to the closing quote, a doubled quote standing for one.
            for (++i; i < n; ++i) {
                if (units[i] == quote) {
                    if (i + 1 < n && units[i + 1] == quote) {
                        unit += quote;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                unit += units[i];
            }
        } else {
            // An unquoted unit runs to the next blank or comma.
            while (i < n && !blank(units[i]) && units[i] != comma)
                unit += units[i++];
        }
        // Empty units are kept: ",a" gives an empty unit then a, and "a,,b" gives a, an empty unit
        // and b. Empty input gives an empty list.
        list << unit;
        while (i < n && blank(units[i]))
            ++i;
        if (i < n && units[i] == comma) {
            // A comma as the very last character adds one empty unit, so "a," gives a and an empty
            // unit; without it the loop would end after a.
            if (i + 1 == n)
                list << QString();
            for (++i; i < n && blank(units[i]); ++i) {
            }
        }
    }
    return list;
}

// ---- the keypad --------------------------------------------------------------------

QString Keypad::numberText(double number)
{
    // 'g' with 15 significant digits drops trailing zeros and hides most rounding noise: 0.1 + 0.2
    // shows "0.3" and 6.0 shows "6".
    return QString::number(number, 'g', 15);
}

bool Keypad::readNumber(const QString &text, double *number)
{
    bool ok = false;
    // The C locale reads '.' as the decimal point whatever the system locale is; surrounding
    // blanks are trimmed, infinities and NaN are refused, and *number is left untouched on
    // failure.
    const double read = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(read)) {
        *number = read;
        return true;
    }
    return false;
}

namespace {

// Every operator other than +, - and * is taken as division; the callers test for a zero divisor
// before they get here.
double calculate(const QString &op, double x, double y)
{
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("-"))
        return x - y;
    if (op == QLatin1String("*"))
        return x * y;
    return x / y;
}

} // namespace

void Keypad::digit(int d)
{
    // Traced: quickTemperature(36) then digit 0 keeps "36", digit 5 gives "36.5" and clears the
    // flag, so a further 7 appends as usual to "36.57".
    if (TemperatureTail) {
        // A quick button gave the whole degrees: the first digit other than 0 is the tenth,
        // and later digits go on as typed.
        if (d != 0) {
            value += QLatin1Char('.') + QString::number(d);
            TemperatureTail = false;
        }
        return;
    }
    // The first digit empties whatever the field held, such as text put there when the picker
    // opened; only quickTemperature and this line set the flag, and nothing in this file sets it
    // back.
    if (!ValueCleared) {
        value.clear();
        ValueCleared = true;
    }
    // After a result or an operator the first digit starts a number; the next ones build it.
    if (NewNumber) {
        value = QString::number(d);
        NewNumber = false;
        return;
    }
    double number = 0;
    // A field that no longer reads as a number, such as typed letters, is dropped before the digit
    // is added: "ab" then 5 gives "5".
    if (!readNumber(value, &number))
        value.clear();
    value += QString::number(d);
}

void Keypad::dot()
{
    if (!value.contains(QLatin1Char('.')))
        value += QLatin1Char('.');
}

// Chains operators: with one waiting, the field is its second operand and the result becomes the
// new first operand. 2 + 3 * leaves "5" shown with "*" pending.
void Keypad::operatorPressed(const QString &op)
{
    double number = 0;
    if (!value.isEmpty() && !readNumber(value, &number))
        return;
    if (OperatorPending) {
        Operand2Text = value;
        // An empty field keeps the previous second operand.
        if (!value.isEmpty())
            Operand2 = number;
        // Dividing by zero leaves the field as typed, zeroes both operands and forgets the
        // operator, which the new one then replaces: 8 / 0 + leaves "0" with "+" pending.
        if (PendingOperator == QLatin1String("/") && Operand2 == 0) {
            Operand1 = 0;
            PendingOperator.clear();
            Operand2 = 0;
        } else {
            value = numberText(calculate(PendingOperator, Operand1, Operand2));
        }
        ResultShown = true;
    }
    Operand1Text = value;
    Operand1 = 0;
    // An empty field gives a first operand of 0.
    if (!value.isEmpty())
        readNumber(value, &Operand1);
    PendingOperator = op;
    ResultShown = false;
    OperatorPending = true;
    NewNumber = true;
}

void Keypad::result()
{
    double number = 0;
    const bool numeric = readNumber(value, &number);
    // Repeated "=" takes the shown value as the first operand each time with the same second one:
    // 2 + 3 = = shows 5, then 8.
    if (ResultShown) {
        // "=" again: the last operator and second operand once more; with no operator left
        // (a division by zero forgot it) the value stays.
        if (!numeric || PendingOperator.isEmpty()
            || (PendingOperator == QLatin1String("/") && Operand2 == 0))
            return;
        value = numberText(calculate(PendingOperator, number, Operand2));
        return;
    }
    // With no operator, or a field that is not a number, nothing changes.
    if (PendingOperator.isEmpty() || (!value.isEmpty() && !numeric))
        return;
    Operand2Text = value;
    // After an operator the field still shows the first operand, so 4 * = gives 16; an empty
    // field, as after C, also takes the first operand.
    Operand2 = value.isEmpty() ? Operand1 : number;
    if (PendingOperator == QLatin1String("/") && Operand2 == 0) {
        Operand1 = 0;
        PendingOperator.clear();
        Operand2 = 0;
    } else {
        value = numberText(calculate(PendingOperator, Operand1, Operand2));
    }
    ResultShown = true;
    OperatorPending = false;
    NewNumber = true;
}

// C removes the last character while typing and the whole value once a result is shown.
void Keypad::clear()
{
    if (ResultShown)
        value.clear();
    else
        value.chop(1);
}

// The flags OperatorPending, ResultShown and NewNumber keep their values here.
void Keypad::clearEntry()
{
    value.clear();
    Operand1 = 0;
    PendingOperator.clear();
    Operand2 = 0;
    TemperatureTail = false;
}

// Shows the whole degrees and arms TemperatureTail for the tenth; ValueCleared is set so that
// digits after the tenth append to "37.5" instead of clearing it.
void Keypad::quickTemperature(int whole)
{
    value = QString::number(whole);
    NewNumber = false;
    TemperatureTail = true;
    ValueCleared = true;
}

// ---- the tooth chart ---------------------------------------------------------------

QString normaliseQuadrant(const QString &text, bool left, QString *refusal)
{
    // refusal is cleared first; empty or blank text is accepted and gives an empty quadrant.
    refusal->clear();
    const QString teeth = text.trimmed();
    if (teeth.isEmpty())
        return QString();
    // The limit counts characters, repeats included: "11111111" passes, "111111111" is refused.
    if (teeth.size() > 8) {
        *refusal = s("牙位错误，最多只能有8颗牙齿！");
        return QString();
    }
    // Indexed 1 to 8, so a repeated tooth collapses to one.
    bool present[9] = {};
    for (const QChar c : teeth) {
        // A non-digit maps to 0 and is refused as below 1, and 9 as above 8; the first bad
        // character decides the message.
        const int tooth = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - u'0' : 0;
        if (tooth > 8) {
            *refusal = s("牙位最大只能是8！");
            return QString();
        }
        if (tooth < 1) {
            *refusal = s("牙位最小只能是1！");
            return QString();
        }
        present[tooth] = true;
    }
    QString kept;
    for (int i = 1; i <= 8; ++i) {
        // Left quadrants are written from 8 down, right ones from 1 up: "318" gives "831" on the
        // left and "138" on the right.
        const int tooth = left ? 9 - i : i;
        if (present[tooth])
            kept += QString::number(tooth);
    }
    return kept;
}

namespace {

// Indexed in the order of the ToothChart and MenstrualData fields; these words are the same ones
// elementKindByWords tests.
const char *const ToothKeys[] = {"左上牙位", "右上牙位", "左下牙位", "右下牙位"};
const char *const MenstrualKeys[] = {"初潮年龄", "带经时间", "月经周期", "末次月经时间LMP"};

// The pieces "key:value" of a value between two delimiters, as (key, value) in order.
QList<std::pair<QString, QString>> readPieces(const QString &placeholder)
{
    // Drops the first and last characters whatever they are, then splits on commas and colons:
    // "<a:1,b:2>" gives (a, 1) and (b, 2). A piece without a colon gets an empty value, and
    // anything after a second colon is dropped.
    QList<std::pair<QString, QString>> pieces;
    for (const QString &piece :
         placeholder.mid(1, placeholder.size() - 2).split(QLatin1Char(','))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        pieces.append({parts.value(0), parts.value(1)});
    }
    return pieces;
}

} // namespace

// Empty quadrants are left out, so a quadrant is known by its key, not its position.
QString toothValue(const ToothChart &chart)
{
    const QString quadrants[]
        = {chart.upperLeft, chart.upperRight, chart.lowerLeft, chart.lowerRight};
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        if (!quadrants[i].isEmpty())
            parts << s(ToothKeys[i]) + QLatin1Char(':') + quadrants[i];
    if (parts.isEmpty())
        return QString();
    return QLatin1Char('<') + parts.join(QLatin1Char(',')) + QLatin1Char('>');
}

// Unknown keys are ignored, and a repeated key takes its last value.
ToothChart readToothValue(const QString &placeholder)
{
    ToothChart chart;
    QString *quadrants[]
        = {&chart.upperLeft, &chart.upperRight, &chart.lowerLeft, &chart.lowerRight};
    for (const auto &[key, value] : readPieces(placeholder))
        for (int i = 0; i < 4; ++i)
            if (key == s(ToothKeys[i]))
                *quadrants[i] = value;
    return chart;
}

// ---- menstrual data ----------------------------------------------------------------

QString menstrualValue(const MenstrualData &data)
{
    // Each given item is written with a tab before its unit; readMenstrualValue uses that tab to
    // cut the number out.
    QStringList parts;
    const std::pair<const QString *, const char *> items[]
        = {{&data.menarcheAge, "岁"}, {&data.flowDays, "天"}, {&data.cycleDays, "天"}};
    for (int i = 0; i < 3; ++i)
        if (!items[i].first->isEmpty())
            parts << s(MenstrualKeys[i]) + QLatin1Char(':') + *items[i].first + QLatin1Char('\t')
                         + s(items[i].second);
    // The last-period item is written whether or not the other items are given; an invalid date
    // writes nothing after the colon.
    parts << s(MenstrualKeys[3]) + QLatin1Char(':')
                 + data.lastPeriod.toString(QStringLiteral("yyyy-MM-dd"));
    return QLatin1Char('<') + parts.join(QLatin1Char(',')) + QLatin1Char('>');
}

MenstrualData readMenstrualValue(const QString &placeholder, const QDate &today)
{
    MenstrualData data;
    // Today is the default when no piece supplies a readable date.
    data.lastPeriod = today;
    QString *items[] = {&data.menarcheAge, &data.flowDays, &data.cycleDays};
    for (const auto &[key, value] : readPieces(placeholder)) {
        for (int i = 0; i < 3; ++i) {
            const qsizetype tab = value.indexOf(QLatin1Char('\t'));
            if (key == s(MenstrualKeys[i]))
                *items[i] = tab < 0 ? QString() : value.left(tab);
        }
        if (key == s(MenstrualKeys[3])) {
            // yyyy-MM-dd is tried first, then yyyy/M/d; if neither reads, the default date stays.
            QDate date = QDate::fromString(value.trimmed(), QStringLiteral("yyyy-MM-dd"));
            if (!date.isValid())
                date = QDate::fromString(value.trimmed(), QStringLiteral("yyyy/M/d"));
            if (date.isValid())
                data.lastPeriod = date;
        }
    }
    return data;
}

} // namespace htsys::records
