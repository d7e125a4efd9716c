/*
 * Builds the name dialog for a category or phrase: a text box, an insert-element button, and OK
 * and Cancel. OK closes with result 1 only when the trimmed text is not empty; Cancel rejects. The
 * insert button creates the registered "TfrmSJY" aid and runs it modally. On result 1 it splices
 * the aid's ElementName property into the text at the caret and leaves the caret just after the
 * inserted name.
 */
#include "records/AddLB.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "records/ElementRules.h"
#include "records/RecordAids.h"
#include "widgets/Controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TFrmAddLB::TFrmAddLB(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("FrmAddLB"));
    setWindowTitle(s("分类"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    Label1 = ui::makeLabel(this, s("Label1"), s("分类名称："));
    layout->addWidget(Label1);
    Memo1 = ui::makeMemo(this, s("Memo1"), false);
    layout->addWidget(Memo1, 1);
    BitBtn3 = ui::makeButton(this, s("BitBtn3"), s("插入数据元"));
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("确定[&O]"));
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("取消[&C]"));
    ui::addButtonRow(layout, {BitBtn3}, {BitBtn1, BitBtn2});
    // With none of the three buttons auto-default, focusing a button does not make it the dialog's
    // default button.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    resize(420, 220);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmAddLB::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmAddLB::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmAddLB::BitBtn3Click);
}

void TFrmAddLB::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base show event, so typing goes straight into the text.
    Memo1->setFocus();
}

void TFrmAddLB::BitBtn1Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        // Subject only prefixes the message: with Subject "分类名称" the box reads "分类名称不能为空！", and
        // with no Subject it reads just "不能为空！".
        ShowApiMessageBox(Subject + s("不能为空！"), s("提示"), MB_ICONWARNING);
        Memo1->setFocus();
        return;
    }
    // Result 1 is what the caller tests before it reads Memo1.
    done(1);
}

void TFrmAddLB::BitBtn2Click()
{
    reject();
}

void TFrmAddLB::BitBtn3Click()
{
    const QString className = s("TfrmSJY");
    QWidget *browser = records::createAid(className, this);
    if (!browser)
        return;
    QString name;
    // Only result 1 takes the element name; any other result leaves name empty, and nothing is
    // inserted.
    if (records::runAidModal(browser, className) == 1)
        name = browser->property("ElementName").toString();
    delete browser;
    if (name.trimmed().isEmpty())
        return;
    // The caret is read before setPlainText, which replaces the whole text and with it the cursor.
    const int caret = Memo1->textCursor().position();
    Memo1->setPlainText(records::insertAtCaret(Memo1->toPlainText(), caret, name));
    QTextCursor cursor = Memo1->textCursor();
    // The caret is moved past the name: caret 4 and a three-character name give position 7.
    cursor.setPosition(caret + int(name.size()));
    Memo1->setTextCursor(cursor);
}

HTSYS_REGISTER_FORM(TFrmAddLB)

} // namespace htsys
