// Settings files: our own reader/writer with case-insensitive sections and keys,
// raw values and missing keys giving the default. Files are read as UTF-8, or
// GB18030 when they are not valid UTF-8, and written as UTF-8.
#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <utility>

namespace htsys {

class IniFile
{
public:
    explicit IniFile(const QString &path);

    bool exists() const { return existed; }
    QString path() const { return filePath; }

    QString readString(const QString &section, const QString &key,
                       const QString &def = QString()) const;
    // The value as an integer; def when the key is missing or not a number.
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    bool hasKey(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void eraseSection(const QString &section);
    // Writes the file (through a temporary name); false on an I/O error.
    bool save() const;

private:
    struct Section
    {
        QString name;
        QList<std::pair<QString, QString>> entries;
    };
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);

    QString filePath;
    bool existed = false;
    QList<Section> data;
};

// Decodes bytes as UTF-8, or as GB18030 when they are not valid UTF-8.
QString decodeSettingsText(const QByteArray &bytes);

} // namespace htsys
