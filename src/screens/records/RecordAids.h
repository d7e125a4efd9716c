// The screens that help write a clinical record and that the record editor opens: the name
// dialog TFrmAddLB, the template name dialog TFrmTCSetup, the enlarge editor TfrmBig, the
// case query TfrmBingLiCX, the earlier records TFrmHistoryBingLi, the simplified patient file
// Tfrm_Member_Edit_zs and the shared element picker TfrmHealthSelect. Each is found in the
// screen registry by its class name; until one is registered, opening it says
// "<class>：该界面尚未提供" and the opener goes on without it.
//
// What an opener hands over and reads back goes through the aid's component names (children
// with the objectName given: Memo1, Edit2, ComboBox1 ...), its properties (Subject, PsnNo,
// TargetControl, Placeholder, ElementKind, UnitList, ModalResult) and its slots (BitBtn1Click,
// LoadMemberById(int), FillElementValue(), OpenElementPicker(QWidget*,QWidget*,QString)),
// as docs/architecture.md lists per aid.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace htsys::records {

// Makes a registered aid with the owner as parent; null after the notice when none is.
QWidget *createAid(const QString &className, QWidget *owner);
// Shows an aid modally and gives its result: a dialog's result, else its "ModalResult"
// property once it closed or hid. A scripted responder answers in its place (tests).
int runAidModal(QWidget *aid, const QString &className);

// The text of an aid's child of that name (a line edit, a memo, a label or a drop-down);
// empty when it has none.
QString aidText(const QWidget *aid, const QString &child);
// Sets the text of an aid's child; false when it has no such child.
bool setAidText(QWidget *aid, const QString &child, const QString &text);
// The code of the chosen item of an aid's drop-down (its TXMBM item data or its user data).
QString aidChosenCode(const QWidget *aid, const QString &child);

// The one element picker of the module; null until an opener made it, and again once it is
// freed (whoever freed it).
QPointer<QWidget> &sharedElementPicker();
// The picker, made with the owner as parent when there is none; null after the notice when
// its screen is not provided. A picker that the owner's modal window would block (it
// belongs to a window below it) is handed to the owner, and goes when the owner goes.
QWidget *elementPicker(QWidget *owner);
// Puts the picker by the mouse within the opener (40 below and 10 right of it, as wide as
// the target) and makes the target its TargetControl.
void placeElementPicker(QWidget *picker, QWidget *opener, QWidget *target);
// A click in a record text of the opener: nothing in a blank text; the placeholder at the
// caret (braces, with angleBrackets also "<" and ">") opened in the picker through its
// OpenElementPicker; no placeholder there hides the picker.
void clickRecordText(QWidget *opener, QPlainTextEdit *text, bool angleBrackets);

} // namespace htsys::records
