// A group of radio buttons with a caption, items and the index of the checked one,
// each item able to carry a code and name pair.
#pragma once

#include "ModuleContext.h"

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace htsys::ui {

class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit RadioGroup(QWidget *parent = nullptr);
    explicit RadioGroup(const QString &title, QWidget *parent = nullptr);

    // Adds an item; the code item may be left empty.
    void addItem(const QString &text, const TXMBM &code = TXMBM());
    void setItems(const QStringList &texts);
    void clear();
    int count() const { return int(buttons.size()); }
    QString itemText(int index) const;
    // The code item of an item (an empty item when it has none).
    TXMBM itemCode(int index) const;
    void setItemCode(int index, const TXMBM &code);
    QRadioButton *button(int index) const { return buttons.value(index); }

    // The checked item, -1 when none.
    int itemIndex() const;
    void setItemIndex(int index);

    // Items per row of buttons are laid out in this many columns (1: one per line).
    void setColumns(int columns);
    int columns() const { return columnCount; }

signals:
    void itemIndexChanged(int index);

private:
    void relayout();

    QButtonGroup *group = nullptr;
    QGridLayout *grid = nullptr;
    QList<QRadioButton *> buttons;
    QList<TXMBM> codes;
    int columnCount = 1;
};

} // namespace htsys::ui
