// The one set of helpers through which screens make their widgets: each widget named
// with its component name (its objectName, which tests and caption translations
// find it by), drop-downs that carry codes, tick lists kept as "1"/"0" texts, the
// portal link label, and the notice of a part this build does not provide.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace htsys::ui {

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption);
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption);
QLineEdit *makeEdit(QWidget *parent, const QString &name, const QString &text = QString());
QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &caption);
QToolButton *makeToolButton(QWidget *parent, const QString &name, const QString &caption);
// A multi-line text; read-only ones keep their vertical scroll bar.
QPlainTextEdit *makeMemo(QWidget *parent, const QString &name, bool readOnly);
// A drop-down list without free typing.
QComboBox *makeDropDown(QWidget *parent, const QString &name, const QStringList &items = {});
// A drop-down whose edit part can also be typed into.
QComboBox *makeComboEdit(QWidget *parent, const QString &name, const QStringList &items = {});
// A list of tick boxes, all cleared.
QListWidget *makeCheckList(QWidget *parent, const QString &name, const QStringList &items);
// A date picker with a calendar, showing today in the given format.
QDateEdit *makeDatePicker(QWidget *parent, const QString &name,
                          const QString &format = QStringLiteral("yyyy-MM-dd"));
// A caption and its control side by side, as one row of a layout.
QHBoxLayout *labelled(QWidget *parent, const QString &caption, QWidget *control);
// A row of buttons added to a layout: left ones at its start, right ones at its end.
QHBoxLayout *addButtonRow(QBoxLayout *layout, std::initializer_list<QWidget *> left,
                          std::initializer_list<QWidget *> right);
// A page control that fills the sheet it is made in.
QTabWidget *makePageControl(QWidget *sheet, const QString &name);
// A new sheet of a page control, named and captioned, added as its last page.
QWidget *addSheet(QTabWidget *pages, const QString &name, const QString &caption);

// Drop-down items that carry a code (TXMBM).
void addCodeItem(QComboBox *combo, const QString &code, const QString &name);
// The code of the chosen item; empty when nothing is chosen.
QString currentCode(const QComboBox *combo);
// Chooses an item by index; an index outside the list leaves nothing chosen.
void selectIndex(QComboBox *combo, int index);

// The tick states of a tick list, one "1" or "0" per item in order.
QString checkFlags(const QListWidget *list);
// Ticks item n when character n is "1". The text is padded with "0" to the item
// count first; the padded text is returned.
QString setCheckFlags(QListWidget *list, const QString &flags);

// "<what>：该界面尚未提供", the words the host uses for a screen this build lacks.
QString notProvidedText(const QString &what);
// Shows that notice in a sheet (label "lblNotProvided", made once).
QLabel *showNotProvided(QWidget *sheet, const QString &what);
// Removes the notice from a sheet, if it has one.
void hideNotProvided(QWidget *sheet);
// Says it in a message box (a button whose function this build lacks).
void ShowNotProvided(const QString &what);

// A label that opens the address kept in it when clicked (the portal links); it is
// shown italic and underlined while the mouse is over it.
class LinkLabel : public QLabel
{
public:
    LinkLabel(const QString &name, QWidget *parent);
    QString address; // the address the label opens
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void setHover(bool on);
};

} // namespace htsys::ui
