/*
 * Builds the outpatient record editor. The left half holds the patient's data, histories, vital
 * signs, diagnosis list and doctor, and its texts are wired to one event filter. A visit is opened
 * through SetBingLiVisit on the global FrmBingLi; ShowBingLiVisit creates that form, shows it
 * modally and deletes it. Opening loads the member, then the health record, then the visit's
 * record, so the record's texts replace the health record's present illness. Saving checks rights,
 * text lengths, the doctor and the vital-sign warnings. It then hands the member changes, the
 * record and the health record to the store in one call.
 */
#include "records/BingLi.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Options.h"
#include "PrintServices.h"
#include "records/RecordAids.h"
#include "stores/OutpatientRecordStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

// This is the editor SetBingLiVisit works on; the QPointer becomes null when the form is deleted,
// and while it is null SetBingLiVisit does nothing.
QPointer<TFrmBingLi> FrmBingLi;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QPlainTextEdit *makeRecordText(QWidget *parent, const char *name, int lines = 2)
{
    QPlainTextEdit *memo = ui::makeMemo(parent, s(name), false);
    memo->setTabChangesFocus(true);
    // The height fits the given number of lines plus 12 pixels: a line spacing of 17 and 2 lines
    // give 46.
    memo->setFixedHeight(12 + lines * memo->fontMetrics().lineSpacing());
    return memo;
}

QLineEdit *makeVitalBox(QWidget *parent, const char *name, int tag)
{
    QLineEdit *box = ui::makeEdit(parent, s(name));
    // The tags number the five vital boxes 1 to 5 in the order temperature, heart rate,
    // respiration, systolic, diastolic.
    box->setProperty("Tag", tag);
    box->setFixedWidth(48);
    return box;
}

// The value a field was loaded with, kept for the change test of the save.
const char *LoadedValue = "loadedValue";

QString loaded(const QWidget *w)
{
    // The loaded value is trimmed, so the save's change test ignores leading and trailing spaces
    // on the stored side.
    return w->property(LoadedValue).toString().trimmed();
}

// The sex as the drop-down shows it (the host keeps "1" and "2").
QString sexText(const QString &sex)
{
    if (sex == QLatin1String("1"))
        return s("男");
    if (sex == QLatin1String("2"))
        return s("女");
    // Any value other than "1" or "2" is shown unchanged.
    return sex;
}

void selectCode(QComboBox *combo, const QString &code)
{
    combo->setCurrentIndex(IndexOfComboCode(combo, code));
}

} // namespace

// ---- construction ------------------------------------------------------------------

TFrmBingLi::TFrmBingLi(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(s("FrmBingLi"));
    setWindowTitle(s("病历管理"));
    setWindowFlag(Qt::Dialog, true);
    resize(1139, 732);

    // The queries start with no connection; FormCreate connects qTemp, qTemp2 and ADOQuery2 to the
    // main connection.
    qTemp = new db::Query(nullptr, this);
    qTemp->setObjectName(s("qTemp"));
    qTemp2 = new db::Query(nullptr, this);
    qTemp2->setObjectName(s("qTemp2"));
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery2->setObjectName(s("ADOQuery2"));
    ado_yb = new db::Query(nullptr, this);
    ado_yb->setObjectName(s("ado_yb"));
    ado_syb = new db::Query(nullptr, this);
    ado_syb->setObjectName(s("ado_syb"));
    ADOQuery6 = new db::Query(nullptr, this);
    ADOQuery6->setObjectName(s("ADOQuery6"));
    MemTableEh1 = new ui::MemTable(this);
    MemTableEh1->setObjectName(s("MemTableEh1"));

    auto *layout = new QHBoxLayout(this);
    auto *split = new QSplitter(this);
    split->addWidget(buildRecord());
    split->addWidget(buildPages());
    // The record half gets three parts of the width and the pages two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split);
    // FormCreate runs last because it fills combos and a grid that both build steps must already
    // have created.
    FormCreate();
}

TFrmBingLi::~TFrmBingLi()
{
    // FormDestroy also deletes the shared element picker before the base teardown.
    FormDestroy();
}

QWidget *TFrmBingLi::buildRecord()
{
    auto *left = new QWidget(this);
    auto *outer = new QVBoxLayout(left);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    BitBtn40 = ui::makeButton(left, s("BitBtn40"), s("修改患者信息"));
    BitBtn36 = ui::makeButton(left, s("BitBtn36"), s("查前病历"));
    top->addWidget(BitBtn40);
    top->addWidget(BitBtn36);
    top->addStretch();
    outer->addLayout(top);

    ScrollBox1 = new QScrollArea(left);
    ScrollBox1->setObjectName(s("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    Panel20 = new QWidget(ScrollBox1);
    Panel20->setObjectName(s("Panel20"));
    auto *grid = new QGridLayout(Panel20);
    int row = 0;
    const auto caption = [&](const char *text) {
        return ui::makeLabel(Panel20, QString(), s(text));
    };
    // Each line puts a top-right caption in column 0 and the control across columns 1 to 5, then
    // moves to the next row.
    const auto line = [&](const char *text, QWidget *control) {
        grid->addWidget(caption(text), row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(control, row++, 1, 1, 5);
    };

    Edit1 = ui::makeEdit(Panel20, s("Edit1"));
    RadioGroup7 = new ui::RadioGroup(s("初诊或复诊"), Panel20);
    RadioGroup7->setObjectName(s("RadioGroup7"));
    RadioGroup7->setItems({s("0-初诊"), s("1-复诊")});
    RadioGroup7->setColumns(2);
    ComboBox1 = ui::makeDropDown(Panel20, s("ComboBox1"));
    Edit2 = ui::makeEdit(Panel20, s("Edit2"));
    grid->addWidget(caption("患者姓名："), row, 0, Qt::AlignRight);
    grid->addWidget(Edit1, row, 1);
    // The first-or-return choice spans two rows in column 2, beside the name and sex rows.
    grid->addWidget(RadioGroup7, row, 2, 2, 1);
    grid->addWidget(caption("联系人类别："), row, 3, Qt::AlignRight);
    grid->addWidget(ComboBox1, row, 4);
    ++row;
    grid->addWidget(caption("联系人姓名："), row, 3, Qt::AlignRight);
    grid->addWidget(Edit2, row, 4);
    ComboBox6 = ui::makeComboEdit(Panel20, s("ComboBox6"), {s("男"), s("女")});
    grid->addWidget(caption("性别："), row, 0, Qt::AlignRight);
    grid->addWidget(ComboBox6, row++, 1);

    ComboBox2 = ui::makeDropDown(Panel20, s("ComboBox2"));
    Edit3 = ui::makeEdit(Panel20, s("Edit3"));
    grid->addWidget(caption("婚姻状况："), row, 0, Qt::AlignRight);
    grid->addWidget(ComboBox2, row, 1);
    grid->addWidget(caption("患者手机号："), row, 3, Qt::AlignRight);
    grid->addWidget(Edit3, row++, 4);
    Edit4 = ui::makeEdit(Panel20, s("Edit4"));
    line("患者地址：", Edit4);
    ComboBox3 = ui::makeDropDown(Panel20, s("ComboBox3"));
    ComboBox4 = ui::makeDropDown(Panel20, s("ComboBox4"));
    grid->addWidget(caption("ABO血型："), row, 0, Qt::AlignRight);
    grid->addWidget(ComboBox3, row, 1);
    grid->addWidget(caption("RH血型："), row, 3, Qt::AlignRight);
    grid->addWidget(ComboBox4, row++, 4);
    Edit19 = ui::makeEdit(Panel20, s("Edit19"));
    line("患者单位：", Edit19);

    Memo6 = makeRecordText(Panel20, "Memo6");
    line("婚育史：", Memo6);
    Memo7 = makeRecordText(Panel20, "Memo7");
    line("月经史：", Memo7);
    Memo3 = makeRecordText(Panel20, "Memo3");
    // The "无" default lasts only until a patient is loaded: loadHealth clears Memo3 when no health
    // record is found.
    Memo3->setPlainText(s("无"));
    line("过 敏 史", Memo3);
    Memo4 = makeRecordText(Panel20, "Memo4");
    line("既 往 史", Memo4);
    Memo1 = makeRecordText(Panel20, "Memo1");
    line("患者主诉", Memo1);
    Memo2 = makeRecordText(Panel20, "Memo2", 3);
    line("现 病 史", Memo2);
    Memo9 = makeRecordText(Panel20, "Memo9");
    line("脉案", Memo9);

    auto *vitals = new QHBoxLayout;
    Edit8 = makeVitalBox(Panel20, "Edit8", 1);
    Edit9 = makeVitalBox(Panel20, "Edit9", 2);
    Edit10 = makeVitalBox(Panel20, "Edit10", 3);
    Edit11 = makeVitalBox(Panel20, "Edit11", 4);
    Edit12 = makeVitalBox(Panel20, "Edit12", 5);
    Label8 = ui::makeLabel(Panel20, s("Label8"), s("℃  "));
    Label9 = ui::makeLabel(Panel20, s("Label9"), s("次/分   "));
    Label10 = ui::makeLabel(Panel20, s("Label10"), s("次/分   "));
    for (QWidget *w : std::initializer_list<QWidget *>{
             caption("体温"), Edit8, Label8, caption("心率"), Edit9, Label9, caption("呼吸"),
             Edit10, Label10, caption("血压"), Edit11, caption("/"), Edit12, caption("mmHg")})
        vitals->addWidget(w);
    vitals->addStretch();
    grid->addLayout(vitals, row++, 1, 1, 5);
    // eventFilter uses this list to tell a click in a vital box from a click in a record text.
    vitalBoxes = {Edit8, Edit9, Edit10, Edit11, Edit12};

    Memo5 = makeRecordText(Panel20, "Memo5", 3);
    line("常规检查\n(体格检查)\n辅助检查", Memo5);

    Panel18 = new QWidget(Panel20);
    Panel18->setObjectName(s("Panel18"));
    auto *diagnoses = new QGridLayout(Panel18);
    diagnoses->setContentsMargins(0, 0, 0, 0);
    Edit6 = ui::makeEdit(Panel18, s("Edit6"));
    Edit6->setPlaceholderText(s("输入编码、名称、拼音码或五笔码"));
    ListBox1 = new QListWidget(Panel18);
    ListBox1->setObjectName(s("ListBox1"));
    ListBox1->setFixedHeight(80);
    SpeedButton3 = ui::makeToolButton(Panel18, s("SpeedButton3"), s("↑"));
    SpeedButton11 = ui::makeToolButton(Panel18, s("SpeedButton11"), s("↓"));
    SpeedButton15 = ui::makeToolButton(Panel18, s("SpeedButton15"), s("×"));
    diagnoses->addWidget(Edit6, 0, 0);
    diagnoses->addWidget(ListBox1, 1, 0, 3, 1);
    diagnoses->addWidget(SpeedButton3, 1, 1);
    diagnoses->addWidget(SpeedButton11, 2, 1);
    diagnoses->addWidget(SpeedButton15, 3, 1);
    line("诊  断", Panel18);

    Memo8 = makeRecordText(Panel20, "Memo8");
    line("处置或治疗：", Memo8);
    Edit13 = makeRecordText(Panel20, "Edit13");
    line("医嘱建议", Edit13);
    ComboBox5 = ui::makeDropDown(Panel20, s("ComboBox5"));
    // The hidden date is the visit day; it is saved with the record and printed on the sick-leave
    // note.
    DateTimePicker1 = ui::makeDatePicker(Panel20, s("DateTimePicker1"));
    DateTimePicker1->setVisible(false);
    grid->addWidget(caption("诊治医生："), row, 0, Qt::AlignRight);
    grid->addWidget(ComboBox5, row++, 1);
    // Only the two value columns, 1 and 4, take spare width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    ScrollBox1->setWidget(Panel20);
    outer->addWidget(ScrollBox1, 1);

    BitBtn35 = ui::makeButton(left, s("BitBtn35"), s("打印假单"));
    auto *hint = new QVBoxLayout;
    hint->addWidget(
        ui::makeLabel(left, s("Label40"), s("常见病可以先保存成模板，以后可以直接复制使用。")));
    hint->addWidget(ui::makeLabel(
        left, s("Label41"), s("注：右边的保存按钮为灰色时仅能定义数据字典，而不能保存病历。")));
    auto *below = new QHBoxLayout;
    below->addLayout(hint, 1);
    below->addWidget(BitBtn35);
    outer->addLayout(below);

    auto *buttons = new QHBoxLayout;
    BitBtn2 = ui::makeButton(left, s("BitBtn2"), s("保存病历"));
    BitBtn34 = ui::makeButton(left, s("BitBtn34"), s("病案查询"));
    BitBtn9 = ui::makeButton(left, s("BitBtn9"), s("选择模板"));
    BitBtn7 = ui::makeButton(left, s("BitBtn7"), s("保存成模板"));
    BitBtn3 = ui::makeButton(left, s("BitBtn3"), s("关闭"));
    buttons->addStretch();
    for (QPushButton *b : {BitBtn2, BitBtn34, BitBtn9, BitBtn7, BitBtn3})
        buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, &TFrmBingLi::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmBingLi::BitBtn3Click);
    connect(BitBtn34, &QPushButton::clicked, this, &TFrmBingLi::BitBtn34Click);
    connect(BitBtn36, &QPushButton::clicked, this, &TFrmBingLi::BitBtn36Click);
    connect(BitBtn40, &QPushButton::clicked, this, &TFrmBingLi::BitBtn40Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TFrmBingLi::BitBtn7Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TFrmBingLi::BitBtn9Click);
    connect(BitBtn35, &QPushButton::clicked, this, &TFrmBingLi::BitBtn35Click);
    connect(Edit6, &QLineEdit::textChanged, this, &TFrmBingLi::Edit6Change);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrmBingLi::SpeedButton3Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TFrmBingLi::SpeedButton11Click);
    connect(SpeedButton15, &QToolButton::clicked, this, &TFrmBingLi::SpeedButton15Click);

    // Entering a field, its keys, the clicks in the vital signs and the record texts.
    for (QWidget *w : std::initializer_list<QWidget *>{Memo1, Memo2, Memo3, Memo4, Memo5, Memo6,
                                                       Memo7, Memo8, Memo9, Edit13, Edit6, Edit8,
                                                       Edit9, Edit10, Edit11, Edit12, BitBtn35})
        w->installEventFilter(this);
    // The filter also goes on each text's viewport, because mouse events arrive there; eventFilter
    // recognises these by a parent that is a QPlainTextEdit.
    for (QPlainTextEdit *memo :
         {Memo1, Memo2, Memo3, Memo4, Memo5, Memo6, Memo7, Memo8, Memo9, Edit13})
        memo->viewport()->installEventFilter(this);
    return left;
}

void TFrmBingLi::FormCreate()
{
    Tf_base::FormCreate();
    // RightsMode is read once here and passed to rightsRefusal on every save.
    RightsMode = ReadDisplayOption(268);
    DateTimePicker1->setDate(QDate::currentDate());
    for (db::Query *q : {qTemp, qTemp2, ADOQuery2})
        q->setConnection(ctx().MainConnection);
    SetupGrid(DBGridEh2, false, true, true);
    fillLists();
    ShowPage(-1);
}

void TFrmBingLi::fillLists()
{
    ComboBox1->clear();
    const QList<std::pair<const char *, const char *>> phoneKinds{
        {"01", "本人电话"},         {"02", "配偶电话"},   {"03", "监护人电话"}, {"04", "家庭电话"},
        {"05", "本人工作单位电话"}, {"06", "居委会电话"}, {"99", "其他"}};
    for (const auto &[code, name] : phoneKinds)
        ui::addCodeItem(ComboBox1, s(code), s(name));
    // The first phone kind, "01", is preselected.
    ComboBox1->setCurrentIndex(0);

    db::OutpatientRecordStore store(*qTemp);
    ComboBox2->clear();
    // Each store call fills the shared qTemp and returns 0 on success; the rows are read and qTemp
    // is closed before the next call reuses it.
    if (store.openMaritalStatuses() == 0) {
        for (qTemp->first(); !qTemp->eof(); qTemp->next())
            ui::addCodeItem(ComboBox2, qTemp->field(s("dmsb")).asString(),
                            qTemp->field(s("dmmc")).asString());
        qTemp->close();
    }

    const QList<std::pair<const char *, const char *>> abo{
        {"1", "A型"}, {"2", "B型"}, {"3", "O型"}, {"4", "AB型"}, {"5", "不祥"}, {"6", "未查"}};
    for (const auto &[code, name] : abo)
        ui::addCodeItem(ComboBox3, s(code), s(name));
    // Blood group starts at code "6" and RH at "4"; when no health record is found, loadHealth
    // changes them to "5" and "3".
    selectCode(ComboBox3, s("6"));
    const QList<std::pair<const char *, const char *>> rh{
        {"1", "RH阴性"}, {"2", "RH阳性"}, {"3", "不祥"}, {"4", "未查"}};
    for (const auto &[code, name] : rh)
        ui::addCodeItem(ComboBox4, s(code), s(name));
    selectCode(ComboBox4, s("4"));

    // The doctors are the licensed active persons of the operator's unit.
    ComboBox5->clear();
    // IsLicensed is reset before the loop, so a refill recomputes it. It turns true only when the
    // operator's own pid appears among the licensed rows: operator pid 12 and a row with pid "12"
    // and is_Licensed 1 set it.
    IsLicensed = false;
    if (store.openUnitPersons(ctx().UserInfo.uid) == 0) {
        for (qTemp->first(); !qTemp->eof(); qTemp->next()) {
            // Persons whose is_Licensed is 0 are not listed as doctors at all.
            if (qTemp->field(s("is_Licensed")).asInteger() == 0)
                continue;
            const QString pid = qTemp->field(s("pid")).asString();
            ui::addCodeItem(ComboBox5, pid, qTemp->field(s("pname")).asString());
            IsLicensed = IsLicensed || pid == QString::number(ctx().UserInfo.pid);
        }
        qTemp->close();
    }
    // No doctor is selected until a visit's record is loaded.
    ComboBox5->setCurrentIndex(-1);
}

void TFrmBingLi::FormDestroy()
{
    // The element picker goes with the editor that made or used it.
    if (QPointer<QWidget> &picker = records::sharedElementPicker())
        delete picker.data();
    Tf_base::FormDestroy();
}

int TFrmBingLi::ShowModal()
{
    ModalResult = 0;
    int result = 0;
    // When respondToCustomDialog answers for this form, the window is never shown; a ModalResult
    // set during that answer wins over the result it reports.
    if (respondToCustomDialog(s("TFrmBingLi"), windowTitle(), &result, this))
        return ModalResult ? ModalResult : result;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return runModal();
}

bool TFrmBingLi::event(QEvent *event)
{
    // Coming back to the editor hides the picker that was left open.
    if (event->type() == QEvent::WindowActivate)
        if (QWidget *picker = records::sharedElementPicker())
            picker->hide();
    return Tf_base::event(event);
}

// ---- opening a visit ---------------------------------------------------------------

int SetBingLiVisit(int visitKind, const QString &visitId, const QString &patientId,
                   const QString &doctorName, const QString &recordUid, const QString &patientName,
                   int firstOrReturn, const QString &spareText, const QString &defaultComplaint)
{
    TFrmBingLi *f = FrmBingLi;
    if (!f)
        return 0;
    // An empty visitId keeps the stored visit and patient fields and only reloads. The same
    // visitId returns at once, so reopening the current visit keeps unsaved edits.
    if (!visitId.isEmpty()) {
        if (visitId == f->VisitId)
            return 0;
        f->VisitKind = visitKind;
        f->VisitId = visitId;
        f->PatientId = patientId;
        f->DoctorName = doctorName;
        f->RecordUid = recordUid;
        f->PatientName = patientName;
    }
    f->Edit1->setText(f->PatientName);
    f->DateTimePicker1->setDate(QDate::currentDate());
    // firstOrReturn is the choice's index: 0 first visit, 1 return visit.
    f->RadioGroup7->setItemIndex(firstOrReturn);
    f->SpareText = spareText;
    f->DefaultComplaint = defaultComplaint;
    // LoadPatient must run before LoadBingLi. The health record fills Memo2 first, and the record
    // then replaces it, or clears it when there is no stored record.
    f->LoadPatient();
    // A visit "A1" with card "C9" gives "病历维护〖病历号：A1 就诊卡号：C9〗"; a blank visit id gives the title
    // that says no record can be saved.
    f->setWindowTitle(f->VisitId.trimmed().isEmpty()
                          ? s("只能进行病历基础信息维护,不能保存病历")
                          : s("病历维护〖病历号：") + f->VisitId + s(" 就诊卡号：") + f->PatientId
                                + s("〗"));
    f->LoadBingLi(f->VisitId);
    // The pages appear as the fields are entered.
    f->ShowPage(-1);
    // Every path returns 0.
    return 0;
}

int ShowBingLiVisit(QWidget *owner, const QString &visitId, const QString &patientId,
                    const QString &doctorName, const QString &patientName)
{
    FrmBingLi = new TFrmBingLi(owner);
    // With delete-on-close off, the delete after ShowModal is the only deletion, and the pointer
    // is reset so that SetBingLiVisit is inert afterwards.
    FrmBingLi->setAttribute(Qt::WA_DeleteOnClose, false);
    // This opens with visit kind 1, a first visit, and no record uid, extra text or default
    // complaint.
    SetBingLiVisit(1, visitId, patientId, doctorName, QString(), patientName, 0, QString(),
                   QString());
    FrmBingLi->BitBtn2->setEnabled(true);
    const int result = FrmBingLi->ShowModal();
    delete FrmBingLi.data();
    FrmBingLi = nullptr;
    return result;
}

void TFrmBingLi::loadPatient()
{
    db::OutpatientRecordStore store(*qTemp);
    // When no member row is found, the patient fields keep whatever they already held.
    if (store.openMember(PatientId.trimmed()) != 0 || qTemp->isEmpty()) {
        qTemp->close();
        return;
    }
    const auto text = [this](const char *field) {
        return qTemp->field(s(field)).asString();
    };
    Edit1->setText(text("uname"));
    Edit3->setText(text("mobile"));
    Edit2->setText(text("LXRXM"));
    Edit4->setText(text("address"));
    selectCode(ComboBox1, text("LXDHLBDM"));
    selectCode(ComboBox2, text("HYZK"));
    Edit19->setText(text("dwname"));
    MemberNo = text("Members");
    MemberId = qTemp->field(s("id")).asInteger();
    ComboBox6->setCurrentText(sexText(text("sex")));
    MemberAge = text("sr");
    // These loaded values are what SaveBingLi compares with to send only changed member fields.
    Edit1->setProperty(LoadedValue, text("uname"));
    Edit3->setProperty(LoadedValue, text("mobile"));
    Edit4->setProperty(LoadedValue, text("address"));
    ComboBox1->setProperty(LoadedValue, text("LXDHLBDM"));
    ComboBox2->setProperty(LoadedValue, text("HYZK"));
    qTemp->close();
}

void TFrmBingLi::clearPatient()
{
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit19})
        e->clear();
    selectCode(ComboBox1, s("1"));
    selectCode(ComboBox2, s("9"));
    for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Edit3, Edit4, ComboBox1, ComboBox2})
        w->setProperty(LoadedValue, QString());
    // Without a patient, first or return visit cannot be chosen.
    RadioGroup7->setItemIndex(-1);
    RadioGroup7->setEnabled(false);
    MemberNo.clear();
    MemberAge.clear();
    MemberId = 0;
}

void TFrmBingLi::loadHealth()
{
    db::OutpatientRecordStore store(*qTemp);
    // A health record counts only when the card number is not blank, the query succeeds and it
    // returns a row.
    const bool found = !PatientId.trimmed().isEmpty() && store.openHealth(PatientId.trimmed()) == 0
                       && !qTemp->isEmpty();
    if (!found) {
        for (QPlainTextEdit *m : {Memo2, Memo3, Memo4, Memo6, Memo7})
            m->clear();
        selectCode(ComboBox3, s("5"));
        selectCode(ComboBox4, s("3"));
    } else {
        selectCode(ComboBox3, qTemp->field(s("ABO")).asString());
        selectCode(ComboBox4, qTemp->field(s("RH")).asString());
        Memo2->setPlainText(qTemp->field(s("XBS")).asString());
        Memo3->setPlainText(qTemp->field(s("GMS")).asString());
        Memo4->setPlainText(qTemp->field(s("JWS")).asString());
        Memo6->setPlainText(qTemp->field(s("HYS")).asString());
        Memo7->setPlainText(qTemp->field(s("YJS")).asString());
    }
    qTemp->close();
}

void TFrmBingLi::LoadPatient()
{
    if (!PatientId.trimmed().isEmpty()) {
        RadioGroup7->setEnabled(true);
        loadPatient();
    } else {
        clearPatient();
    }
    loadHealth();
    // Any of the four lists left with no current item falls back to its first item.
    for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4})
        if (c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
}

int TFrmBingLi::LoadBingLi(const QString &visitId)
{
    // The result is 0 on every path.
    loadRecord(visitId);
    return 0;
}

void TFrmBingLi::loadWithoutHeader(const QString &visitId)
{
    // Without a stored record the record texts, vitals, diagnoses and department start empty, and
    // the visit is marked a first visit.
    for (QPlainTextEdit *m : {Memo1, Memo2, Memo5, Edit13, Memo8})
        m->clear();
    for (QLineEdit *e : {Edit8, Edit9, Edit10, Edit11, Edit12})
        e->clear();
    ListBox1->clear();
    DepartmentName.clear();
    RadioGroup7->setItemIndex(0);
    // The complaint of each prescription, in order.
    QString complaint;
    db::OutpatientRecordStore store(*qTemp);
    if (!visitId.trimmed().isEmpty() && store.openPrescriptions(visitId) == 0) {
        for (qTemp->first(); !qTemp->eof(); qTemp->next())
            complaint += qTemp->field(s("JBMS")).asString() + QLatin1Char(';');
        qTemp->close();
    }
    Memo1->setPlainText(complaint);
    // The operator is chosen by display name; a name that is not in the list leaves no doctor
    // selected.
    ComboBox5->setCurrentIndex(ComboBox5->findText(ctx().UserInfo.user_name));
    // A licensed operator is the doctor of a visit not yet begun.
    ComboBox5->setEnabled(!IsLicensed);
}

void TFrmBingLi::loadRecord(const QString &visitId)
{
    db::OutpatientRecordStore store(*qTemp);
    // A stored record needs a non-blank visit id, a successful query and a row.
    const bool header
        = !visitId.trimmed().isEmpty() && store.openVisit(visitId) == 0 && !qTemp->isEmpty();
    if (!header) {
        qTemp->close();
        loadWithoutHeader(visitId);
    } else {
        const auto text = [this](const char *field) {
            return qTemp->field(s(field)).asString();
        };
        Memo1->setPlainText(text("JBMS"));
        Memo2->setPlainText(text("XBS"));
        Edit8->setText(text("TW"));
        Edit9->setText(text("MB"));
        Edit10->setText(text("HX"));
        Edit11->setText(text("SSY"));
        Edit12->setText(text("SZY"));
        Memo5->setPlainText(text("TGJC"));
        Edit13->setPlainText(text("YZ"));
        Memo8->setPlainText(text("CZ"));
        // Memo9 is filled only when the row has an MA column; otherwise it keeps its text.
        if (qTemp->hasField(s("MA")))
            Memo9->setPlainText(text("MA"));
        DepartmentName = text("JZKS");
        RadioGroup7->setItemIndex(qTemp->field(s("fz")).asInteger());
        QString diagnosisText = text("JBBM");
        const QString recordDoctor = text("YSXM");
        const QString visitDoctor = text("YiShengBM");
        // The doctor and diagnosis values are read before close, because qTemp is reused by the
        // queries that follow.
        qTemp->close();
        // With no stored diagnoses, the first prescription's Note stands in for them.
        if (diagnosisText.isEmpty() && store.openPrescriptions(visitId) == 0) {
            if (!qTemp->isEmpty()) {
                qTemp->first();
                diagnosisText = qTemp->field(s("Note")).asString();
            }
            qTemp->close();
        }
        ListBox1->clear();
        // byName true shows only each diagnosis's name in the list.
        fillDiagnosisList(records::readDiagnosisList(diagnosisText, true), true);
        // The record's doctor by name, else the visit's by code, else the operator.
        if (!recordDoctor.isEmpty()) {
            ComboBox5->setCurrentIndex(ComboBox5->findText(recordDoctor));
        } else {
            const int index = IndexOfComboCode(ComboBox5, visitDoctor);
            ComboBox5->setCurrentIndex(index >= 0 ? index
                                                  : ComboBox5->findText(ctx().UserInfo.user_name));
        }
        // Once a record exists, its doctor can no longer be changed here.
        ComboBox5->setEnabled(false);
        // The vital signs measured at another visit of the same day.
        if (Edit8->text().trimmed().isEmpty()
            && store.openVitalSignsOfDay(PatientId, QDate::currentDate()) == 0) {
            if (!qTemp->isEmpty()) {
                qTemp->first();
                Edit8->setText(text("TW"));
                Edit9->setText(text("MB"));
                Edit10->setText(text("HX"));
                Edit11->setText(text("SSY"));
                Edit12->setText(text("SZY"));
            }
            qTemp->close();
        }
    }
    // The default complaint is used only when loading left the complaint blank.
    if (Memo1->toPlainText().trimmed().isEmpty() && !DefaultComplaint.trimmed().isEmpty())
        Memo1->setPlainText(DefaultComplaint);
    // The settlement's diagnoses after the record's; one the list holds is not added again,
    // as each later save would store it once more.
    if (!visitId.trimmed().isEmpty() && store.openSettlementDiagnoses(visitId) == 0) {
        for (qTemp->first(); !qTemp->eof(); qTemp->next()) {
            const QString code = qTemp->field(s("diag_code")).asString();
            const QString name = qTemp->field(s("diag_name")).asString();
            // A settlement diagnosis is shown by its name, which also serves as its stored name.
            if (!hasDiagnosis(code))
                addDiagnosis(code, name, name);
        }
        qTemp->close();
    }
    // With no department from the record, the operator's department is used.
    if (DepartmentName.trimmed().isEmpty())
        DepartmentName = ctx().UserInfo.dept_name;
}

// ---- the diagnosis list ------------------------------------------------------------

QList<records::Diagnosis> TFrmBingLi::diagnoses() const
{
    QList<records::Diagnosis> list;
    for (int i = 0; i < ListBox1->count(); ++i) {
        // The code and name come from the item's data; the text shown in the list plays no part.
        const TXMBM item = ListBox1->item(i)->data(Qt::UserRole).value<TXMBM>();
        list.append({item.Code, item.Name});
    }
    return list;
}

void TFrmBingLi::addDiagnosis(const QString &code, const QString &name, const QString &text)
{
    auto *item = new QListWidgetItem(text, ListBox1);
    item->setData(Qt::UserRole, QVariant::fromValue(CreateCodeItem(code, name)));
}

bool TFrmBingLi::hasDiagnosis(const QString &code) const
{
    // The match is by code only, in list order.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->data(Qt::UserRole).value<TXMBM>().Code == code)
            return true;
    return false;
}

void TFrmBingLi::fillDiagnosisList(const QList<records::Diagnosis> &list, bool byName)
{
    // byName false shows the code directly followed by the name: "J00" and "感冒" show as "J00感冒".
    for (const records::Diagnosis &d : list)
        addDiagnosis(d.code, d.name, byName ? d.name : d.code + d.name);
}

// ---- saving ------------------------------------------------------------------------

bool TFrmBingLi::checkBeforeSave()
{
    // Every refusal shows the box, optionally focuses a field, and returns false so the save
    // stops.
    const auto refuse = [](const QString &text, QWidget *focus) {
        ShowMessageBox(text, s("提示"), s("wring"), 1);
        if (focus)
            focus->setFocus();
        return false;
    };
    // With no doctor chosen, an empty code goes to the rights check, which runs before the
    // missing-doctor refusal.
    const QString doctor = ComboBox5->currentIndex() < 0 ? QString() : ui::currentCode(ComboBox5);
    const QString refusal
        = records::rightsRefusal(RightsMode, IsLicensed, doctor, ctx().UserInfo.pid);
    if (!refusal.isEmpty())
        return refuse(refusal, nullptr);
    const std::pair<QPlainTextEdit *, const char *> limited[] = {
        {Memo4, "既往史不能超过250个汉字"},
        {Memo1, "患者主诉不能超过250个汉字"},
        {Memo2, "现病史不能超过250个汉字"},
        {Memo8, "处置治疗内容不能超过250个汉字"},
    };
    // Lengths are counted in GBK bytes, so a Chinese character counts more than an ASCII one; the
    // first field over the limit, in the order listed, refuses the save and takes focus.
    for (const auto &[memo, message] : limited)
        if (records::gbkByteLength(memo->toPlainText()) > records::RecordTextByteLimit)
            return refuse(s(message), memo);
    // The warnings are computed here but shown only after a doctor is known to be chosen; any
    // answer other than 1 cancels the save.
    const QString warnings = records::vitalSignWarnings(
        {Edit8->text(), Edit9->text(), Edit10->text(), Edit11->text(), Edit12->text()});
    if (ComboBox5->currentIndex() < 0)
        return refuse(s("请选择诊治医生！"), ComboBox5);
    if (!warnings.isEmpty()
        && ShowMessageBox(warnings + s("\r\n 确定继续保存？"), s("提示"), s("question"), 2) != 1)
        return false;
    return true;
}

void TFrmBingLi::BitBtn2Click()
{
    if (!checkBeforeSave())
        return;
    // The editor closes with 1 only after a successful save; on failure it stays open with its
    // edits.
    if (SaveBingLi(VisitId, PatientId) == 0)
        closeWith(1);
}

int TFrmBingLi::SaveBingLi(const QString &visitId, const QString &patientId)
{
    db::OutpatientRecordSave save;
    // A blank visit id is sent as a null string.
    save.visitId = visitId.trimmed().isEmpty() ? QString() : visitId;
    save.cardNo = patientId.trimmed();
    save.visitKind = RadioGroup7->itemIndex();

    db::MemberChanges &m = save.member;
    m.contactName = Edit2->text();
    const QString phoneKind = ui::currentCode(ComboBox1);
    // Member fields go into the save only when they differ from the loaded values; the contact
    // name is sent every time. The current phone kind is not trimmed before it is compared.
    if (phoneKind != loaded(ComboBox1))
        m.phoneKind = phoneKind;
    // The marital status is compared only when one is selected.
    if (ComboBox2->currentIndex() >= 0 && ui::currentCode(ComboBox2) != loaded(ComboBox2))
        m.maritalStatus = ui::currentCode(ComboBox2);
    if (Edit3->text().trimmed() != loaded(Edit3))
        m.mobile = Edit3->text();
    if (Edit4->text().trimmed() != loaded(Edit4))
        m.address = Edit4->text();

    db::OutpatientRecord &r = save.record;
    r.complaint = Memo1->toPlainText();
    r.presentIllness = Memo2->toPlainText();
    r.examination = Memo5->toPlainText();
    r.advice = Edit13->toPlainText();
    r.treatment = Memo8->toPlainText();
    r.pulseNotes = Memo9->toPlainText();
    r.temperature = Edit8->text();
    r.heartRate = Edit9->text();
    r.respiration = Edit10->text();
    r.systolic = Edit11->text();
    r.diastolic = Edit12->text();
    // Allergies and past history are stored both with the record and in the health record.
    r.allergies = Memo3->toPlainText();
    r.pastHistory = Memo4->toPlainText();
    r.doctorName = ComboBox5->currentText();
    r.diagnoses = records::diagnosisListText(diagnoses());
    r.visitDay = DateTimePicker1->date();
    r.recordUid = RecordUid;
    r.orgid = ctx().UserInfo.orgid;

    db::HealthRecord &h = save.health;
    h.abo = ui::currentCode(ComboBox3);
    h.rh = ui::currentCode(ComboBox4);
    h.allergies = Memo3->toPlainText();
    h.pastHistory = Memo4->toPlainText();
    h.marriageHistory = Memo6->toPlainText();
    h.menstrualHistory = Memo7->toPlainText();
    h.orgid = ctx().UserInfo.orgid;

    db::OutpatientRecordStore store(*qTemp);
    // Whether out_patientinfo has an "ma" column is passed on, so the store knows whether the
    // pulse notes can be written.
    if (store.save(save, ColumnExists(s("out_patientinfo"), s("ma"))) != 0)
        return -1;
    // What is stored now is what the next change test compares with.
    ComboBox1->setProperty(LoadedValue, phoneKind);
    ComboBox2->setProperty(LoadedValue, ui::currentCode(ComboBox2));
    // The texts are kept untrimmed; loaded() trims them when it reads them back.
    Edit3->setProperty(LoadedValue, Edit3->text());
    Edit4->setProperty(LoadedValue, Edit4->text());
    return 0;
}

void TFrmBingLi::BitBtn3Click()
{
    close();
}

// ---- keys, fields entered, clicks --------------------------------------------------

bool TFrmBingLi::recordKey(QObject *watched, QKeyEvent *key)
{
    // Only Return and Enter move along the record; other keys pass through.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Enter moves along the record; in these texts it makes no line break.
    const struct
    {
        QWidget *field;
        QWidget *next;
        bool swallowed;
    } moves[] = {
        {Memo3, Memo4, true},    {Memo4, Memo1, true},    {Memo1, Memo2, true},
        {Memo2, Edit8, true},    {Edit8, Edit9, false},   {Edit9, Edit10, false},
        {Edit10, Edit11, false}, {Edit11, Edit12, false}, {Edit12, Memo5, false},
        {Memo5, Edit6, true},    {Edit13, BitBtn2, true},
    };
    for (const auto &m : moves) {
        if (m.field != watched)
            continue;
        // Moving to the save button happens only while it is visible and enabled, but the key is
        // still swallowed.
        if (m.next != BitBtn2 || (BitBtn2->isVisible() && BitBtn2->isEnabled()))
            m.next->setFocus();
        // Texts swallow the key so no line break is typed; the vital boxes let it through after
        // moving focus, for example from Edit8 to Edit9.
        return m.swallowed;
    }
    return false;
}

bool TFrmBingLi::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // The diagnosis search box handles its own keys first.
        if (watched == Edit6 && Edit6KeyDown(key))
            return true;
        if (watched == DBGridEh2 && DBGridEh2KeyDown(key))
            return true;
        if (watched == Edit7 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            filterTemplates();
            return true;
        }
        // F2 on the sick-leave button prints with mode 1; a click prints with mode 0.
        if (watched == BitBtn35 && key->key() == Qt::Key_F2) {
            printSickLeaveNote(1);
            return true;
        }
        // recordKey's answer is returned directly, so a key press that reaches it never goes on to
        // Tf_base::eventFilter.
        return recordKey(watched, key);
    }
    case QEvent::FocusIn:
        // Only a real entry: focus that comes back with the window (a failure's box closed
        // over the editor) runs nothing again.
        if (fieldEntries.follow(watched, event) == ui::FieldEntries::Move::Entered)
            recordFieldEntered(watched);
        break;
    case QEvent::FocusOut:
        // Only a real departure, as fieldEntries reports it, restores the search placeholder.
        if (fieldEntries.follow(watched, event) != ui::FieldEntries::Move::Left)
            break;
        if (watched == Edit7 && Edit7->text().isEmpty()) {
            Edit7->setText(s("搜索病历模板"));
            // The placeholder is drawn in the button colour, and recordFieldEntered clears it when
            // the box is entered again.
            Edit7->setStyleSheet(s("color: palette(button);"));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (vitalBoxes.contains(watched)) {
            auto *box = static_cast<QLineEdit *>(watched);
            // Temperature always offers its element; the pressures theirs while empty.
            if (box == Edit8)
                OpenVitalPicker(box, s("{体温}"), Label8->text());
            else if (box == Edit9)
                OpenVitalPicker(box, box->text(), Label9->text());
            else if (box == Edit10)
                OpenVitalPicker(box, box->text(), Label10->text());
            else
                OpenVitalPicker(box,
                                box->text().isEmpty()
                                    ? (box == Edit11 ? s("{收缩压}") : s("{舒张压}"))
                                    : box->text(),
                                s("mmHg"));
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(watched->parent())) {
            // Only the menstrual history and the advice pass true to clickRecordText.
            records::clickRecordText(this, memo, memo == Memo7 || memo == Edit13);
        }
        break;
    case QEvent::MouseButtonDblClick:
        // A double click on a text's viewport opens it enlarged and is consumed.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(watched->parent())) {
            enlarge(memo);
            return true;
        }
        break;
    default:
        break;
    }
    return Tf_base::eventFilter(watched, event);
}

void TFrmBingLi::recordFieldEntered(QObject *watched)
{
    if (watched == Edit6) {
        Edit6Enter();
        return;
    }
    if (watched == Edit7) {
        if (Edit7->text() == s("搜索病历模板")) {
            Edit7->clear();
            Edit7->setStyleSheet(QString());
        }
        return;
    }
    // Entering either of these two histories shows no phrase page.
    if (watched == Memo6 || watched == Memo7) {
        ShowPage(-1);
        return;
    }
    // Any other field opens the phrase page whose target it is; a field with no page does nothing.
    for (PhrasePage &page : phrasePages)
        if (page.target && page.target == watched) {
            enterPhraseField(page);
            return;
        }
}

// ---- aids --------------------------------------------------------------------------

void TFrmBingLi::OpenVitalPicker(QLineEdit *box, const QString &placeholder, const QString &unit)
{
    // The picker is shared. Its kind, units, position and placeholder are set before
    // FillElementValue is invoked by name, and only then is it shown.
    QWidget *picker = records::elementPicker(this);
    if (!picker)
        return;
    picker->setProperty("ElementKind", s("N"));
    picker->setProperty("UnitList", unit);
    records::placeElementPicker(picker, this, box);
    picker->setProperty("Placeholder", placeholder);
    QMetaObject::invokeMethod(picker, "FillElementValue");
    picker->show();
}

void TFrmBingLi::enlarge(QPlainTextEdit *memo)
{
    const QString className = s("TfrmBig");
    QWidget *big = records::createAid(className, this);
    if (!big)
        return;
    records::setAidText(big, s("Memo1"), memo->toPlainText());
    // The text comes back only on result 1; any other result leaves the field unchanged.
    if (records::runAidModal(big, className) == 1)
        memo->setPlainText(records::aidText(big, s("Memo1")));
    delete big;
}

void TFrmBingLi::BitBtn34Click()
{
    // Only a patient with a member number can be looked up.
    if (MemberNo.isEmpty()) {
        ShowMessageBox(s("非医保人员不能查询"), s("提示"), s("wring"), 1);
        return;
    }
    const QString className = s("TfrmBingLiCX");
    QWidget *cases = records::createAid(className, this);
    if (!cases)
        return;
    cases->setProperty("PsnNo", MemberNo);
    if (records::runAidModal(cases, className) == 1) {
        Memo1->setPlainText(records::aidText(cases, s("Memo1")));
        Memo2->setPlainText(records::aidText(cases, s("Memo2")));
    }
    delete cases;
}

void TFrmBingLi::BitBtn36Click()
{
    const QString className = s("TFrmHistoryBingLi");
    QWidget *history = records::createAid(className, this);
    if (!history)
        return;
    records::setAidText(history, s("Edit1"), Edit1->text());
    // The history search runs before the dialog is shown, with the patient's name in its Edit1.
    QMetaObject::invokeMethod(history, "BitBtn1Click");
    if (records::runAidModal(history, className) == 1) {
        const std::pair<QPlainTextEdit *, const char *> copies[]
            = {{Memo1, "Memo1"}, {Memo2, "Memo2"},   {Memo5, "Memo5"},
               {Memo8, "Memo8"}, {Edit13, "Edit13"}, {Memo9, "Memo3"}};
        for (const auto &[field, child] : copies)
            field->setPlainText(records::aidText(history, s(child)));
        // Past diagnoses are copied only into an empty list.
        if (ListBox1->count() == 0)
            for (const records::Diagnosis &d :
                 records::readDiagnosisList(records::aidText(history, s("Edit2")), false))
                addDiagnosis(d.code, d.name, d.name);
    }
    delete history;
}

void TFrmBingLi::BitBtn40Click()
{
    const QString className = s("Tfrm_Member_Edit_zs");
    QWidget *file = records::createAid(className, this);
    if (!file)
        return;
    if (auto *save = file->findChild<QWidget *>(s("BitBtn1")))
        save->setVisible(true);
    if (auto *second = file->findChild<QWidget *>(s("BitBtn4")))
        second->setVisible(false);
    // The patient file is opened by the member's id, known once the patient was found.
    QMetaObject::invokeMethod(file, "LoadMemberById", Q_ARG(int, MemberId));
    // The result is not used, and nothing is reloaded after the patient file closes.
    records::runAidModal(file, className);
    delete file;
}

// ---- the sick-leave note -----------------------------------------------------------

void TFrmBingLi::printSickLeaveNote(int mode)
{
    // The fields are defined on the first print only; later prints reuse them.
    if (MemTableEh1->fieldCount() == 0) {
        using ui::FieldType;
        MemTableEh1->setFields({{s("BingLiHao"), FieldType::String, 20},
                                {s("XingMing"), FieldType::String, 30},
                                {s("Tel"), FieldType::String, 20},
                                {s("Sex"), FieldType::String, 10},
                                {s("ZhengDuan"), FieldType::String, 300},
                                {s("JianYi"), FieldType::String, 500},
                                {s("YiSheng"), FieldType::String, 30},
                                {s("MZH"), FieldType::String, 30},
                                {s("rq"), FieldType::DateTime, 0},
                                {s("age"), FieldType::String, 30},
                                {s("JZKS"), FieldType::String, 30}});
    }
    // createTable runs on every print, before this note's single row is appended.
    MemTableEh1->createTable();
    QString diagnosisLines;
    for (int i = 0; i < ListBox1->count(); ++i)
        diagnosisLines += ListBox1->item(i)->text() + QLatin1Char('\n');
    MemTableEh1->appendRow({{s("BingLiHao"), PatientId},
                            {s("XingMing"), PatientName},
                            {s("Tel"), Edit3->text()},
                            {s("Sex"), ComboBox6->currentText()},
                            {s("ZhengDuan"), diagnosisLines},
                            {s("JianYi"), Edit13->toPlainText()},
                            {s("YiSheng"), ComboBox5->currentText()},
                            {s("MZH"), VisitId},
                            {s("rq"), DateTimePicker1->date().startOfDay()},
                            {s("age"), MemberAge},
                            {s("JZKS"), DepartmentName}});
    // The mode passed in is handed on unchanged: 0 from the button, 1 from F2.
    PrintFormReport(this, mode, 1, s("病假单"), QString(), s("1"));
}

void TFrmBingLi::BitBtn35Click()
{
    printSickLeaveNote(0);
}

} // namespace htsys
