// The settings a page keeps in the settings files of the base folder. A page declares
// each setting once, with its file, section, key and control; it loads and saves
// from that one list, so a key can neither be loaded and then forgotten by the save
// nor spelt two ways.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace htsys {

class IniFile;

namespace ui {

class SettingBindings
{
public:
    // A text setting, put into its control and taken from it by the two functions.
    SettingBindings &text(const QString &file, const QString &section, const QString &key,
                          std::function<void(const QString &)> load, std::function<QString()> save);
    // An integer setting (missing or not a number: 0).
    SettingBindings &integer(const QString &file, const QString &section, const QString &key,
                             std::function<void(int)> load, std::function<int()> save);

    // The chosen item's index, kept as an integer; an index outside the list chooses
    // nothing.
    SettingBindings &itemIndex(const QString &file, const QString &section, const QString &key,
                               QComboBox *combo);
    // The chosen item's code (TXMBM); empty when nothing is chosen. A stored code the
    // list lacks chooses nothing, or the first item when firstWhenUnknown.
    SettingBindings &itemCode(const QString &file, const QString &section, const QString &key,
                              QComboBox *combo, bool firstWhenUnknown = false);
    // The text: of the item with exactly that text (none: nothing chosen), or of the
    // edit part of a drop-down that can be typed into.
    SettingBindings &itemText(const QString &file, const QString &section, const QString &key,
                              QComboBox *combo);
    SettingBindings &text(const QString &file, const QString &section, const QString &key,
                          QLineEdit *edit);
    // One "1" or "0" per tick box (a shorter stored text counts the rest as "0").
    SettingBindings &flags(const QString &file, const QString &section, const QString &key,
                           QListWidget *list);

    // Puts every setting into its control; each file is read once.
    void load() const;
    // Writes every setting, in the order declared, and saves each file once. False,
    // with the path of the file that could not be written, when a save failed.
    bool save(QString *failedPath = nullptr) const;

private:
    struct Binding
    {
        QString file, section, key;
        std::function<void(const IniFile &, const Binding &)> load;
        std::function<void(IniFile &, const Binding &)> save;
    };
    SettingBindings &add(const QString &file, const QString &section, const QString &key,
                         std::function<void(const IniFile &, const Binding &)> load,
                         std::function<void(IniFile &, const Binding &)> save);
    QList<Binding> bindings;
};

} // namespace ui
} // namespace htsys
