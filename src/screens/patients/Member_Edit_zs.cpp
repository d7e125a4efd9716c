/*
 * Edits one member file of the operator's organisation: LoadMemberById fills the controls from
 * Q_T, each activation of the window may draw a card number into Edit1, and Enter in Edit1 or
 * Edit11 reloads the file or picks a nationality. drawnCardNo and drawFailed hold the number drawn
 * for the current file and are cleared on every load. Saving runs prepareSave, which refills an
 * emptied card field, then saveFile: the insured and certificate numbers are checked against other
 * files, memberId() chooses insert or update, and a successful write is followed by saveHealth and
 * closeWith(1).
 */
#include "patients/Member_Edit_zs.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "patients/Health.h"
#include "stores/MemberStore.h"
#include "stores/RunningNumberStore.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace htsys {

Tfrm_Member_Edit_zs::Tfrm_Member_Edit_zs(QWidget *parent)
    : Tfrm_Member_Edit(parent, Variant::Simplified)
{
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_Member_Edit_zs::BitBtn5Click);
}

// ---- loading ----------------------------------------------------------------------

int Tfrm_Member_Edit_zs::LoadMemberById(int MemberId)
{
    // The previous file's id, drawn number and failed draw are dropped first, so each file draws
    // its own number and may try again.
    setMemberId(0);
    drawnCardNo.clear();
    drawFailed = false;
    // Any id below 1, zero or negative, means a new file: the controls are emptied and the card
    // number stays editable.
    if (MemberId < 1) {
        Edit1->setEnabled(true);
        resetControls();
        return 0;
    }
    setMemberId(MemberId);
    if (stores::openMemberById(*Q_T, MemberId, ctx().UserInfo.orgid) != 0)
        return 0;
    // An id with no row here stays set as memberId, so a save goes to updateFile, which writes
    // nothing for a file it cannot find.
    if (Q_T->isEmpty()) {
        resetControls();
        Edit1->setEnabled(true);
        return 0;
    }
    Edit1->setEnabled(false);
    fillControls(*Q_T);
    Q_T->close();
    return 0;
}

// ---- card numbers -----------------------------------------------------------------

void Tfrm_Member_Edit_zs::changeEvent(QEvent *event)
{
    Tfrm_Member_Edit::changeEvent(event);
    // ActivationChange arrives both when the window gains and when it loses activation; only
    // gaining it runs FormActivate.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void Tfrm_Member_Edit_zs::drawCardNumber()
{
    // A failure was shown once: the screen coming back after its box draws nothing again.
    if (!drawnCardNo.isEmpty() || drawFailed)
        return;
    // The generator comes from makeNum(), so its organisation, user and type are set again before
    // every draw.
    make_num &generator = makeNum();
    generator.orgid = ctx().UserInfo.orgid;
    generator.uid = ctx().UserInfo.uid;
    generator.type = QStringLiteral("HY");
    // A draw counts only when NextNumber returns 0; lastNum is then reused by every later call for
    // this file.
    if (generator.NextNumber(*qTemp) == 0)
        drawnCardNo = generator.lastNum;
    else
        drawFailed = true;
}

void Tfrm_Member_Edit_zs::FormActivate()
{
    // Disabled first, so a file that already has a card number leaves the button off.
    BitBtn5->setEnabled(false);
    // A new file, or a file that has no card number, gets one number, whenever it is asked.
    const bool needsNumber = memberId() == 0 || loaded.value(stores::MemberCardNo).isEmpty();
    if (!needsNumber)
        return;
    // A typed number is kept. Example: a new file with Edit1 empty draws a number, shows it and
    // enables the button; if the draw failed, drawnCardNo stays empty, Edit1 is set empty and the
    // button stays disabled.
    if (Edit1->text().trimmed().isEmpty()) {
        drawCardNumber();
        Edit1->setText(drawnCardNo);
    }
    BitBtn5->setEnabled(!drawnCardNo.isEmpty());
}

void Tfrm_Member_Edit_zs::BitBtn5Click()
{
    // Acts only on an empty card field while FormActivate has enabled the button; the cached
    // number comes back each time.
    if (!BitBtn5->isEnabled() || !Edit1->text().trimmed().isEmpty())
        return;
    drawCardNumber();
    Edit1->setText(drawnCardNo);
}

void Tfrm_Member_Edit_zs::Edit1KeyDown()
{
    // Enter re-reads the current file and drops unsaved edits; a new file (id 0) is left as it is.
    if (memberId() > 0)
        LoadMemberById(memberId());
}

void Tfrm_Member_Edit_zs::Edit11KeyDown()
{
    // Only a result of 1 changes ComboBox2, to the item whose code is the picked row's id.
    if (stores::pickNationality(*qTemp, Edit11->text()) == 1)
        ui::selectIndex(ComboBox2,
                        IndexOfComboCode(ComboBox2, qTemp->field(QStringLiteral("id")).asString()));
}

bool Tfrm_Member_Edit_zs::keyPressed(QObject *watched, int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (watched == Edit1)
            Edit1KeyDown();
        else if (watched == Edit11)
            Edit11KeyDown();
    }
    return Tfrm_Member_Edit::keyPressed(watched, key);
}

// ---- saving -----------------------------------------------------------------------

void Tfrm_Member_Edit_zs::prepareSave()
{
    Tfrm_Member_Edit::prepareSave();
    // After the base step, a card field the user cleared gets the drawn number back before the
    // checks run.
    BitBtn5Click();
}

bool Tfrm_Member_Edit_zs::numbersAreFree()
{
    const int orgid = ctx().UserInfo.orgid;
    // A new file has no id of its own, so every found row is another file's; it also selects the
    // insured-number message.
    const bool newFile = memberId() == 0;
    struct Number
    {
        QWidget *edit;
        QString value;
        int (*open)(db::Query &, int, const QString &);
        const char *taken;
    };
    const Number numbers[]
        = {{ComboBox8, ComboBox8->text().trimmed(), &stores::openMembersByInsuredNumber,
            newFile ? "该参保人员信息已经存在，就诊号%1姓名%2"
                    : "该参保人员信息存在多条记录，就诊号%1姓名%2"},
           {Edit6, Edit6->text().trimmed(), &stores::openMembersByCertificate,
            "该人员信息身份证号已经存在，就诊号%1姓名%2"}};
    // The insured number (ComboBox8) is checked before the certificate number (Edit6); the first
    // conflict ends the check.
    for (const Number &n : numbers) {
        if (n.value.isEmpty())
            continue;
        if (n.open(*qTemp, orgid, n.value) != 0)
            return false;
        // A file may keep its own number: the others are those of other member ids.
        bool taken = false;
        // The increment runs once more after the matching row. Example: rows 5 and 7 while editing
        // file 5: row 5 leaves taken false, row 7 sets it, next() moves past it and the loop
        // stops; prior() returns to row 7, whose card number and name are shown.
        for (qTemp->first(); !qTemp->eof() && !taken; qTemp->next())
            taken = qTemp->field(QStringLiteral("id")).asInteger() != memberId();
        if (taken) {
            qTemp->prior();
            ShowMessageBox(
                QString::fromUtf8(n.taken).arg(qTemp->field(QStringLiteral("cardno")).asString(),
                                               qTemp->field(QStringLiteral("uname")).asString()),
                QStringLiteral("tarnsoft"), QStringLiteral("wring"), 1);
            n.edit->setFocus();
            qTemp->close();
            return false;
        }
        qTemp->close();
    }
    return true;
}

void Tfrm_Member_Edit_zs::saveFile()
{
    if (!numbersAreFree() || !requireChoices())
        return;
    if (memberId() == 0)
        insertFile();
    else
        updateFile();
}

void Tfrm_Member_Edit_zs::insertFile()
{
    // One slot per column below MemberId; a control tagged MemberId or above is not written.
    QVector<QString> values(stores::MemberId);
    for (QWidget *control : taggedControls()) {
        const int t = control->property("tag").toInt();
        if (t < stores::MemberId)
            values[t] = controlValue(control);
    }
    // These three values override any control with the same tags.
    values[stores::MemberRegDate] = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    values[stores::MemberEndDate] = QStringLiteral("2099-12-31");
    values[stores::MemberState] = QStringLiteral("1");
    int newId = 0;
    if (stores::insertMember(*Q_T, values, ctx().UserInfo.orgid, newId) != 0) {
        ShowApiMessageBox(QStringLiteral("保存失败"), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // Set before saveHealth, so if that fails the next save updates this file instead of inserting
    // a second one.
    setMemberId(newId);
    if (!saveHealth())
        return;
    ShowApiMessageBox(QStringLiteral("添加成功！"), QStringLiteral("提示"), MB_ICONINFORMATION);
    closeWith(1);
}

void Tfrm_Member_Edit_zs::updateFile()
{
    // The file may be gone (or belong to another organisation): nothing would be written.
    if (stores::openMemberById(*qTemp, memberId(), ctx().UserInfo.orgid) != 0)
        return;
    const bool exists = !qTemp->isEmpty();
    qTemp->close();
    QVector<QString> values(stores::MemberId);
    for (QWidget *control : taggedControls()) {
        const int t = control->property("tag").toInt();
        if (t < stores::MemberId)
            values[t] = controlValue(control);
    }
    // A file without a card number keeps the one drawn for it.
    const bool withCardNo
        = loaded.value(stores::MemberCardNo).isEmpty() && !Edit1->text().trimmed().isEmpty();
    // A missing file skips updateMember and shows the failure message.
    if (!exists || stores::updateMember(*Q_T, memberId(), values, withCardNo) != 0) {
        ShowApiMessageBox(QStringLiteral("修改不成功"), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    if (!saveHealth())
        return;
    ShowApiMessageBox(QStringLiteral("修改成功！"), QStringLiteral("提示"), MB_ICONINFORMATION);
    closeWith(1);
}

HTSYS_REGISTER_FORM(Tfrm_Member_Edit_zs)

} // namespace htsys
