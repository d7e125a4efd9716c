/*
 * Builds the enlarge dialog: one tall text box with an always-shown vertical scroll bar, and an OK
 * button that closes with result 1. A mouse release on the text's viewport is caught by the
 * dialog's event filter and sent to clickRecordText with the flag false.
 */
#include "records/Big.h"

#include "FormRegistry.h"
#include "records/RecordAids.h"
#include "widgets/Controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

TfrmBig::TfrmBig(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBig"));
    setWindowTitle(QStringLiteral("放大"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(754, 408);
    auto *layout = new QVBoxLayout(this);
    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定[&O]"));
    BitBtn1->setAutoDefault(false);
    ui::addButtonRow(layout, {}, {BitBtn1});
    // The filter goes on the viewport because a QPlainTextEdit receives its mouse events there,
    // not on the widget itself.
    Memo1->viewport()->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBig::BitBtn1Click);
}

bool TfrmBig::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease)
        Memo1Click();
    // The release is never consumed here, so the text box still handles it after Memo1Click has
    // run.
    return QDialog::eventFilter(watched, event);
}

void TfrmBig::Memo1Click()
{
    records::clickRecordText(this, Memo1, false);
}

void TfrmBig::BitBtn1Click()
{
    done(1);
}

HTSYS_REGISTER_FORM(TfrmBig)

} // namespace htsys
