/*
 * Builds the widgets screens use, each through named(), which sets the objectName and returns the
 * new widget owned by its parent. Layout helpers put widgets into rows or into a sheet's layout; a
 * vertical layout is made for a sheet that has none. Code items in drop-downs go through
 * GridServices, and tick lists round-trip through "1"/"0" texts. The not-provided notice is a
 * single label per sheet, found again by its object name. LinkLabel calls its onClick callback on
 * a left-button release and marks hovering through its font.
 */
#include "widgets/Controls.h"

#include "Dialogs.h"
#include "GridServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys::ui {

namespace {

// showNotProvided makes the notice under this name and hideNotProvided finds it by the same name,
// so both must use this constant.
const QString NoticeName = QStringLiteral("lblNotProvided");

template<typename W>
W *named(W *widget, const QString &name)
{
    // Returning the same pointer lets construction and naming fit in one expression.
    widget->setObjectName(name);
    return widget;
}

// The sheet's layout, a vertical one made when it has none.
QLayout *sheetLayout(QWidget *sheet)
{
    // A sheet that already has a layout keeps it. Otherwise a QVBoxLayout constructed with the
    // sheet as parent becomes the sheet's layout.
    return sheet->layout() ? sheet->layout() : new QVBoxLayout(sheet);
}

} // namespace

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption)
{
    return named(new QPushButton(caption, parent), name);
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption)
{
    return named(new QLabel(caption, parent), name);
}

QLineEdit *makeEdit(QWidget *parent, const QString &name, const QString &text)
{
    return named(new QLineEdit(text, parent), name);
}

QCheckBox *makeCheckBox(QWidget *parent, const QString &name, const QString &caption)
{
    return named(new QCheckBox(caption, parent), name);
}

QToolButton *makeToolButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(caption);
    return b;
}

QPlainTextEdit *makeMemo(QWidget *parent, const QString &name, bool readOnly)
{
    auto *m = named(new QPlainTextEdit(parent), name);
    m->setReadOnly(readOnly);
    // Only read-only memos force the vertical scroll bar on; editable ones keep the default
    // policy.
    if (readOnly)
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QDateEdit *makeDatePicker(QWidget *parent, const QString &name, const QString &format)
{
    // The date is today's when the picker is made, not when it is first shown.
    auto *d = named(new QDateEdit(QDate::currentDate(), parent), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(format);
    return d;
}

QComboBox *makeDropDown(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->setEditable(false);
    c->addItems(items);
    return c;
}

QComboBox *makeComboEdit(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->setEditable(true);
    c->addItems(items);
    return c;
}

QListWidget *makeCheckList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = named(new QListWidget(parent), name);
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        // The checkable flag together with an explicit Unchecked state makes each row show a tick
        // box.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}

QHBoxLayout *labelled(QWidget *parent, const QString &caption, QWidget *control)
{
    // The row is returned unattached for the caller to add; the label is parented to parent at
    // once.
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, parent));
    row->addWidget(control);
    return row;
}

QHBoxLayout *addButtonRow(QBoxLayout *layout, std::initializer_list<QWidget *> left,
                          std::initializer_list<QWidget *> right)
{
    auto *row = new QHBoxLayout;
    for (QWidget *w : left)
        row->addWidget(w);
    // The stretch between the two groups pushes the right-hand widgets to the row's end.
    row->addStretch();
    for (QWidget *w : right)
        row->addWidget(w);
    layout->addLayout(row);
    return row;
}

QTabWidget *makePageControl(QWidget *sheet, const QString &name)
{
    auto *pages = named(new QTabWidget(sheet), name);
    sheetLayout(sheet)->addWidget(pages);
    return pages;
}

QWidget *addSheet(QTabWidget *pages, const QString &name, const QString &caption)
{
    auto *sheet = named(new QWidget(pages), name);
    pages->addTab(sheet, caption);
    return sheet;
}

void addCodeItem(QComboBox *combo, const QString &code, const QString &name)
{
    // The name is the shown text. The code travels in the item made by CreateCodeItem, and
    // currentCode reads it back through comboCodeItem.
    addComboCodeItem(combo, name, CreateCodeItem(code, name));
}

QString currentCode(const QComboBox *combo)
{
    // Testing the index first keeps comboCodeItem from being asked for item -1.
    return combo->currentIndex() < 0 ? QString() : comboCodeItem(combo, combo->currentIndex()).Code;
}

void selectIndex(QComboBox *combo, int index)
{
    // Any index out of range, negative or past the end, becomes -1.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

QString checkFlags(const QListWidget *list)
{
    QString flags;
    for (int i = 0; i < list->count(); ++i)
        flags += list->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
    return flags;
}

QString setCheckFlags(QListWidget *list, const QString &flags)
{
    // The padding is done on a copy: "1" on three items becomes "100". Characters beyond the item
    // count stay in the returned text but tick nothing.
    QString padded = flags;
    while (padded.size() < list->count())
        padded += QLatin1Char('0');
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(padded.at(i) == QLatin1Char('1') ? Qt::Checked
                                                                      : Qt::Unchecked);
    return padded;
}

QString notProvidedText(const QString &what)
{
    return what + QStringLiteral("：该界面尚未提供");
}

QLabel *showNotProvided(QWidget *sheet, const QString &what)
{
    // Only direct children are searched, so a notice inside a nested widget is not reused.
    auto *notice = sheet->findChild<QLabel *>(NoticeName, Qt::FindDirectChildrenOnly);
    // The label is made and laid out once per sheet; later calls only change its text and show it
    // again.
    if (!notice) {
        notice = makeLabel(sheet, NoticeName, QString());
        notice->setAlignment(Qt::AlignCenter);
        sheetLayout(sheet)->addWidget(notice);
    }
    notice->setText(notProvidedText(what));
    notice->show();
    return notice;
}

void hideNotProvided(QWidget *sheet)
{
    // findChild gives null when there is no notice, and deleting null does nothing.
    delete sheet->findChild<QLabel *>(NoticeName, Qt::FindDirectChildrenOnly);
}

void ShowNotProvided(const QString &what)
{
    ShowMessageBox(notProvidedText(what), QStringLiteral("提示"), QStringLiteral("info"), 1);
}

LinkLabel::LinkLabel(const QString &name, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("color: #0645ad;"));
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a left-button release calls onClick, and only when one is set. address is not read
    // here, so the callback must use it itself.
    if (e->button() == Qt::LeftButton && onClick)
        onClick();
}

void LinkLabel::enterEvent(QEnterEvent *)
{
    setHover(true);
}

void LinkLabel::leaveEvent(QEvent *)
{
    setHover(false);
}

void LinkLabel::setHover(bool on)
{
    // Italic and underline go on together when the mouse enters and off when it leaves. The
    // current font is copied, so its other settings stay.
    QFont f = font();
    f.setItalic(on);
    f.setUnderline(on);
    setFont(f);
}

} // namespace htsys::ui
