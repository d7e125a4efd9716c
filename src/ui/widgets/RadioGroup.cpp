/*
 * Wraps an exclusive QButtonGroup in a captioned box. Each button's id in the group is its
 * position in buttons, so checkedId serves as the item index, and codes runs in parallel with
 * buttons. Each add or column change rebuilds the grid layout, filling columns top to bottom. Each
 * change of the checked item emits itemIndexChanged once: from the group's signal, or directly
 * when everything is unchecked.
 */
#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace htsys::ui {

RadioGroup::RadioGroup(QWidget *parent)
    : RadioGroup(QString(), parent)
{}

RadioGroup::RadioGroup(const QString &title, QWidget *parent)
    : QGroupBox(title, parent)
    , group(new QButtonGroup(this))
    , grid(new QGridLayout(this))
{
    group->setExclusive(true);
    // idToggled also fires for the button that loses the check; only the newly checked one is
    // reported, so one switch gives one signal.
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

void RadioGroup::addItem(const QString &text, const TXMBM &code)
{
    auto *button = new QRadioButton(text, this);
    // The id is the index the button will have; this holds because items are only appended or
    // cleared all together.
    group->addButton(button, int(buttons.size()));
    buttons.append(button);
    codes.append(code);
    relayout();
}

void RadioGroup::setItems(const QStringList &texts)
{
    clear();
    for (const QString &t : texts)
        addItem(t);
}

void RadioGroup::clear()
{
    for (QRadioButton *b : std::as_const(buttons)) {
        group->removeButton(b);
        delete b;
    }
    buttons.clear();
    codes.clear();
}

QString RadioGroup::itemText(int index) const
{
    return index >= 0 && index < buttons.size() ? buttons[index]->text() : QString();
}

TXMBM RadioGroup::itemCode(int index) const
{
    // An index out of range gives an empty TXMBM.
    return codes.value(index);
}

void RadioGroup::setItemCode(int index, const TXMBM &code)
{
    if (index >= 0 && index < codes.size())
        codes[index] = code;
}

int RadioGroup::itemIndex() const
{
    return group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // Setting the index that is already checked emits nothing; this includes -1 when nothing is
    // checked.
    if (index == itemIndex())
        return;
    if (index >= 0 && index < buttons.size()) {
        buttons[index]->setChecked(true);
        return;
    }
    // No item checked: an exclusive group cannot uncheck its last button directly.
    if (QAbstractButton *checked = group->checkedButton()) {
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
        // The group's own signal reports only the uncheck, which the handler ignores, so -1 is
        // emitted here.
        emit itemIndexChanged(-1);
    }
}

void RadioGroup::setColumns(int columns)
{
    // At least one column, so relayout never divides by zero.
    columnCount = qMax(1, columns);
    relayout();
}

void RadioGroup::relayout()
{
    for (QRadioButton *b : std::as_const(buttons))
        grid->removeWidget(b);
    // Rounded up: 5 items in 2 columns give 3 per column, items 0-2 in column 0 and items 3-4 in
    // column 1. With no items, perColumn is 0 and the loop does not run.
    const int perColumn = (int(buttons.size()) + columnCount - 1) / columnCount;
    for (int i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], perColumn ? i % perColumn : i, perColumn ? i / perColumn : 0);
}

} // namespace htsys::ui
