// The rules of the outpatient record editor that hold without its widgets: the diagnosis
// list text every clinical screen and upload reads, who may save a record, the warnings
// of the vital signs, the byte limit of the long texts, how a phrase joins a text, the
// phrase categories' tree and the placeholder under the caret.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace htsys::records {

// One diagnosis of a record: code and name.
struct Diagnosis
{
    QString code;
    QString name;
    bool operator==(const Diagnosis &) const = default;
};

// The diagnosis list text: per entry the code, ",", the name and ";" in list order, each
// with its commas removed ("J06.900,急性上呼吸道感染;R50.900,发热;"); empty for no entry.
QString diagnosisListText(const QList<Diagnosis> &diagnoses);
// Reads a diagnosis list text: pieces between ";" (an empty last piece dropped, and blank
// pieces too when skipBlank), each split at its commas into code and name (empty without a
// comma); further parts are ignored, nothing is trimmed.
QList<Diagnosis> readDiagnosisList(const QString &text, bool skipBlank);

// Why saving is refused under the rights mode (option 268), or empty when it is allowed:
// 1 licensed doctors only, each for their own record; 2 licensed doctors only for their own
// record, others for any; other modes no check. doctorPid is the record's doctor (empty
// when none is chosen).
QString rightsRefusal(int rightsMode, bool licensed, const QString &doctorPid, int operatorPid);

// The vital signs as typed (empty or not a number counts as 0).
struct VitalSigns
{
    QString temperature, heartRate, respiration, systolic, diastolic;
};
// The warning lines of values out of range, each followed by "\r\n"; empty when none.
QString vitalSignWarnings(const VitalSigns &signs);

// The long texts of a record are limited to 500 bytes in GBK (250 Chinese characters).
constexpr int RecordTextByteLimit = 500;
int gbkByteLength(const QString &text);

// A phrase added to a text: the text + phrase when the text is blank, unchanged when it
// holds the phrase already, else the text + "," + phrase.
QString appendPhrase(const QString &text, const QString &phrase);

// A row of the phrase categories (dict_bingli) in the order read (by grade, then code).
struct CategoryRow
{
    QString code, note, upcode;
    int grade = 0;
    QVariant id; // the row's own key
};
// The parent of each row in the tree: -1 under the root (grade 0), the index of the first
// earlier row whose code is the row's upcode, or -2 for a row whose parent is missing
// (dropped, with every row below it).
QVector<int> categoryParents(const QList<CategoryRow> &rows);

// The data-element placeholder around the caret of a text: its span with the delimiters
// ("{体温}"), or empty. The caret is the number of characters before it. Braces delimit it;
// with angleBrackets "<" and ">" do too, in any pairing.
QString FindPlaceholderAtCaret(const QString &text, int caret, bool angleBrackets = false);

} // namespace htsys::records
