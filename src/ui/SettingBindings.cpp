/*
 * Keeps one list of settings, each a file, section and key paired with two functions: one puts the
 * value read from an opened settings file into a control, the other writes the control's value
 * back. The typed helpers all end in add, wrapping their control in those two functions. load and
 * save walk the list in declared order through an OpenFiles cache, so a file named by several
 * bindings is opened once. save then writes the opened files in the order first named and stops at
 * the first that fails.
 */
#include "SettingBindings.h"

#include "AppPaths.h"
#include "GridServices.h"
#include "IniFile.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <map>
#include <memory>

namespace htsys::ui {

namespace {

// The files of a list of bindings, each opened once, in the order first named.
class OpenFiles
{
public:
    IniFile &operator[](const QString &file)
    {
        // "Setup.ini" and "setup.ini" share one IniFile, so values written through one binding are
        // seen by the next and saved together.
        const QString key = file.toLower(); // file names are looked up without regard to case
        auto it = files.find(key);
        if (it == files.end()) {
            // The path is resolved from the name as given, not from the lower-cased key.
            it = files.emplace(key, std::make_unique<IniFile>(AppPaths::file(file))).first;
            // Each file is recorded once, when first opened; this fixes the order in which save
            // writes the files.
            order.append(it->second.get());
        }
        return *it->second;
    }
    QList<IniFile *> order;

private:
    // Owns the IniFile objects, which live only as long as this OpenFiles, i.e. one load or save
    // call.
    std::map<QString, std::unique_ptr<IniFile>> files;
};

} // namespace

SettingBindings &SettingBindings::add(const QString &file, const QString &section,
                                      const QString &key,
                                      std::function<void(const IniFile &, const Binding &)> load,
                                      std::function<void(IniFile &, const Binding &)> save)
{
    // Appended, not merged: the same key declared twice gives two bindings, both run in order, so
    // the later one's save is what the file keeps.
    bindings.append({file, section, key, std::move(load), std::move(save)});
    return *this;
}

SettingBindings &SettingBindings::text(const QString &file, const QString &section,
                                       const QString &key,
                                       std::function<void(const QString &)> load,
                                       std::function<QString()> save)
{
    return add(
        file, section, key,
        [load](const IniFile &ini, const Binding &b) { load(ini.readString(b.section, b.key)); },
        [save](IniFile &ini, const Binding &b) { ini.writeString(b.section, b.key, save()); });
}

SettingBindings &SettingBindings::integer(const QString &file, const QString &section,
                                          const QString &key, std::function<void(int)> load,
                                          std::function<int()> save)
{
    return add(
        file, section, key,
        [load](const IniFile &ini, const Binding &b) {
            // A missing value reaches the load function as 0; through itemIndex that chooses the
            // first item when the list is not empty.
            load(ini.readInteger(b.section, b.key, 0));
        },
        [save](IniFile &ini, const Binding &b) { ini.writeInteger(b.section, b.key, save()); });
}

SettingBindings &SettingBindings::itemIndex(const QString &file, const QString &section,
                                            const QString &key, QComboBox *combo)
{
    // A stored 7 on a three-item list chooses nothing. save stores currentIndex, which is -1 when
    // nothing is chosen.
    return integer(
        file, section, key, [combo](int index) { selectIndex(combo, index); },
        [combo] { return combo->currentIndex(); });
}

SettingBindings &SettingBindings::itemCode(const QString &file, const QString &section,
                                           const QString &key, QComboBox *combo,
                                           bool firstWhenUnknown)
{
    return text(
        file, section, key,
        [combo, firstWhenUnknown](const QString &code) {
            // A negative index means the code is not in the list. With firstWhenUnknown and a
            // non-empty list, item 0 is chosen; otherwise -1 clears the choice.
            int index = IndexOfComboCode(combo, code);
            if (index < 0 && firstWhenUnknown && combo->count() > 0)
                index = 0;
            combo->setCurrentIndex(index);
        },
        [combo] { return currentCode(combo); });
}

SettingBindings &SettingBindings::itemText(const QString &file, const QString &section,
                                           const QString &key, QComboBox *combo)
{
    return text(
        file, section, key,
        [combo](const QString &value) {
            // An editable combo takes the stored text even when no item matches. A fixed one
            // chooses the exact match, and findText's -1 clears the choice.
            if (combo->isEditable())
                combo->setEditText(value);
            else
                combo->setCurrentIndex(combo->findText(value, Qt::MatchExactly));
        },
        [combo] { return combo->currentText(); });
}

SettingBindings &SettingBindings::text(const QString &file, const QString &section,
                                       const QString &key, QLineEdit *edit)
{
    return text(
        file, section, key, [edit](const QString &value) { edit->setText(value); },
        [edit] { return edit->text(); });
}

SettingBindings &SettingBindings::flags(const QString &file, const QString &section,
                                        const QString &key, QListWidget *list)
{
    // A stored "10" on a three-item list loads as "100", so the next save writes three characters.
    return text(
        file, section, key, [list](const QString &value) { setCheckFlags(list, value); },
        [list] { return checkFlags(list); });
}

void SettingBindings::load() const
{
    // Nothing is written here; the opened files are dropped when this returns.
    OpenFiles files;
    for (const Binding &b : bindings)
        b.load(files[b.file], b);
}

bool SettingBindings::save(QString *failedPath) const
{
    OpenFiles files;
    // Every value is written into the in-memory files first, so a file named by several bindings
    // is saved once, holding all its keys.
    for (const Binding &b : bindings)
        b.save(files[b.file], b);
    // Files are saved in the order first named. The loop stops at the first failure, so later
    // files stay unsaved and only that path is reported.
    for (const IniFile *ini : std::as_const(files.order)) {
        if (!ini->save()) {
            // failedPath is optional; without it the caller learns only that some save failed.
            if (failedPath)
                *failedPath = ini->path();
            return false;
        }
    }
    return true;
}

} // namespace htsys::ui
