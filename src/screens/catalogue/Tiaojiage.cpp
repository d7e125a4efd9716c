/*
 * Shows one goods item's details in read-only edits above editable fields for the price note,
 * retail price, member price and commission, all kept as public members. Enter steps from the
 * retail price to the member price, then to the commission, and on the commission it saves. Saving
 * turns every zero or unreadable amount into 0.00 and then accepts the dialog.
 */
#include "catalogue/Tiaojiage.h"

#include "ExactDecimal.h"
#include "widgets/Controls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// True both for text that Decimal::parse rejects and for text equal to a default Decimal, so "abc"
// and a zero amount are both rewritten.
bool readsAsZero(const QString &text)
{
    Decimal value;
    return !Decimal::parse(text.trimmed(), &value) || value == Decimal();
}

} // namespace

Tfrm_tiaojiage::Tfrm_tiaojiage(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frm_tiaojiage"));
    setWindowTitle(s("调价"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit
        = [this, form](QLineEdit *&e, const char *name, const char *caption, bool readOnly) {
              e = ui::makeEdit(this, QString::fromLatin1(name));
              e->setReadOnly(readOnly);
              form->addRow(s(caption), e);
          };
    edit(Edit1, "Edit1", "药品ID：", true);
    edit(Edit2, "Edit2", "条形码：", true);
    edit(Edit3, "Edit3", "通用名：", true);
    edit(Edit4, "Edit4", "商品名：", true);
    edit(Edit5, "Edit5", "厂家名称：", true);
    edit(Edit6, "Edit6", "规格：", true);
    edit(Edit12, "Edit12", "存量：", true);
    edit(Edit7, "Edit7", "调价说明：", false);
    edit(Edit8, "Edit8", "销售单价：", false);
    edit(Edit9, "Edit9", "会员价：", false);
    edit(Edit13, "Edit13", "销售提成：", false);
    layout->addLayout(form);
    // Hidden and outside the form layout, so they only carry values and are never shown.
    Edit10 = ui::makeEdit(this, "Edit10");
    Edit11 = ui::makeEdit(this, "Edit11");
    Edit10->setVisible(false);
    Edit11->setVisible(false);
    // Prices take digits and one decimal point only.
    const QRegularExpression price(s("^[0-9]*\\.?[0-9]*$"));
    for (QLineEdit *e : {Edit8, Edit9})
        e->setValidator(new QRegularExpressionValidator(price, e));
    auto *buttons = new QHBoxLayout;
    BitBtn1 = ui::makeButton(this, "BitBtn1", "保存[&S]");
    BitBtn2 = ui::makeButton(this, "BitBtn2", "取消[&C]");
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // The dialog filters Enter on these three edits to move focus along the price fields.
    for (QLineEdit *e : {Edit8, Edit9, Edit13})
        e->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_tiaojiage::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_tiaojiage::BitBtn2Click);
}

void Tfrm_tiaojiage::BitBtn1Click()
{
    // Edit12 is read-only but is normalised too. For example, a member price that does not parse
    // is stored as "0.00" before accept().
    for (QLineEdit *e : {Edit8, Edit9, Edit12, Edit13})
        if (readsAsZero(e->text()))
            e->setText(s("0.00"));
    accept();
}

void Tfrm_tiaojiage::BitBtn2Click()
{
    reject();
}

// The filter is installed only on Edit8, Edit9 and Edit13.
bool Tfrm_tiaojiage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Edit8)
                Edit9->setFocus();
            else if (watched == Edit9)
                Edit13->setFocus();
            else if (watched == Edit13)
                BitBtn1Click();
            // Enter is consumed so it never reaches the dialog's own key handling. Without this,
            // Enter could close the dialog without the zero rewrite in BitBtn1Click.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace htsys
