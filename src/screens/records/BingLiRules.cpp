/*
 * Holds the record editor's rules that need no widgets: writing and reading the diagnosis list
 * text, the save-rights check, vital-sign range warnings, GBK byte length, phrase joining, the
 * parent links of the category tree and the placeholder at the caret. Each function works on its
 * arguments alone and returns a new value.
 */
#include "records/BingLiRules.h"

#include "Gbk.h"

#include <QStringList>

namespace htsys::records {

// Commas are stripped from both fields so that readDiagnosisList, which splits each entry at ',',
// gets the code as part 0 and the whole name as part 1. For example, {"A01", "x,y"} becomes
// "A01,xy;".
QString diagnosisListText(const QList<Diagnosis> &diagnoses)
{
    QString text;
    for (const Diagnosis &d : diagnoses) {
        text += QString(d.code).remove(QLatin1Char(',')) + QLatin1Char(',')
                + QString(d.name).remove(QLatin1Char(',')) + QLatin1Char(';');
    }
    return text;
}

// Example: "A,x;;B,y;" splits into "A,x", "", "B,y" and "". The last empty piece is dropped. The
// blank middle piece is skipped with skipBlank, and without it becomes an entry with empty code
// and name. An empty text gives an empty list.
QList<Diagnosis> readDiagnosisList(const QString &text, bool skipBlank)
{
    QStringList pieces = text.split(QLatin1Char(';'));
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    QList<Diagnosis> diagnoses;
    for (const QString &piece : pieces) {
        if (skipBlank && piece.trimmed().isEmpty())
            continue;
        const QStringList parts = piece.split(QLatin1Char(','));
        diagnoses.append({parts.value(0), parts.value(1)});
    }
    return diagnoses;
}

QString rightsRefusal(int rightsMode, bool licensed, const QString &doctorPid, int operatorPid)
{
    // A record with no doctor is never the operator's own. Under mode 1 it is therefore refused
    // for everyone, and under mode 2 for licensed operators.
    const bool own = !doctorPid.isEmpty() && doctorPid == QString::number(operatorPid);
    if (rightsMode == 1) {
        if (!licensed)
            return QStringLiteral("非医生不能修改病历！");
        if (!own)
            return QStringLiteral("医生只能修改自己的病历");
    } else if (rightsMode == 2 && licensed && !own) {
        return QStringLiteral("医生只能修改自己的病历");
    }
    return QString();
}

namespace {

double decimalOrZero(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

int integerOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool outside(double value, double low, double high)
{
    return value < low || value > high;
}

} // namespace

// Heart rate is tested twice: 150 fails only the 60-100 line, while 20 fails both. Blank input
// counts as 0, so a form with every box empty yields all six lines, in table order.
QString vitalSignWarnings(const VitalSigns &s)
{
    const double temperature = decimalOrZero(s.temperature);
    const int heartRate = integerOrZero(s.heartRate);
    const int respiration = integerOrZero(s.respiration);
    const int diastolic = integerOrZero(s.diastolic);
    const int systolic = integerOrZero(s.systolic);
    const struct
    {
        bool failing;
        const char *line;
    } tests[] = {
        {outside(temperature, 35, 42), "体温值不在规定的范围35-42℃之间"},
        {outside(heartRate, 30, 200), "心率值不在规定的范围30-200次/分之间"},
        {outside(heartRate, 60, 100), "心率值正常范围60-100次/分之间"},
        // The line names narrower ranges than the test accepts; it is shown as written.
        {outside(respiration, 16, 50), "呼吸值成人16～20次/分,儿童30～40次/分之间"},
        {outside(diastolic, 30, 200), "舒张压值不在正常范围"},
        {outside(systolic, 60, 200), "收缩压值不在正常范围"},
    };
    QString warnings;
    for (const auto &t : tests)
        if (t.failing)
            warnings += QString::fromUtf8(t.line) + QStringLiteral("\r\n");
    return warnings;
}

int gbkByteLength(const QString &text)
{
    return int(gbk::encode(text).size());
}

QString appendPhrase(const QString &text, const QString &phrase)
{
    if (text.trimmed().isEmpty())
        return text + phrase;
    if (text.contains(phrase))
        return text;
    return text + QLatin1Char(',') + phrase;
}

// -2 marks a row not yet placed, and a row only links to an earlier row that has been placed. This
// relies on parents coming first. A row under a missing parent stays -2, and so do its children.
// For example, rows A (grade 0), B (upcode A) and C (upcode X) give -1, 0, -2.
QVector<int> categoryParents(const QList<CategoryRow> &rows)
{
    QVector<int> parents(rows.size(), -2);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].grade == 0) {
            parents[i] = -1;
            continue;
        }
        for (int j = 0; j < i; ++j) {
            if (parents[j] != -2 && rows[j].code == rows[i].upcode) {
                parents[i] = j;
                break;
            }
        }
    }
    return parents;
}

// For "a{体温}b" with caret 3, the backward scan meets '{' at index 1 before any closer, and the
// forward scan meets '}' at index 4 before any opener, so text.mid(1, 4) is "{体温}". A caret right
// after '}', or at the end of the text, gives empty.
QString FindPlaceholderAtCaret(const QString &text, int caret, bool angleBrackets)
{
    const auto opens = [angleBrackets](QChar c) {
        return c == QLatin1Char('{') || (angleBrackets && c == QLatin1Char('<'));
    };
    const auto closes = [angleBrackets](QChar c) {
        return c == QLatin1Char('}') || (angleBrackets && c == QLatin1Char('>'));
    };
    const int length = int(text.size());
    if (caret < 1 || caret >= length)
        return QString();
    // Backward from the character before the caret; index i is s[i + 1].
    int start = -1;
    for (int i = caret - 1; i >= 0 && start < 0; --i) {
        if (closes(text[i]))
            return QString();
        if (opens(text[i]))
            start = i;
    }
    if (start < 0)
        return QString();
    for (int i = caret; i < length; ++i) {
        if (opens(text[i]))
            return QString();
        if (closes(text[i]))
            return text.mid(start, i - start + 1);
    }
    return QString();
}

} // namespace htsys::records
