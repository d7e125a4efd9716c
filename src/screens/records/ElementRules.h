// The rules of data elements that hold without widgets: the kinds and their names, the name
// of a new element, where an element name goes into a text, the kind of a placeholder that is
// no element, the date and time patterns of the picker, the unit list, the keypad's
// arithmetic, the tooth chart and the menstrual data as values of a record text.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace htsys::records {

// The kinds a new element may have, in the order the add dialog offers them: (code, name).
const QList<std::pair<QString, QString>> &offeredElementKinds();
// The name of a kind code as the lists show it ("数值" for N); empty for another code.
QString elementKindName(const QString &code);

// The name under which a new element is stored: "{" in front unless it holds "{" or "<",
// "}" appended unless it holds "}" or ">" ("体温" gives "{体温}"). Empty, with the message in
// refusal, when a "{" is not its first or a "}" not its last character.
QString normaliseElementName(const QString &name, QString *refusal);

// The text with another text put in before the character at the caret (the number of
// characters before it; at the end when the caret is there or beyond).
QString insertAtCaret(const QString &text, int caret, const QString &inserted);

// The kind of a placeholder that is no element, by the words it holds: "YJ" with a menstrual
// word (also beside a tooth word), "YW" with a tooth word, else empty.
QString elementKindByWords(const QString &placeholder);

// The patterns offered for dates and times (the default of each: DefaultDatePattern,
// DefaultTimePattern).
QStringList elementDatePatterns();
QStringList elementTimePatterns();
constexpr int DefaultDatePattern = 3; // "yyyy-MM-dd"
constexpr int DefaultTimePattern = 5; // "h:mm"
// A moment written by a pattern: letters without regard to case, yyyy (yy) the year, m/mm
// the month or, after an h, the minute, d/dd the day, h/hh the hour 0-23, s/ss the second;
// one letter without, two with a leading zero. Every other character is copied.
QString formatElementDateTime(const QString &pattern, const QDateTime &moment);
// The same pattern as a display format of Qt's date and time editors.
QString elementDisplayFormat(const QString &pattern);

// The units of an element's unit list: separated by commas, blanks and control characters,
// a unit in double quotes kept whole ("a" "" b" is a unit a" b).
QStringList splitUnitList(const QString &units);

// The keypad of numeric elements: a four-function calculator over the value field's text,
// with quick buttons for a body temperature. Its state lives as long as the picker.
class Keypad
{
public:
    QString value; // the value field

    QString Operand1Text, Operand2Text;
    QString PendingOperator; // "+", "-", "*", "/" or empty
    double Operand1 = 0, Operand2 = 0;
    bool ResultShown = false;     // a result is in the value field
    bool OperatorPending = false; // an operator waits for its second operand
    bool NewNumber = false;       // the next digit starts a new number
    bool TemperatureTail = false; // after a quick button: the next digit is the decimal
    bool ValueCleared = false;    // the first digit emptied the value field once

    void digit(int d);
    void dot();
    // A value field that does not read as a number leaves the state as it was.
    void operatorPressed(const QString &op);
    void result();
    void clear();      // "C"
    void clearEntry(); // "CE"
    void quickTemperature(int whole);

    // A number as the value field shows it (up to 15 significant digits), and back.
    static QString numberText(double number);
    static bool readNumber(const QString &text, double *number);
};

// A quadrant of the tooth chart as it is kept: the teeth present, each once, from 8 down to
// 1 for a left quadrant (the one nearest the midline at the right) and from 1 up to 8 for a
// right one; empty, with the message in refusal, for more than 8 characters or a character
// that is not a tooth 1 to 8.
QString normaliseQuadrant(const QString &text, bool left, QString *refusal);

struct ToothChart
{
    QString upperLeft, upperRight, lowerLeft, lowerRight;
};
// "<左上牙位:21,右下牙位:3>": the quadrants that hold teeth; empty when none does.
QString toothValue(const ToothChart &chart);
// The quadrants of a placeholder that holds a tooth value between any two delimiters.
ToothChart readToothValue(const QString &placeholder);

struct MenstrualData
{
    QString menarcheAge, flowDays, cycleDays;
    QDate lastPeriod;
};
// "<初潮年龄:13\t岁,带经时间:5\t天,月经周期:28\t天,末次月经时间LMP:2024-05-01>": the items
// given, the last period always.
QString menstrualValue(const MenstrualData &data);
// The data of a placeholder that holds a menstrual value; the last period is today when it
// holds none that reads as a date.
MenstrualData readMenstrualValue(const QString &placeholder, const QDate &today);

} // namespace htsys::records
