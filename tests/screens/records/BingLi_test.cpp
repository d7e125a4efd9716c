// The outpatient record editor driven as a doctor does: a visit opened as its two callers open
// it, the record written with phrases, diagnoses and templates, checked and saved; the aids of
// the later clinical screens as far as they are provided.
#include "records/BingLi.h"

#include "DbSession.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "Options.h"
#include "SqliteStore.h"
#include "records/RecordAids.h"
#include "support/ModuleFixture.h"
#include "support/RecordingReport.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

using namespace htsys;

namespace {

// The name dialog, the template name dialog and the look-ups as the later clinical screens
// will give them: a dialog with the children the editor reads.
class FakeAid : public QDialog
{
    Q_OBJECT
public:
    // Builds a dialog whose children carry the given object names: one QPlainTextEdit per memo
    // name and one QLineEdit per edit name. The editor can then find and fill them by name; the
    // layout only stacks them.
    FakeAid(QWidget *parent, const QStringList &memos, const QStringList &edits = {})
        : QDialog(parent)
    {
        auto *layout = new QVBoxLayout(this);
        for (const QString &name : memos) {
            auto *memo = new QPlainTextEdit(this);
            memo->setObjectName(name);
            layout->addWidget(memo);
        }
        for (const QString &name : edits) {
            auto *edit = new QLineEdit(this);
            edit->setObjectName(name);
            layout->addWidget(edit);
        }
    }
    // Shared by every FakeAid. Each BitBtn1Click appends the text of "Edit1", so tests clear the
    // list before a run.
    static inline QStringList searches;

public slots:
    // Only aids built with an "Edit1" edit can take this call. The earlier-records test expects
    // the patient's name here.
    void BitBtn1Click() { searches << findChild<QLineEdit *>("Edit1")->text(); }
};

// Gives the editor the labels, the name edit and the owner combo it reads. Owner index 0 carries
// code "0" and index 1 code "7", the operator's id; the chosen code becomes the template's pid.
class FakeTemplateSetup : public QDialog
{
    Q_OBJECT
public:
    explicit FakeTemplateSetup(QWidget *parent)
        : QDialog(parent)
    {
        for (const char *name : {"Label2", "Label3"})
            (new QLabel(this))->setObjectName(name);
        (new QLineEdit(this))->setObjectName("Edit2");
        auto *owner = new QComboBox(this);
        owner->setObjectName("ComboBox1");
        addComboCodeItem(owner, "公共", CreateCodeItem("0", "公共"));
        addComboCodeItem(owner, "本人", CreateCodeItem("7", "张医生"));
    }
};

// The shared picker: records what its openers hand it.
class FakePicker : public QWidget
{
    Q_OBJECT
public:
    explicit FakePicker(QWidget *parent)
        : QWidget(parent)
    {
        // Qt::Tool makes the picker a window of its own rather than a widget drawn inside the
        // editor, while the editor stays its parent.
        setWindowFlag(Qt::Tool, true);
    }
    static inline QStringList calls;

public slots:
    // Records the three dynamic properties the caller sets before this call. An unset property
    // turns into an empty string, which is how an entry such as "fill N  次/分   " comes to have an
    // empty placeholder.
    void FillElementValue()
    {
        calls << "fill " + property("ElementKind").toString() + " "
                     + property("Placeholder").toString() + " " + property("UnitList").toString();
    }
    // Records the control's object name and the placeholder text found at its caret.
    void OpenElementPicker(QWidget *, QWidget *control, const QString &placeholder)
    {
        calls << "open " + control->objectName() + " " + placeholder;
    }
};

template<typename T>
T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromUtf8(name));
}

// sendEvent delivers the press to the widget synchronously; no key release follows.
void typeKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
}

// The widget's focus-in handling runs even though it does not really get focus and its window need
// not be shown or active.
void focusIn(QWidget *w)
{
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(w, &in);
}

// Each test gets the clinical_records.sql fixture and an operator with pid 7, 张医生 of 全科 at 康宁诊所.
// No aid form is available unless the test provides it. open() replaces the editor with a fresh
// one for the given visit.
class RecordEditorTest : public test::ModuleTest
{
protected:
    // SetUp and TearDown register each of these classes with an empty factory. A missing aid then
    // makes the editor answer "<class>：该界面尚未提供".
    static constexpr const char *Aids[] = {"TFrmAddLB",    "TFrmTCSetup",       "TfrmBig",
                                           "TfrmBingLiCX", "TFrmHistoryBingLi", "TfrmHealthSelect"};
    void SetUp() override
    {
        // Appended before the base SetUp, which is where the fixture files are loaded.
        fixtures << QStringLiteral("clinical_records.sql");
        ModuleTest::SetUp();
        // Each test provides the aids it needs as fakes that record what passes.
        for (const char *aid : Aids)
            registerFormClass(aid, FormFactory());
        connectModule(QStringLiteral("007"), 1, 1);
        ModuleContext &c = ctx();
        // pid and PersonId are both 7. This is the doctor id the rights check compares against and
        // the owner code "7" that FakeTemplateSetup offers.
        c.UserInfo.pid = c.PersonId = 7;
        c.UserInfo.user_name = QStringLiteral("张医生");
        c.UserInfo.dept_name = QStringLiteral("全科");
        c.UserInfo.unit_name = QStringLiteral("康宁诊所");
    }
    void TearDown() override
    {
        // The editor is deleted before the registrations are emptied and the base tears down;
        // deleting a null pointer does nothing.
        delete editor;
        for (const char *aid : Aids)
            registerFormClass(aid, FormFactory());
        ModuleTest::TearDown();
    }
    // Opens a visit as the record upload screen does (the patient's card number).
    TFrmBingLi *open(const QString &visit, const QString &patient = "C001",
                     const QString &complaint = QString())
    {
        // Any earlier editor is deleted first. WA_DeleteOnClose is turned off so that closing the
        // window cannot delete the object the fixture still points to.
        delete editor;
        editor = new TFrmBingLi;
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        // SetBingLiVisit works on the global FrmBingLi, so the global must point to this editor
        // before the call. With it null the call does nothing, as the report-screen test shows.
        FrmBingLi = editor;
        SetBingLiVisit(1, visit, patient, "刘医生", QString(), "王小明", 0, QString(), complaint);
        // A disabled QPushButton ignores click(), so the save button is enabled for tests that
        // save by clicking it.
        editor->BitBtn2->setEnabled(true);
        return editor;
    }
    QStringList diagnosisCodes() const
    {
        QStringList codes;
        for (const records::Diagnosis &d : editor->diagnoses())
            codes << d.code;
        return codes;
    }
    // Returns the visible texts, which can differ from the diagnosis names; after a template, for
    // example, they are code and name joined.
    QStringList listTexts() const
    {
        QStringList texts;
        for (int i = 0; i < editor->ListBox1->count(); ++i)
            texts << editor->ListBox1->item(i)->text();
        return texts;
    }
    // The SQL is built with arg, so columns may be any expression. concat_ws leaves out null
    // values, which is why callers wrap a nullable column in coalesce to make its null visible.
    QString record(const char *columns, const char *visit) const
    {
        return database->scalar(QStringLiteral("select concat_ws('|',%1) from out_patientinfo "
                                               "where jiuzhenid='%2'")
                                    .arg(columns, visit));
    }
    // Inserts the option for organisation 1 and clears the cached options, without which the next
    // read could still see the old value.
    void setOption(int number, int value)
    {
        ASSERT_TRUE(database->run(QStringLiteral("insert into tp_flowpara(id,value,orgid,"
                                                 "isdisplay) values(%1,%2,1,1)")
                                      .arg(number)
                                      .arg(value)));
        clearOptionCaches();
    }
    // Registers an aid of the later clinical screens.
    template<typename Make>
    void provide(const char *className, Make make)
    {
        // Wraps the maker as the form factory for className, so the editor's next request for that
        // class builds the maker's widget.
        registerFormClass(className, [make](QWidget *parent) -> QWidget * { return make(parent); });
    }
    // The name dialog starts with an empty Subject property. The editor sets it, and answerName
    // reads it back.
    void provideNameDialog()
    {
        provide("TFrmAddLB", [](QWidget *p) {
            auto *d = new FakeAid(p, {"Memo1"});
            d->setProperty("Subject", QString());
            return d;
        });
    }
    // Answers the next name dialog with a text (after checking what it was handed).
    void answerName(const QString &text, QString *subject = nullptr, QString *given = nullptr)
    {
        // Captures by value, including the out-pointers, so subject and given must outlive the
        // dialog. The callback records Subject and Memo1's text as the editor handed them over,
        // then writes the answer and returns 1 to accept.
        dialogs->answerDialog([=](QObject *d) {
            auto *memo = static_cast<QWidget *>(d)->findChild<QPlainTextEdit *>("Memo1");
            if (subject)
                *subject = d->property("Subject").toString();
            if (given)
                *given = memo->toPlainText();
            memo->setPlainText(text);
            return 1;
        });
    }

    TFrmBingLi *editor = nullptr;
};

} // namespace

// ---- opening a visit ------------------------------------------------------------------

TEST_F(RecordEditorTest, AVisitOpensWithItsPatientRecordAndDiagnoses)
{
    open("V001");
    // The lists of the form: contact kinds, marital states, the unit's licensed active doctors.
    EXPECT_EQ(editor->ComboBox1->count(), 7);
    EXPECT_EQ(editor->ComboBox2->count(), 3);
    QStringList doctors;
    for (int i = 0; i < editor->ComboBox5->count(); ++i)
        doctors << editor->ComboBox5->itemText(i);
    EXPECT_EQ(doctors, QStringList({"张医生", "刘医生"}));
    EXPECT_TRUE(editor->IsLicensed);

    EXPECT_EQ(editor->windowTitle(), "病历维护〖病历号：V001 就诊卡号：C001〗");
    EXPECT_EQ(editor->Edit1->text(), "王小明");
    EXPECT_EQ(editor->Edit2->text(), "王大明");
    EXPECT_EQ(editor->Edit3->text(), "13800000001");
    EXPECT_EQ(editor->Edit4->text(), "文三路1号");
    EXPECT_EQ(editor->Edit19->text(), "康宁公司");
    // Combo entries carry codes, so these checks compare the chosen code rather than the visible
    // text.
    EXPECT_EQ(ui::currentCode(editor->ComboBox1), "02");
    EXPECT_EQ(ui::currentCode(editor->ComboBox2), "20");
    EXPECT_EQ(editor->ComboBox6->currentText(), "男");
    EXPECT_EQ(editor->MemberNo, "P0001");
    EXPECT_EQ(editor->MemberAge, "35");
    // The health file, the present illness replaced by the record's.
    EXPECT_EQ(ui::currentCode(editor->ComboBox3), "1");
    EXPECT_EQ(ui::currentCode(editor->ComboBox4), "2");
    EXPECT_EQ(editor->Memo3->toPlainText(), "青霉素");
    EXPECT_EQ(editor->Memo4->toPlainText(), "高血压");
    EXPECT_EQ(editor->Memo6->toPlainText(), "已婚已育");
    EXPECT_EQ(editor->Memo2->toPlainText(), "咳嗽三天");
    // The record.
    EXPECT_EQ(editor->Memo1->toPlainText(), "发热伴咳嗽");
    EXPECT_EQ(QStringList({editor->Edit8->text(), editor->Edit9->text(), editor->Edit10->text(),
                           editor->Edit11->text(), editor->Edit12->text()}),
              QStringList({"37.8", "88", "18", "120", "80"}));
    EXPECT_EQ(editor->Memo5->toPlainText(), "咽部充血");
    EXPECT_EQ(editor->Edit13->toPlainText(), "多饮水");
    EXPECT_EQ(editor->Memo8->toPlainText(), "口服药物");
    EXPECT_EQ(editor->RadioGroup7->itemIndex(), 1);
    EXPECT_EQ(editor->DepartmentName, "内科");
    // The record's diagnoses, then the settlement's that are not listed yet.
    EXPECT_EQ(diagnosisCodes(), QStringList({"J06.900", "R50.900", "K59.000"}));
    EXPECT_EQ(listTexts(), QStringList({"急性上呼吸道感染", "发热", "便秘"}));
    // The record's doctor, fixed.
    EXPECT_EQ(editor->ComboBox5->currentText(), "刘医生");
    EXPECT_FALSE(editor->ComboBox5->isEnabled());
    // Every page starts hidden.
    for (int i = 0; i < editor->PageControl2->count(); ++i)
        EXPECT_FALSE(editor->PageControl2->isTabVisible(i)) << i;

    // The same visit again changes nothing.
    editor->Memo1->setPlainText("改过的主诉");
    SetBingLiVisit(1, "V001", "C001", "刘医生", QString(), "王小明", 0, QString(), QString());
    EXPECT_EQ(editor->Memo1->toPlainText(), "改过的主诉");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordEditorTest, WhatAVisitLacksIsTakenFromItsPrescriptionsTheDayOrTheCaller)
{
    // Each case opens a visit that lacks part of its data, and names where the editor finds that
    // data instead. doctorFixed is compared with the doctor combo's enabled state negated.
    const struct
    {
        const char *visit;
        const char *complaint; // the caller's default complaint
        const char *memo1;
        QStringList diagnoses;
        const char *temperature;
        const char *doctor;
        bool doctorFixed;
        int visitKind;
    } cases[] = {
        // A record without diagnoses: the first prescription's note; the day's vital signs.
        {"V002", "", "胃痛", {"K29.700"}, "37.8", "刘医生", true, 0},
        // A header without a record: the caller's complaint, the visit's doctor by code.
        {"V003", "默认主诉", "默认主诉", {}, "37.8", "刘医生", true, 0},
        // No header: the prescriptions' complaints; the licensed operator is the doctor.
        {"V004", "", "头痛;发热;", {}, "", "张医生", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visit);
        open(c.visit, "C001", c.complaint);
        EXPECT_EQ(editor->Memo1->toPlainText(), c.memo1);
        EXPECT_EQ(diagnosisCodes(), c.diagnoses);
        EXPECT_EQ(editor->Edit8->text(), c.temperature);
        EXPECT_EQ(editor->ComboBox5->currentText(), c.doctor);
        EXPECT_EQ(!editor->ComboBox5->isEnabled(), c.doctorFixed);
        EXPECT_EQ(editor->RadioGroup7->itemIndex(), c.visitKind);
    }
    // After the loop the editor holds V004, the last case.
    EXPECT_EQ(editor->DepartmentName, "全科"); // the operator's, for a visit without header

    // No visit: nothing is taken from the call, nothing loaded into the record.
    open(QString(), "C002");
    EXPECT_EQ(editor->windowTitle(), "只能进行病历基础信息维护,不能保存病历");
    EXPECT_TRUE(editor->Edit1->text().isEmpty());
    EXPECT_TRUE(editor->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(editor->diagnoses().isEmpty());
    // No health file: unknown blood groups.
    open("V005", "C002");
    EXPECT_EQ(ui::currentCode(editor->ComboBox3), "5");
    EXPECT_EQ(ui::currentCode(editor->ComboBox4), "3");
    // No patient: nothing to choose from the first visit.
    open("V004", QString());
    EXPECT_FALSE(editor->RadioGroup7->isEnabled());
    EXPECT_EQ(editor->ComboBox1->currentIndex(), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordEditorTest, TheReportScreensCallFindsThePatientByInsuredNumber)
{
    // The report screen knows the insured person's number; it passes the member's card number.
    const QString cardNo = database->scalar("select cardno from tr_member where members='P0001'");
    ASSERT_EQ(cardNo, "C001");
    editor = new TFrmBingLi;
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    FrmBingLi = editor;
    // Returns 0 and fills the same patient data as the upload screen's call does.
    EXPECT_EQ(
        SetBingLiVisit(1, "V001", cardNo, "刘医生", QString(), "王小明", 0, QString(), QString()),
        0);
    EXPECT_EQ(editor->PatientId, "C001");
    EXPECT_EQ(editor->Edit2->text(), "王大明");
    EXPECT_EQ(editor->Memo3->toPlainText(), "青霉素");
    EXPECT_EQ(editor->RadioGroup7->itemIndex(), 1);

    // Without an editor the entry does nothing.
    FrmBingLi = nullptr;
    EXPECT_EQ(SetBingLiVisit(1, "V002", cardNo, "", "", "", 0, "", ""), 0);
    EXPECT_EQ(editor->VisitId, "V001");
}

// ---- saving --------------------------------------------------------------------------------

TEST_F(RecordEditorTest, ASaveInsertsOrUpdatesTheRecordAndWritesOnlyChangedPatientFields)
{
    open("V003");
    // Changed behind the editor's back: a save writes back only what the doctor changed.
    ASSERT_TRUE(database->run("update tr_member set mobile='13999999999',HYZK='10',"
                              "LXDHLBDM='01' where cardno='C001'"));
    // mobile, HYZK and LXDHLBDM were changed in the database after the editor opened, and none of
    // them is changed in the editor, so the save keeps the database's values.
    editor->Edit3->setText(" 13800000001 "); // only blanks around: not a change
    editor->Edit4->setText("文二路2号");
    editor->Edit2->setText("王二明");
    // The quote and the backslash must be stored as typed. The check below turns the backslash
    // into '/' in SQL, because '\\\\' in this C++ literal reaches MySQL as one escaped backslash.
    editor->Memo1->setPlainText("O'Brien \\ 咳嗽");
    editor->Memo9->setPlainText("脉浮");
    editor->Memo3->setPlainText("头孢");
    editor->Edit8->setText("36.6");
    // An empty systolic field is saved as null and raises the missing-pressure warning that the
    // queued answer lets through.
    editor->Edit11->clear();
    editor->ListBox1->clear();
    editor->Edit6->setText("x");
    // A code item whose name holds a comma is saved as "A01,甲乙;", with the comma removed by the
    // diagnosis text.
    auto *item = new QListWidgetItem("甲乙", editor->ListBox1);
    item->setData(Qt::UserRole, QVariant::fromValue(CreateCodeItem("A01", "甲,乙")));
    // The blood group goes to tr_health; RadioGroup7's index 1 becomes FZ '1' in out_clinicinfo.
    ui::selectIndex(editor->ComboBox3, IndexOfComboCode(editor->ComboBox3, "4"));
    editor->RadioGroup7->setItemIndex(1);
    editor->ComboBox5->setCurrentIndex(editor->ComboBox5->findText("张医生"));
    dialogs->answer(1); // the missing pressures: saved all the same
    editor->BitBtn2->click();
    EXPECT_EQ(editor->ModalResult, 1);

    // Only the address and the contact name were changed in the editor, so the other columns keep
    // what the update above wrote.
    EXPECT_EQ(database->scalar("select concat_ws('|',mobile,address,LXRXM,HYZK,LXDHLBDM) "
                               "from tr_member where cardno='C001'"),
              "13999999999|文二路2号|王二明|10|01");
    // The last column checks that the visit date is today, shown as 1.
    EXPECT_EQ(record("binglihao,replace(jbms,'\\\\','/'),tw,coalesce(ssy,'null'),jbbm,ysxm,"
                     "uid,gms,date(jiuzhenrq)=curdate()",
                     "V003"),
              "C001|O'Brien / 咳嗽|36.6|null|A01,甲乙;|张医生|5|头孢|1");
    EXPECT_EQ(database->scalar("select FZ from out_clinicinfo where jiuzhenid='V003'"), "1");
    EXPECT_EQ(database->scalar("select concat_ws('|',ABO,GMS,JWS) from tr_health "
                               "where cardno='C001'"),
              "4|头孢|高血压");

    // Saved again: the one row is updated.
    open("V003");
    // Opening again reads the saved row back with quote and backslash intact, so the next save
    // updates that row rather than inserting another.
    EXPECT_EQ(editor->Memo1->toPlainText(), "O'Brien \\ 咳嗽");
    editor->Memo1->setPlainText("复诊");
    dialogs->answer(1);
    editor->BitBtn2->click();
    EXPECT_EQ(database->scalar("select count(*) from out_patientinfo where jiuzhenid='V003'"), "1");
    EXPECT_EQ(record("jbms", "V003"), "复诊");

    // A patient without a health file gets one, known by the member id too.
    open("V005", "C002");
    editor->Memo7->setPlainText("规律");
    editor->ComboBox5->setCurrentIndex(editor->ComboBox5->findText("张医生"));
    dialogs->answer(1);
    editor->BitBtn2->click();
    // Comparing binglihao with the member's id gives 1; YJS holds the text typed into Memo7.
    EXPECT_EQ(database->scalar("select concat_ws('|',binglihao=(select id from tr_member where "
                               "cardno='C002'),YJS,orgid) from tr_health where cardno='C002'"),
              "1|规律|1");
}

TEST_F(RecordEditorTest, ASaveIsRefusedByRightsLengthsAndAMissingDoctor)
{
    // Queues answer 1 for the refusal box, clicks save and requires exactly that message, no close
    // and no record row for V003.
    const auto refused = [this](const QString &message) {
        dialogs->clear();
        dialogs->answer(1);
        editor->BitBtn2->click();
        EXPECT_EQ(dialogs->messages(), QStringList{message});
        EXPECT_EQ(editor->ModalResult, 0);
        EXPECT_EQ(database->scalar("select count(*) from out_patientinfo where jiuzhenid='V003'"),
                  "0");
    };
    // With option 268 set to 1 the save checks rights. V003's doctor is not the operator, so a
    // licensed operator is refused as another doctor's record, and an unlicensed one as not a
    // doctor.
    setOption(268, 1);
    open("V003"); // the visit's doctor is 刘医生, not the operator
    refused("医生只能修改自己的病历");
    ASSERT_TRUE(database->run("update tr_person set is_licensed=0 where pid=7"));
    open("V003");
    refused("非医生不能修改病历！");
    // Both changes are undone and the option cache cleared, so the later saves are not refused for
    // rights.
    ASSERT_TRUE(database->run("update tr_person set is_licensed=1 where pid=7;"
                              "delete from tp_flowpara"));
    clearOptionCaches();

    // Refused for its length, the text takes the focus from the save button.
    open("V003");
    // The editor is shown and made active, because hasFocus is only true inside the active window.
    editor->show();
    QApplication::setActiveWindow(editor);
    editor->BitBtn2->setFocus();
    // 251 characters of two GBK bytes each make 502 bytes, over the 500-byte limit. The refusal
    // moves the focus into the field.
    editor->Memo2->setPlainText(QString(251, QChar(0x54B3)));
    refused("现病史不能超过250个汉字");
    EXPECT_TRUE(editor->Memo2->hasFocus());
    editor->Memo2->setPlainText(QString(250, QChar(0x54B3)));
    // 501 single-byte letters exceed the same 500-byte limit.
    editor->Memo8->setPlainText(QString(501, QLatin1Char('a')));
    refused("处置治疗内容不能超过250个汉字");
    editor->Memo8->clear();
    // With no doctor chosen, the save stops with its own refusal.
    editor->ComboBox5->setCurrentIndex(-1);
    refused("请选择诊治医生！");

    // Vital signs out of range only warn: the doctor decides.
    editor->ComboBox5->setCurrentIndex(0);
    // 34 is below the minimum of 35. Answer 2 declines the warning and nothing is saved; record()
    // gives "" for the missing row. Answer 1 then saves.
    editor->Edit8->setText("34");
    dialogs->clear();
    dialogs->answer(2);
    editor->BitBtn2->click();
    EXPECT_EQ(dialogs->messages(),
              QStringList{"体温值不在规定的范围35-42℃之间\r\n\r\n 确定继续保存？"});
    EXPECT_EQ(record("jbms", "V003"), "");
    dialogs->answer(1);
    editor->BitBtn2->click();
    EXPECT_EQ(database->scalar("select count(*) from out_patientinfo where jiuzhenid='V003'"), "1");
}

// 脉案 is read and written where the record table has its column (MA); without it the record
// is saved all the same.
TEST_F(RecordEditorTest, PulseNotesAreKeptWhereTheRecordHasThem)
{
    // acceptMessages answers every box of the save, so warnings do not stop it.
    const auto save = [this](const QString &pulse) {
        editor->Memo9->setPlainText(pulse);
        dialogs->clear();
        dialogs->acceptMessages();
        editor->BitBtn2->click();
        EXPECT_EQ(editor->ModalResult, 1);
    };
    open("V003");
    // Without an MA column the record is still saved but the pulse note is not kept: the reopened
    // field is empty.
    save("脉浮");
    EXPECT_EQ(record("jbms is not null", "V003"), "1");
    open("V003");
    EXPECT_EQ(editor->Memo9->toPlainText(), "");

    // The column is added and the row deleted, so the next save takes the insert path.
    ASSERT_TRUE(database->run("alter table out_patientinfo add column MA varchar(500);"
                              "delete from out_patientinfo where jiuzhenid='V003'"));
    open("V003");
    save("脉浮"); // a new record
    EXPECT_EQ(record("MA", "V003"), "脉浮");
    // Changed directly in the database to show that opening reads MA.
    ASSERT_TRUE(database->run("update out_patientinfo set MA='脉弦' where jiuzhenid='V003'"));
    open("V003");
    EXPECT_EQ(editor->Memo9->toPlainText(), "脉弦");
    save("脉沉"); // the record updated
    EXPECT_EQ(record("MA", "V003"), "脉沉");
    EXPECT_EQ(database->scalar("select count(*) from out_patientinfo where jiuzhenid='V003'"), "1");
}

TEST_F(RecordEditorTest, AFailedSaveWritesNothingAndKeepsTheEditorOpen)
{
    open("V003");
    editor->Memo1->setPlainText("不会丢失");
    // Removing a column that the health-file write uses makes that statement fail in the middle of
    // the save.
    ASSERT_TRUE(database->run("alter table tr_health drop column YJS"));
    dialogs->acceptMessages();
    editor->BitBtn2->click();
    // The failing statement was shown; nothing of the save stayed and the input is still there.
    ASSERT_FALSE(dialogs->dialogs().isEmpty());
    // The last box is the error box; no record row exists afterwards, although the record insert
    // was part of the same save.
    EXPECT_EQ(dialogs->dialogs().last().caption, "错误");
    EXPECT_EQ(editor->ModalResult, 0);
    EXPECT_EQ(database->scalar("select count(*) from out_patientinfo where jiuzhenid='V003'"), "0");
    EXPECT_EQ(database->scalar("select LXRXM from tr_member where cardno='C001'"), "王大明");
    EXPECT_EQ(editor->Memo1->toPlainText(), "不会丢失");
}

TEST_F(RecordEditorTest, EnterMovesAlongTheRecord)
{
    open("V001");
    editor->show();
    QApplication::setActiveWindow(editor);
    editor->Memo3->setFocus();
    // Return in Memo3 moves to Memo4. From the last vital sign it jumps to Memo5, and from the
    // advice to the save button.
    typeKey(editor->Memo3, Qt::Key_Return);
    EXPECT_TRUE(editor->Memo4->hasFocus());
    EXPECT_EQ(editor->Memo3->toPlainText(), "青霉素"); // no line break
    editor->Edit12->setFocus();
    typeKey(editor->Edit12, Qt::Key_Return);
    EXPECT_TRUE(editor->Memo5->hasFocus());
    editor->Edit13->setFocus();
    typeKey(editor->Edit13, Qt::Key_Return);
    EXPECT_TRUE(editor->BitBtn2->hasFocus());
    // 婚育史 keeps its line breaks.
    editor->Memo6->setFocus();
    // The caret is at the end, so the Return adds a line after the text and the focus stays.
    editor->Memo6->moveCursor(QTextCursor::End);
    typeKey(editor->Memo6, Qt::Key_Return);
    EXPECT_TRUE(editor->Memo6->hasFocus());
    // Dialogs of the save are not expected here.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// ---- phrases -------------------------------------------------------------------------------

namespace {

// LB 0 rows belong to the first scope, and one LB 2 category and phrase to the third. '0004' names
// the absent parent '0099', so it and its child are left out of the tree. '0006' has no phrases,
// so it can be deleted.
const char *Phrases = "insert into dict_bingli(CODE,NOTE,UPCODE,GRADE,BZ,LB) values"
                      "('0001','呼吸','',0,1,0),('0002','消化','',0,1,0),"
                      "('0003','发热类','0001',1,1,0),('0004','孤儿','0099',1,1,0),"
                      "('0005','本人类','',0,1,2),('0006','空类','',0,1,0);"
                      "insert into dict_binglidetail(code,note,bz,LB) values"
                      "('0001','咳嗽','1',0),('0003','头痛','1',0),('0003','发热','1',0),"
                      "('0002','腹痛','1',0),('0005','乏力','1',2);";

// Walks the tree in the iterator's depth-first order, prefixing one '-' per ancestor, so 发热类 under
// 呼吸 under the root reads "--发热类".
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        QString prefix;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
            prefix += "-";
        texts << prefix + (*it)->text(0);
    }
    return texts;
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    // Matches exactly at any depth and returns the first match, or null when the text is absent.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList phrases(const db::Query *list)
{
    QStringList notes;
    for (int r = 0; r < list->recordCount(); ++r)
        notes << list->valueAt(r, list->fieldIndex("note")).toString();
    // Sorted, so the checks do not depend on the order the query returns.
    notes.sort();
    return notes;
}

} // namespace

TEST_F(RecordEditorTest, EnteringAFieldShowsItsPhrasePageAndADoubleClickAddsAPhrase)
{
    ASSERT_TRUE(database->run(Phrases));
    open("V004");
    // Page 1 is the page Memo1 uses; its scope, tree and buttons are reached through this struct.
    const TFrmBingLi::PhrasePage *page = editor->phrasePage(1);
    ASSERT_TRUE(page);
    focusIn(editor->Memo1);
    EXPECT_EQ(editor->activePage(), 1);
    EXPECT_TRUE(editor->PageControl2->isTabVisible(1));
    EXPECT_EQ(editor->PageControl2->currentIndex(), 1);
    EXPECT_EQ(page->scope->itemIndex(), 0); // 全院
    // The page's categories of the scope; the one whose parent is missing is left out.
    EXPECT_EQ(treeTexts(page->tree),
              QStringList({"主诉分类", "-呼吸", "--发热类", "-消化", "-空类"}));
    // Before any category is chosen, the list holds every phrase of the scope, which here means
    // all LB 0 rows.
    EXPECT_EQ(phrases(editor->ADOQuery2), QStringList({"发热", "咳嗽", "头痛", "腹痛"}));

    // A category's phrases; double-clicks add them once each.
    page->tree->setCurrentItem(node(page->tree, "发热类"));
    // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to load the
    // category's phrases.
    emit page->tree->itemClicked(page->tree->currentItem(), 0);
    EXPECT_EQ(phrases(editor->ADOQuery2), QStringList({"发热", "头痛"}));
    editor->Memo1->setPlainText("");
    // 头痛 a second time is not added again, so three double-clicks give two phrases.
    for (const char *phrase : {"头痛", "发热", "头痛"}) {
        ASSERT_TRUE(editor->ADOQuery2->locate("note", QString::fromUtf8(phrase)));
        editor->DBGridEh1DblClick();
    }
    EXPECT_EQ(editor->Memo1->toPlainText(), "头痛,发热");

    // Another scope; 婚育史 hides every page.
    page->scope->setItemIndex(2);
    // Scope index 2 lists only the LB 2 category and phrase in this data.
    EXPECT_EQ(treeTexts(page->tree), QStringList({"主诉分类", "-本人类"}));
    EXPECT_EQ(phrases(editor->ADOQuery2), QStringList({"乏力"}));
    // Memo6 has no phrase page, so every page is hidden.
    focusIn(editor->Memo6);
    for (int i = 0; i < editor->PageControl2->count(); ++i)
        EXPECT_FALSE(editor->PageControl2->isTabVisible(i));
    // The advice's page adds to the advice.
    focusIn(editor->Edit13);
    EXPECT_EQ(editor->activePage(), 4);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordEditorTest, CategoriesAndPhrasesAreKeptOnThePage)
{
    ASSERT_TRUE(database->run(Phrases));
    open("V004");
    const TFrmBingLi::PhrasePage *page = editor->phrasePage(1);
    focusIn(editor->Memo1);

    // Without the name dialog of the data elements the buttons say so.
    page->tree->setCurrentItem(node(page->tree, "呼吸"));
    // The answer closes the box that reports the missing dialog.
    dialogs->answer(1);
    page->newCategory->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"TFrmAddLB：该界面尚未提供"});

    provideNameDialog();
    dialogs->clear();
    QString subject;
    // Only the first line of the answer becomes the name. The new category hangs under the chosen
    // 呼吸 at grade 1, and the dialog's Subject was the root's text.
    answerName("咽痛类\n第二行", &subject);
    dialogs->answer(1);
    page->newCategory->click();
    EXPECT_EQ(subject, "主诉分类");
    EXPECT_EQ(dialogs->messages(), QStringList{"添加成功！"});
    EXPECT_EQ(database->scalar("select concat_ws('|',UPCODE,GRADE,BZ,LB) from dict_bingli "
                               "where NOTE='咽痛类'"),
              "0001|1|1|0");
    EXPECT_EQ(treeTexts(page->tree),
              QStringList({"主诉分类", "-呼吸", "--发热类", "--咽痛类", "-消化", "-空类"}));
    // The procedure's refusal is shown; nothing is added.
    dialogs->clear();
    // The same name again is refused by the database procedure, whose message is shown with an
    // error icon.
    answerName("咽痛类");
    dialogs->answer(1);
    page->newCategory->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"分类已经存在"});
    EXPECT_EQ(dialogs->dialogs().last().icon, "error");

    // Renamed in the table and the tree.
    page->tree->setCurrentItem(node(page->tree, "消化"));
    dialogs->clear();
    QString given;
    // The dialog is handed the current name, and both the row and the tree item change.
    answerName("消化系统", nullptr, &given);
    page->renameCategory->click();
    EXPECT_EQ(given, "消化");
    EXPECT_EQ(database->scalar("select NOTE from dict_bingli where CODE='0002'"), "消化系统");
    EXPECT_TRUE(node(page->tree, "消化系统"));

    // Deleting: not with phrases, silently not with sub-categories, else without a question.
    dialogs->clear();
    // 消化系统 still holds 腹痛, so its deletion is refused with a message. 呼吸 has sub-categories and is
    // kept without any message. 空类 is deleted without a question.
    dialogs->answer(1);
    page->deleteCategory->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"已经存在记录,不能删除！"});
    page->tree->setCurrentItem(node(page->tree, "呼吸"));
    page->deleteCategory->click();
    page->tree->setCurrentItem(node(page->tree, "空类"));
    page->deleteCategory->click();
    EXPECT_EQ(database->column("select CODE from dict_bingli where CODE in('0001','0002','0006')"),
              QStringList({"0001", "0002"}));
    EXPECT_FALSE(node(page->tree, "空类"));

    // Phrases: none added to the root; one added to a category.
    page->tree->setCurrentItem(page->tree->topLevelItem(0));
    dialogs->clear();
    // The root is not a category, so no dialog opens and no phrase is added.
    page->newPhrase->click();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    page->tree->setCurrentItem(node(page->tree, "发热类"));
    emit page->tree->itemClicked(page->tree->currentItem(), 0);
    // The dialog's Subject is the chosen category's name.
    answerName("高热", &subject);
    dialogs->answer(1);
    page->newPhrase->click();
    EXPECT_EQ(subject, "发热类");
    EXPECT_EQ(
        database->column("select note from dict_binglidetail where code='0003' order by note"),
        QStringList({"发热", "头痛", "高热"}));
    // Edited and deleted through the list.
    ASSERT_TRUE(editor->ADOQuery2->locate("note", "头痛"));
    // Editing a phrase shows a fixed subject and hands the dialog the current text; the list row
    // changes as well.
    answerName("剧烈头痛", &subject, &given);
    page->editPhrase->click();
    EXPECT_EQ(subject, "修改主诉名称");
    EXPECT_EQ(given, "头痛");
    EXPECT_EQ(editor->ADOQuery2->field("note").asString(), "剧烈头痛");
    ASSERT_TRUE(editor->ADOQuery2->locate("note", "发热"));
    dialogs->clear();
    // Answer 2 declines the first deletion and answer 1 accepts the second; each asks the same
    // question.
    dialogs->answer(2);
    page->deletePhrase->click();
    dialogs->answer(1);
    page->deletePhrase->click();
    EXPECT_EQ(dialogs->messages(), QStringList({"确定要删除吗？", "确定要删除吗？"}));
    EXPECT_EQ(
        database->column("select note from dict_binglidetail where code='0003' order by note"),
        QStringList({"剧烈头痛", "高热"}));
    EXPECT_EQ(phrases(editor->ADOQuery2), QStringList({"剧烈头痛", "高热"}));
}

// The health profile page keeps its categories and phrases under code 0 in every organisation;
// a record page that lists them renames, edits and deletes only the row the operator chose.
TEST_F(RecordEditorTest, OnlyTheChosenRowChangesWhereOthersShareItsCodeAndText)
{
    // The two organisations' rows share CODE '0' and the same notes. Only the _id column tells the
    // phrase rows apart, and that is what the checks compare.
    ASSERT_TRUE(database->run("insert into dict_bingli(orgid,CODE,NOTE,UPCODE,GRADE,BZ,LB) values"
                              "(1,'0','体检','',0,1,0),(2,'0','他院体检','',0,1,0);"
                              "insert into dict_binglidetail(id,code,note,bz,LB,state) values"
                              "(1,'0','无','1',0,1),(2,'0','无','1',0,1),"
                              "(1,'0','良好','1',0,1),(2,'0','良好','1',0,1);"));
    open("V004");
    const TFrmBingLi::PhrasePage *page = editor->phrasePage(1);
    focusIn(editor->Memo1);
    provideNameDialog();

    page->tree->setCurrentItem(node(page->tree, "体检"));
    answerName("本院体检");
    // Only this organisation's row is renamed; the other organisation's category with the same
    // code keeps its name.
    page->renameCategory->click();
    EXPECT_EQ(database->column("select NOTE from dict_bingli where CODE='0' order by orgid"),
              QStringList({"本院体检", "他院体检"}));

    // The page's own phrases (the root chosen) list both organisations' rows.
    page->tree->setCurrentItem(page->tree->topLevelItem(0));
    emit page->tree->itemClicked(page->tree->currentItem(), 0);
    ASSERT_TRUE(editor->ADOQuery2->locate("note", "无"));
    // The _id of the chosen row, so the check can show that exactly that row changed.
    const QString edited = editor->ADOQuery2->field("_id").asString();
    answerName("无特殊");
    page->editPhrase->click();
    EXPECT_EQ(database->column("select _id from dict_binglidetail where note='无特殊'"),
              QStringList{edited});
    // The remaining '无' is the other organisation's row.
    EXPECT_EQ(database->scalar("select count(*) from dict_binglidetail where note='无'"), "1");

    ASSERT_TRUE(editor->ADOQuery2->locate("note", "良好"));
    const QString deleted = editor->ADOQuery2->field("_id").asString();
    dialogs->clear();
    dialogs->answer(1);
    page->deletePhrase->click();
    EXPECT_EQ(database->scalar("select count(*) from dict_binglidetail where note='良好'"), "1");
    // The chosen row is gone, while the other '良好' row remains.
    EXPECT_EQ(database->scalar("select count(*) from dict_binglidetail where _id=" + deleted), "0");
}

TEST_F(RecordEditorTest, WritesGoToTheMainConnectionWhileReadsUseTheReadOne)
{
    // The read connection is another copy of the host's tables: what is written must reach the
    // main database, not the copy the rows were read from.
    test::TestDatabase copy;
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(database->run(Phrases));
    ASSERT_TRUE(copy.run(Phrases));
    // Reads go through this connection to the copy. The checks below show that writes still reach
    // the main database.
    ctx().QueryConnection = new db::Connection(copy.connectionString());
    open("V004");
    const TFrmBingLi::PhrasePage *page = editor->phrasePage(1);
    focusIn(editor->Memo1);
    provideNameDialog();

    page->tree->setCurrentItem(node(page->tree, "消化"));
    answerName("消化系统");
    page->renameCategory->click();
    emit page->tree->itemClicked(page->tree->currentItem(), 0);
    ASSERT_TRUE(editor->ADOQuery2->locate("note", "腹痛"));
    answerName("上腹痛");
    page->editPhrase->click();

    EXPECT_EQ(database->scalar("select NOTE from dict_bingli where CODE='0002'"), "消化系统");
    EXPECT_EQ(database->scalar("select note from dict_binglidetail where code='0002'"), "上腹痛");
    EXPECT_EQ(copy.scalar("select NOTE from dict_bingli where CODE='0002'"), "消化");
    EXPECT_EQ(copy.scalar("select note from dict_binglidetail where code='0002'"), "腹痛");
    // The editor is deleted before the read connection its queries use. Both pointers are then
    // cleared so nothing frees them a second time.
    delete editor;
    editor = nullptr;
    delete ctx().QueryConnection;
    ctx().QueryConnection = nullptr;
}

// ---- diagnoses -----------------------------------------------------------------------------

namespace {

// Catalogue rows "code|name|kind|pinyin|start|end" ("-" for a null end).
QString catalogueRows(const char *table, const QStringList &rows, bool sqlite)
{
    // Each row becomes one insert. Start and end are day offsets from now, and "-" means no end,
    // so "R50.900|发热|1|fr|-10|10" started ten days ago and ends in ten.
    QString sql;
    for (const QString &row : rows) {
        const QStringList f = row.split('|');
        // SQLite and MySQL write date arithmetic differently, hence the two forms.
        const auto when = [sqlite](const QString &offset) {
            if (offset == "-")
                return QStringLiteral("null");
            return sqlite ? QStringLiteral("datetime('now','localtime','%1 days')").arg(offset)
                          : QStringLiteral("date_add(now(), interval %1 day)").arg(offset);
        };
        sql += QStringLiteral("insert into %1(疾病编码,疾病名称,病种标识码,拼音码,五笔码,病种类别,"
                              "开始时间,终止时间) values('%2','%3','%4','%5','','',%6,%7);")
                   .arg(table, f[0], f[1], f[2], f[3], when(f[4]), when(f[5]));
    }
    return sql;
}

// Produces rows such as "LS01|病LS01|1|b|-1|-": a two-digit number, kind 1, started yesterday and
// with no end, so every row is valid.
QStringList numbered(const char *prefix, int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringLiteral("%1%2|病%1%2|1|b|-1|-").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
    return rows;
}

void localCatalogue(const char *table, const QStringList &rows)
{
    // The shared SQLite store may lack the table, so it is created if needed and emptied before
    // each case's rows.
    ExecSqliteShared(QStringLiteral("create table if not exists %1(疾病编码 text,疾病名称 text,"
                                    "病种标识码 text,拼音码 text,五笔码 text,病种类别 text,"
                                    "开始时间 text,终止时间 text)")
                         .arg(table));
    ExecSqliteShared(QStringLiteral("delete from %1").arg(table));
    // Each insert is run by its own call; the empty piece after the last ';' is skipped.
    for (const QString &statement : catalogueRows(table, rows, true).split(';', Qt::SkipEmptyParts))
        ExecSqliteShared(statement);
}

QStringList listedCodes(const TFrmBingLi *editor)
{
    QStringList codes;
    const db::Query *list = editor->DBGridEh2->query();
    // The code column has one of two names, depending on which catalogue was listed.
    const int code = list->hasField("疾病编码") ? list->fieldIndex("疾病编码")
                                                : list->fieldIndex("疾病国家编码");
    // Only rows the grid shows are read, mapped back through sourceRow so that filtered-out rows
    // are skipped; the codes are sorted for comparison.
    for (int r = 0; r < editor->DBGridEh2->visibleRowCount(); ++r)
        codes << list->valueAt(editor->DBGridEh2->sourceRow(r), code).toString();
    codes.sort();
    return codes;
}

} // namespace

TEST_F(RecordEditorTest, TheDiagnosisCatalogueComesFromTheLocalStoreThenTheHost)
{
    // A local subset of 10 rows is used, while 9 falls through to the local catalogue. An empty
    // local store goes to the host, whose subset is used at 50 rows and passed over at 49. The
    // prefix of firstCode names the table that was listed.
    const struct
    {
        const char *what;
        int localSubset, localFull, hostSubset, hostFull;
        const char *firstCode; // the catalogue listed
    } cases[] = {
        {"local subset of 10 stays", 10, 3, 60, 3, "LS01"},
        {"local subset of 9: the local catalogue", 9, 3, 60, 3, "LF01"},
        {"empty local store: the host's subset of 50", 0, 0, 50, 3, "HS01"},
        {"host subset of 49: the host's catalogue", 0, 0, 49, 3, "HF01"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        localCatalogue("ka06_bd_new", numbered("LS", c.localSubset));
        localCatalogue("ka06_new", numbered("LF", c.localFull));
        ASSERT_TRUE(
            database->run("delete from ka06_bd_new; delete from ka06_new;"
                          + catalogueRows("ka06_bd_new", numbered("HS", c.hostSubset), false)
                          + catalogueRows("ka06_new", numbered("HF", c.hostFull), false)));
        open("V004");
        // Entering the search box loads the catalogue into the grid and shows page 0.
        editor->Edit6Enter();
        EXPECT_EQ(editor->activePage(), 0);
        ASSERT_TRUE(editor->DBGridEh2->query());
        // Codes are sorted, so value(0) is the first code of the table listed. A column is visible
        // only when its name starts above 'z', that is, with a Chinese character.
        EXPECT_EQ(listedCodes(editor).value(0), c.firstCode);
        // Only the Chinese-named columns show.
        for (int col = 0; col < editor->DBGridEh2->columnCount(); ++col)
            EXPECT_EQ(editor->DBGridEh2->column(col).visible,
                      editor->DBGridEh2->column(col).fieldName[0].unicode() > 'z')
                << editor->DBGridEh2->column(col).fieldName.toStdString();
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordEditorTest, OnlyValidDiagnosesAreOfferedAndAPickAddsOneOnce)
{
    // Kinds 1 to 3 with a current period are offered. D01 ended yesterday, E01 starts tomorrow and
    // F01 has kind 4, which leaves four codes.
    ASSERT_TRUE(database->run(
        catalogueRows("ka06_new",
                      {"J06.900|急性上呼吸道感染|1|jxshxdgr|-10|-", "R50.900|发热|1|fr|-10|10",
                       "B01|肝木|2|gm|-10|-", "C01|过敏|3|gm|-10|-", "D01|旧病|1|gm|-10|-1",
                       "E01|未来病|1|gm|1|-", "F01|其他类|4|gm|-10|-"},
                      false)));
    open("V004");
    editor->Edit6Enter();
    EXPECT_EQ(listedCodes(editor), QStringList({"B01", "C01", "J06.900", "R50.900"}));

    // Typing filters on pinyin, code, name and wubi; Enter picks the first row shown.
    editor->Edit6->setText("gm");
    // "gm" is the pinyin of B01 and C01 among the valid rows.
    EXPECT_EQ(listedCodes(editor), QStringList({"B01", "C01"}));
    // Enter takes the first row shown and empties the box, so all four rows show again.
    typeKey(editor->Edit6, Qt::Key_Return);
    EXPECT_EQ(diagnosisCodes(), QStringList{"B01"});
    EXPECT_TRUE(editor->Edit6->text().isEmpty());
    EXPECT_EQ(listedCodes(editor).size(), 4);
    // The same diagnosis again is not added; another is.
    editor->Edit6->setText("gm");
    // Double-clicking B01 again adds nothing; 发热 matches R50.900 by name, and that diagnosis is
    // added.
    editor->DBGridEh2DblClick();
    editor->Edit6->setText("发热");
    editor->DBGridEh2DblClick();
    EXPECT_EQ(diagnosisCodes(), QStringList({"B01", "R50.900"}));
    EXPECT_EQ(listTexts(), QStringList({"肝木", "发热"}));

    // Typing in the list goes on in the search box.
    typeKey(editor->DBGridEh2, Qt::Key_A);
    typeKey(editor->DBGridEh2, Qt::Key_F1);
    EXPECT_EQ(editor->Edit6->text(), "Ap");
    // Esc in the box clears it and hides the list.
    typeKey(editor->Edit6, Qt::Key_Escape);
    EXPECT_TRUE(editor->Edit6->text().isEmpty());
    EXPECT_TRUE(editor->Panel16->isHidden());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordEditorTest, TheListButtonsMoveAndRemoveDiagnoses)
{
    // SpeedButton3 moves the selected row up, SpeedButton11 moves it down and SpeedButton15
    // removes it; the selection follows the moved row.
    open("V001"); // J06.900, R50.900, K59.000
    editor->ListBox1->setCurrentRow(2);
    // K59.000 at row 2 moves to row 1 and stays selected.
    editor->SpeedButton3Click();
    EXPECT_EQ(diagnosisCodes(), QStringList({"J06.900", "K59.000", "R50.900"}));
    EXPECT_EQ(editor->ListBox1->currentRow(), 1);
    editor->ListBox1->setCurrentRow(0);
    editor->SpeedButton3Click(); // the first stays
    editor->SpeedButton11Click();
    EXPECT_EQ(diagnosisCodes(), QStringList({"K59.000", "J06.900", "R50.900"}));
    editor->ListBox1->setCurrentRow(2);
    editor->SpeedButton11Click(); // the last stays
    // Removing the last row selects the new last row; removing the only remaining row leaves no
    // selection.
    editor->SpeedButton15Click(); // removing the last selects the new last
    EXPECT_EQ(diagnosisCodes(), QStringList({"K59.000", "J06.900"}));
    EXPECT_EQ(editor->ListBox1->currentRow(), 1);
    editor->SpeedButton15Click();
    editor->SpeedButton15Click();
    EXPECT_TRUE(diagnosisCodes().isEmpty());
    EXPECT_EQ(editor->ListBox1->currentRow(), -1);
}

// ---- templates and the sick-leave note ------------------------------------------------------

TEST_F(RecordEditorTest, ATemplateIsSavedUnderAFreeNameAndCopiedIntoARecord)
{
    open("V001");
    // Without the template name dialog the button says so; the tables are there all the same.
    dialogs->answer(1);
    // The queued answer closes the box that reports the missing template dialog.
    editor->BitBtn7->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"TFrmTCSetup：该界面尚未提供"});
    provide("TFrmTCSetup", [](QWidget *p) { return new FakeTemplateSetup(p); });
    // Fills the template dialog with a name and an owner index, accepts it, and answers IDOK for
    // the message that follows.
    const auto saveAs = [this](const QString &name, int owner) {
        dialogs->answerDialog([=](QObject *d) {
            auto *w = static_cast<QWidget *>(d);
            EXPECT_EQ(w->windowTitle(), "病历模板");
            EXPECT_EQ(w->findChild<QLabel *>("Label2")->text(), "模板名称");
            w->findChild<QLineEdit *>("Edit2")->setText(name);
            w->findChild<QComboBox *>("ComboBox1")->setCurrentIndex(owner);
            return 1;
        });
        dialogs->answer(IDOK);
        editor->BitBtn7->click();
    };
    dialogs->clear();
    saveAs("感冒", 0);
    EXPECT_EQ(dialogs->messages(), QStringList{"保存模板成功!"});
    // The first template gets MUID 1 and pid 0 for the public owner. Its list row copies the
    // record's texts, pressures and diagnosis text.
    EXPECT_EQ(database->scalar("select concat_ws('|',MUID,pid) from dict_bingli_mu"), "1|0");
    EXPECT_EQ(database->scalar("select concat_ws('|',JBMS,TW,SZY,SSY,JBBM) from "
                               "dict_bingli_mu_list"),
              "发热伴咳嗽|37.8|120|80|J06.900,急性上呼吸道感染;R50.900,发热;K59.000,便秘;");
    dialogs->clear();
    // The same name is refused even under another owner.
    saveAs("感冒", 1);
    EXPECT_EQ(dialogs->messages(), QStringList{"该模板已经存在!"});
    EXPECT_EQ(database->scalar("select count(*) from dict_bingli_mu"), "1");
    // With MUID 41 present, the next template gets 42; owner index 1 gives pid 7, the operator.
    ASSERT_TRUE(database->run("insert into dict_bingli_mu(MUID,MUNAME,pid) values"
                              "(41,'刘医生的',8)"));
    saveAs("胃炎", 1);
    EXPECT_EQ(database->scalar("select concat_ws('|',MUID,pid) from dict_bingli_mu "
                               "where MUNAME='胃炎'"),
              "42|7");

    // Public templates and the operator's own, filtered on Enter.
    editor->BitBtn9Click();
    EXPECT_EQ(editor->activePage(), 9);
    // The list holds the public template and the operator's own, pid 0 and 7, but not 刘医生的 with
    // pid 8.
    EXPECT_EQ(editor->ADOQuery6->recordCount(), 2);
    focusIn(editor->Edit7);
    // Typing alone does not filter; Enter does, leaving the one name that contains 胃.
    editor->Edit7->setText("胃");
    EXPECT_EQ(editor->DBGridEh3->visibleRowCount(), 2);
    typeKey(editor->Edit7, Qt::Key_Return);
    EXPECT_EQ(editor->DBGridEh3->visibleRowCount(), 1);

    // Applied: texts and pressures where they came from; diagnoses only into an empty list,
    // code and name run together.
    open("V004");
    // On V004 the texts and pressures come from the template, and the empty diagnosis list takes
    // its entries with code and name joined.
    editor->BitBtn9Click();
    ASSERT_TRUE(editor->ADOQuery6->locate("MUNAME", "感冒"));
    editor->DBGridEh3DblClick();
    EXPECT_EQ(editor->Memo1->toPlainText(), "发热伴咳嗽");
    EXPECT_EQ(editor->Edit11->text(), "120");
    EXPECT_EQ(editor->Edit12->text(), "80");
    EXPECT_EQ(listTexts().value(0), "J06.900急性上呼吸道感染");
    // V002 already has K29.700, so the template's diagnoses are not applied.
    open("V002");
    editor->BitBtn9Click();
    ASSERT_TRUE(editor->ADOQuery6->locate("MUNAME", "感冒"));
    editor->DBGridEh3DblClick();
    EXPECT_EQ(diagnosisCodes(), QStringList{"K29.700"});
}

TEST_F(RecordEditorTest, TemplatesAreRenamedAndDeletedWholeAndAFailedSaveLeavesNothing)
{
    open("V001");
    provide("TFrmTCSetup", [](QWidget *p) { return new FakeTemplateSetup(p); });
    // A diagnosis text longer than the template's column: nothing of the template stays and
    // nothing is said to be saved.
    for (int i = 0; i < 12; ++i) {
        // Twelve long names make the diagnosis text longer than the template's column, so the
        // template's write fails.
        auto *item = new QListWidgetItem("很长的诊断名称", editor->ListBox1);
        item->setData(Qt::UserRole,
                      QVariant::fromValue(CreateCodeItem(QString("Z%1").arg(i), "很长的诊断名称")));
    }
    dialogs->answerDialog([](QObject *d) {
        static_cast<QWidget *>(d)->findChild<QLineEdit *>("Edit2")->setText("太长");
        return 1;
    });
    dialogs->acceptMessages();
    editor->BitBtn7->click();
    // An error box appears, no success message is shown and no template row remains.
    EXPECT_EQ(dialogs->dialogs().last().caption, "错误");
    EXPECT_FALSE(dialogs->messages().contains("保存模板成功!"));
    EXPECT_EQ(database->scalar("select count(*) from dict_bingli_mu"), "0");
    // Turns automatic acceptance off again for the answers that follow.
    dialogs->acceptMessages(false);

    // Template 3 belongs to another doctor, so two templates are listed.
    ASSERT_TRUE(database->run("insert into dict_bingli_mu(MUID,MUNAME,pid) values(1,'甲',0),"
                              "(2,'乙',7),(3,'丙',8);"
                              "insert into dict_bingli_mu_list(MUID,JBMS) values(1,'a'),(2,'b')"));
    editor->BitBtn9Click();
    EXPECT_EQ(editor->ADOQuery6->recordCount(), 2);
    ASSERT_TRUE(editor->ADOQuery6->locate("MUNAME", "乙"));
    dialogs->clear();
    // An empty answer cancels the rename.
    dialogs->answer(QString());
    editor->BitBtn29Click(); // cancelled
    dialogs->answer("乙二");
    editor->BitBtn29Click();
    EXPECT_EQ(database->scalar("select MUNAME from dict_bingli_mu where MUID=2"), "乙二");
    EXPECT_EQ(editor->ADOQuery6->field("MUNAME").asString(), "乙二");
    dialogs->clear();
    // One answer confirms the deletion and the other closes the success message; the template and
    // its list rows are removed.
    dialogs->answer(1).answer(1);
    editor->BitBtn30Click();
    EXPECT_EQ(dialogs->messages(),
              QStringList({"模板删除后不能恢复，确定要删除模板吗？", "删除成功！"}));
    EXPECT_EQ(database->column("select MUID from dict_bingli_mu order by MUID"),
              QStringList({"1", "3"}));
    EXPECT_EQ(database->column("select MUID from dict_bingli_mu_list"), QStringList{"1"});
    EXPECT_EQ(editor->ADOQuery6->recordCount(), 1);
}

TEST_F(RecordEditorTest, TheSickLeaveNoteHoldsOneLinePerDiagnosis)
{
    // The report is recorded rather than printed; take() returns the recorded lines.
    test::RecordingReport report(*home);
    ASSERT_TRUE(report.install());
    open("V001");
    editor->Edit13->setPlainText("休息三天");
    editor->BitBtn35->click();
    const ui::MemTable *note = editor->MemTableEh1;
    ASSERT_EQ(note->recordCount(), 1);
    const auto field = [note](const char *name) {
        return note->field(name).asString();
    };
    // One line per diagnosis, each followed by '\n'.
    EXPECT_EQ(field("ZhengDuan"), "急性上呼吸道感染\n发热\n便秘\n");
    EXPECT_EQ(field("XingMing"), "王小明");
    EXPECT_EQ(field("BingLiHao"), "C001");
    EXPECT_EQ(field("MZH"), "V001");
    EXPECT_EQ(field("JianYi"), "休息三天");
    EXPECT_EQ(field("YiSheng"), "刘医生");
    EXPECT_EQ(field("age"), "35");
    EXPECT_EQ(field("JZKS"), "内科");
    EXPECT_EQ(note->field("rq").asDateTime().date(), QDate::currentDate());
    const QStringList printed = report.take();
    // The recorded lines name the template, and the dataset's fields with its row count.
    EXPECT_TRUE(printed.contains("template 病假单.fr3"));
    EXPECT_TRUE(printed.contains("dataset MemTableEh1 BingLiHao,XingMing,Tel,Sex,ZhengDuan,"
                                 "JianYi,YiSheng,MZH,rq,age,JZKS 1"));

    // Printed again without diagnoses: the one row, an empty diagnosis text.
    editor->ListBox1->clear();
    // Printing again reuses the single row, now with an empty diagnosis text.
    editor->BitBtn35->click();
    ASSERT_EQ(note->recordCount(), 1);
    EXPECT_EQ(field("ZhengDuan"), "");
}

// ---- aids ---------------------------------------------------------------------------------

TEST_F(RecordEditorTest, TheAidsOfTheLaterScreensAreOpenedThroughTheRegistry)
{
    open("V001");
    // Not provided yet: each says so, nothing changes.
    dialogs->answer(1).answer(1).answer(1);
    // One answer for each of the three missing-aid messages.
    editor->BitBtn34Click();
    editor->BitBtn36Click();
    editor->Memo1->setPlainText("体温{体温}度");
    QTextCursor caret = editor->Memo1->textCursor();
    // Position 4 lies inside {体温}. A mouse release on the viewport looks for a placeholder at the
    // caret.
    caret.setPosition(4);
    editor->Memo1->setTextCursor(caret);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor->Memo1->viewport(), &release);
    EXPECT_EQ(dialogs->messages(),
              QStringList({"TfrmBingLiCX：该界面尚未提供", "TFrmHistoryBingLi：该界面尚未提供",
                           "TfrmHealthSelect：该界面尚未提供"}));
    EXPECT_EQ(editor->Memo1->toPlainText(), "体温{体温}度");

    // The simplified patient file is provided: it opens on the patient's member id, with its
    // save button shown and its second button hidden.
    ASSERT_TRUE(database->run("update tr_member set orgid=1 where cardno='C001'"));
    QStringList file;
    // Collects the aid's class name, Edit1's text and whether BitBtn1 and BitBtn4 would show
    // within their window, then returns 2 to close the aid.
    dialogs->answerDialog([&file](QObject *aid) {
        file << aid->metaObject()->className() << aid->findChild<QLineEdit *>("Edit1")->text()
             << QString::number(aid->findChild<QWidget *>("BitBtn1")->isVisibleTo(
                    aid->findChild<QWidget *>("BitBtn1")->window()))
             << QString::number(aid->findChild<QWidget *>("BitBtn4")->isVisibleTo(
                    aid->findChild<QWidget *>("BitBtn4")->window()));
        return 2;
    });
    editor->BitBtn40Click();
    // The patient file form opens with the card number C001 in Edit1, BitBtn1 shown and BitBtn4
    // hidden.
    EXPECT_EQ(file, (QStringList{"htsys::Tfrm_Member_Edit_zs", "C001", "1", "0"}));

    // With the picker: a placeholder opens it for that element, a click elsewhere does not, and
    // the vital-sign boxes open its keypad with their units.
    provide("TfrmHealthSelect", [](QWidget *p) { return new FakePicker(p); });
    FakePicker::calls.clear();
    // The caret is still inside {体温}, so the picker opens. At position 1 the second release finds
    // no placeholder and records nothing.
    QApplication::sendEvent(editor->Memo1->viewport(), &release);
    caret.setPosition(1);
    editor->Memo1->setTextCursor(caret);
    QApplication::sendEvent(editor->Memo1->viewport(), &release);
    // In Edit13 angle brackets count, so <3天> opens the picker too.
    editor->Edit13->setPlainText("复查<3天>后");
    caret = editor->Edit13->textCursor();
    caret.setPosition(4);
    editor->Edit13->setTextCursor(caret);
    QApplication::sendEvent(editor->Edit13->viewport(), &release);
    editor->Edit11->clear();
    editor->Edit9->clear();
    // Each vital-sign box fills through the picker with kind N and its own unit.
    for (QLineEdit *box : {editor->Edit8, editor->Edit9, editor->Edit11})
        QApplication::sendEvent(box, &release);
    EXPECT_EQ(FakePicker::calls,
              QStringList({"open Memo1 {体温}", "open Edit13 <3天>", "fill N {体温} ℃  ",
                           "fill N  次/分   ", "fill N {收缩压} mmHg"}));
    QPointer<QWidget> picker = records::sharedElementPicker();
    ASSERT_TRUE(picker);
    // The picker is the editor's child, so deleting the editor destroys it and the QPointer
    // becomes null.
    delete editor; // the picker goes with it
    editor = nullptr;
    EXPECT_FALSE(picker);
    EXPECT_FALSE(records::sharedElementPicker());
}

TEST_F(RecordEditorTest, EarlierRecordsAndCaseRecordsAreCopiedIn)
{
    open("V004", "C002"); // no insured number
    // Closes the refusal box; no aid is opened for a patient without an insured number.
    dialogs->answer(1);
    editor->BitBtn34Click();
    EXPECT_EQ(dialogs->messages(), QStringList{"非医保人员不能查询"});

    provide("TfrmBingLiCX", [](QWidget *p) { return new FakeAid(p, {"Memo1", "Memo2"}); });
    provide("TFrmHistoryBingLi", [](QWidget *p) {
        return new FakeAid(p, {"Memo1", "Memo2", "Memo3", "Memo5", "Memo8", "Edit13"},
                           {"Edit1", "Edit2"});
    });
    // V001's member P0001 is handed to the insured-records aid as PsnNo, and the aid's two texts
    // replace 主诉 and 现病史.
    open("V001");
    dialogs->clear();
    dialogs->answerDialog([](QObject *d) {
        EXPECT_EQ(d->property("PsnNo").toString(), "P0001");
        auto *w = static_cast<QWidget *>(d);
        w->findChild<QPlainTextEdit *>("Memo1")->setPlainText("医保主诉");
        w->findChild<QPlainTextEdit *>("Memo2")->setPlainText("医保现病史");
        return 1;
    });
    editor->BitBtn34Click();
    EXPECT_EQ(editor->Memo1->toPlainText(), "医保主诉");
    EXPECT_EQ(editor->Memo2->toPlainText(), "医保现病史");

    const auto earlier = [this] {
        dialogs->answerDialog([](QObject *d) {
            auto *w = static_cast<QWidget *>(d);
            w->findChild<QPlainTextEdit *>("Memo3")->setPlainText("脉弦");
            w->findChild<QPlainTextEdit *>("Edit13")->setPlainText("忌辛辣");
            w->findChild<QLineEdit *>("Edit2")->setText("A01,甲;B02");
            return 1;
        });
        editor->BitBtn36Click();
    };
    FakeAid::searches.clear();
    // The aid was searched with the patient's name. The pulse text goes to Memo9 and the advice to
    // Edit13, while the diagnoses already listed keep the copied ones out.
    earlier(); // the list holds diagnoses already: they stay
    EXPECT_EQ(FakeAid::searches, QStringList{"王小明"});
    EXPECT_EQ(editor->Memo9->toPlainText(), "脉弦");
    EXPECT_EQ(editor->Edit13->toPlainText(), "忌辛辣");
    EXPECT_EQ(diagnosisCodes(), QStringList({"J06.900", "R50.900", "K59.000"}));
    editor->ListBox1->clear();
    // With an empty list, "A01,甲;B02" is read into A01 with 甲 and B02 with an empty name.
    earlier();
    EXPECT_EQ(diagnosisCodes(), QStringList({"A01", "B02"}));
    EXPECT_EQ(listTexts(), QStringList({"甲", ""}));
}

// A field's entered statement runs once per real entry: when it fails (a host without the
// phrase dictionary), its box shows once, and the focus that comes back with the window as the
// box closes (or as the doctor returns from another window) runs nothing again. Moving to
// another field and back is a new entry.
TEST_F(RecordEditorTest, AFailingFieldEntryShowsItsBoxOncePerEntry)
{
    open("V001");
    QWidget other;
    test::activateWindow(editor);
    ASSERT_TRUE(editor->isActiveWindow());
    // Renaming the phrase dictionary makes the field's entry statement fail, which shows one box.
    ASSERT_TRUE(database->run("rename table dict_bingli to dict_bingli_away"));
    dialogs->acceptMessages();
    // Focus gained by Tab counts as a real entry.
    editor->Memo1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(editor->Memo1->hasFocus());
    EXPECT_EQ(dialogs->messages().size(), 1);
    // Each cycle loses and regains window activation. The returning focus must not run the
    // statement again, so the count stays at 1.
    for (int cycle = 0; cycle < 3; ++cycle) {
        test::activateWindow(&other);
        ASSERT_FALSE(editor->isActiveWindow());
        test::activateWindow(editor);
        ASSERT_TRUE(editor->Memo1->hasFocus());
    }
    EXPECT_EQ(dialogs->messages().size(), 1) << dialogs->messages().join('|').toStdString();

    // Leaving for Memo6 and coming back is a new entry, which adds a second box.
    editor->Memo6->setFocus(Qt::TabFocusReason);
    editor->Memo1->setFocus(Qt::BacktabFocusReason);
    EXPECT_EQ(dialogs->messages().size(), 2);
    // Renamed back so that later tests find the table.
    ASSERT_TRUE(database->run("rename table dict_bingli_away to dict_bingli"));
}

#include "BingLi_test.moc"
