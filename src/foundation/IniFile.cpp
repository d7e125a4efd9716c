/*
 * Parses a settings file into an ordered list of sections, each an ordered list of key/value
 * pairs, and serves reads, writes and erasures against that copy in memory; nothing reaches disk
 * until save rewrites the whole file. Section and key lookups all compare names ignoring case, so
 * the first stored spelling of a name is the one kept. The constructor decodes the bytes with
 * decodeSettingsText, the typed readers go through hasKey and readString, and save writes UTF-8
 * with CR LF ends and a blank line after each section.
 */
#include "IniFile.h"

#include <unicode/unistr.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

namespace htsys {

namespace {

// GB18030 holds every character (GBK's two-byte range, the euro sign and four-byte
// sequences beyond it); bytes that are not GB18030 become U+FFFD.
QString decodeGb18030(const QByteArray &bytes)
{
    // ICU converts the named codepage to UTF-16, whose 16-bit units the QString then takes over
    // one for one.
    const icu::UnicodeString u(bytes.constData(), int32_t(bytes.size()), "GB18030");
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

} // namespace

QString decodeSettingsText(const QByteArray &bytes)
{
    QByteArray b = bytes;
    // The byte-order mark is dropped before either decoding, so it never shows up as a character
    // at the start of the first line.
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.mid(3);
    // Stateless decodes the whole array in one call; hasError then tells whether any byte was not
    // valid UTF-8, and a single such byte sends the whole text to GB18030.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(b);
    if (!utf8.hasError())
        return text;
    return decodeGb18030(b);
}

IniFile::IniFile(const QString &path)
    : filePath(path)
{
    // A file that cannot be opened leaves the object empty with exists() false; writes still work
    // and save creates the file.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    existed = true;
    const QString text = decodeSettingsText(f.readAll());
    Section *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank lines, lines starting with ';' and key lines before the first header are skipped
        // and not stored, so save does not write them back.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A header repeated in any case joins the section already read instead of adding a
            // second one.
            current = findSection(name);
            if (!current) {
                data.append(Section{name, {}});
                current = &data.last();
            }
            continue;
        }
        // The split is at the first '=', so a value may hold '=': "a=b=c" gives key "a" and value
        // "b=c". A line without '=' is dropped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool replaced = false;
        for (auto &e : current->entries) {
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
                replaced = true; // the first occurrence wins, as the reader of the platform does
                break;
            }
        }
        if (!replaced)
            current->entries.append({key, value});
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : data)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    // One search serves both overloads; this one only drops the const of a pointer into this
    // object's own data.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return def;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    if (!hasKey(section, key))
        return def;
    QString v = readString(section, key).trimmed();
    bool ok = false;
    int n = 0;
    // '$' or "0x" in any case marks hexadecimal, so "$1F" and "0x1F" both give 31; anything else
    // is decimal, and text that does not parse, such as "12abc", gives def.
    if (v.startsWith(QLatin1Char('$')) || v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(v.startsWith(QLatin1Char('$')) ? 1 : 2).toInt(&ok, 16);
    else
        n = v.toInt(&ok, 10);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    if (!hasKey(section, key))
        return def;
    // Any integer but zero is true, "-1" included; a value that is not a number gives def through
    // readInteger.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : data)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const auto &e : s->entries)
            out << e.first;
    return out;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Section *s = findSection(section);
    // An unknown section is appended at the end; an existing key keeps its place and spelling and
    // only its value changes.
    if (!s) {
        data.append(Section{section, {}});
        s = &data.last();
    }
    for (auto &e : s->entries) {
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    }
    s->entries.append({key, value});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::eraseSection(const QString &section)
{
    // Every matching section is removed; i-- makes the loop look again at the index the next
    // section has moved into.
    for (int i = 0; i < data.size(); ++i)
        if (data[i].name.compare(section, Qt::CaseInsensitive) == 0)
            data.removeAt(i--);
}

bool IniFile::save() const
{
    // The parent folder is created first so that a settings file in a new folder can be saved.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // QSaveFile writes to a temporary file that replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(filePath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const Section &s : data) {
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const auto &e : s.entries)
            text += e.first + QLatin1Char('=') + e.second + QLatin1String("\r\n");
        text += QLatin1String("\r\n");
    }
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace htsys
