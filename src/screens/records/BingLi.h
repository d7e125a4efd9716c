// "病历管理": the outpatient record editor. One visit of one patient: the doctor writes its
// record (complaint, history, vital signs, examination, diagnoses, treatment, advice) with a
// few master and health-file fields of the patient, helped by phrase dictionaries, the
// diagnosis catalogue, templates and the aids of the later clinical screens, prints a
// sick-leave note and saves. Not opened by the host: the record upload and report screens
// create it into FrmBingLi, load a visit with SetBingLiVisit, enable "保存病历" and show it
// modally (ShowBingLiVisit does all of it).
//
// The patient is known by the card number (tr_member.cardno), which both callers pass and
// the visits keep as binglihao; the visit by out_clinicinfo.jiuzhenid.
#pragma once

#include "BaseForms.h"
#include "FieldEntries.h"
#include "Query.h"
#include "records/BingLiRules.h"

#include <QPointer>
#include <QVector>

class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace htsys {

namespace ui {
class DataGrid;
class MemTable;
class RadioGroup;
} // namespace ui

struct PhrasePageSpec;

class TFrmBingLi : public Tf_base
{
    Q_OBJECT
public:
    explicit TFrmBingLi(QWidget *parent = nullptr);
    ~TFrmBingLi() override;

    // ---- the record (left) ----
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *Panel20 = nullptr;
    QLineEdit *Edit1 = nullptr;                                      // 患者姓名
    ui::RadioGroup *RadioGroup7 = nullptr;                           // 初诊或复诊
    QComboBox *ComboBox1 = nullptr;                                  // 联系人类别
    QLineEdit *Edit2 = nullptr;                                      // 联系人姓名
    QComboBox *ComboBox6 = nullptr;                                  // 性别
    QComboBox *ComboBox2 = nullptr;                                  // 婚姻状况
    QLineEdit *Edit3 = nullptr;                                      // 患者手机号
    QLineEdit *Edit4 = nullptr;                                      // 患者地址
    QComboBox *ComboBox3 = nullptr;                                  // ABO血型
    QComboBox *ComboBox4 = nullptr;                                  // RH血型
    QLineEdit *Edit19 = nullptr;                                     // 患者单位
    QPlainTextEdit *Memo6 = nullptr;                                 // 婚育史
    QPlainTextEdit *Memo7 = nullptr;                                 // 月经史
    QPlainTextEdit *Memo3 = nullptr;                                 // 过敏史
    QPlainTextEdit *Memo4 = nullptr;                                 // 既往史
    QPlainTextEdit *Memo1 = nullptr;                                 // 患者主诉
    QPlainTextEdit *Memo2 = nullptr;                                 // 现病史
    QPlainTextEdit *Memo9 = nullptr;                                 // 脉案
    QLineEdit *Edit8 = nullptr;                                      // 体温
    QLineEdit *Edit9 = nullptr;                                      // 心率
    QLineEdit *Edit10 = nullptr;                                     // 呼吸
    QLineEdit *Edit11 = nullptr;                                     // 收缩压
    QLineEdit *Edit12 = nullptr;                                     // 舒张压
    QLabel *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr; // the units beside them
    QPlainTextEdit *Memo5 = nullptr;                                 // 体格检查
    QWidget *Panel18 = nullptr;                                      // the diagnoses
    QLineEdit *Edit6 = nullptr;                                      // diagnosis search
    QListWidget *ListBox1 = nullptr;                                 // 诊断
    QToolButton *SpeedButton3 = nullptr, *SpeedButton11 = nullptr, *SpeedButton15 = nullptr;
    QPlainTextEdit *Memo8 = nullptr;      // 处置或治疗
    QPlainTextEdit *Edit13 = nullptr;     // 医嘱建议
    QComboBox *ComboBox5 = nullptr;       // 诊治医生
    QDateEdit *DateTimePicker1 = nullptr; // 发病日期 (hidden)
    QPushButton *BitBtn2 = nullptr;       // 保存病历
    QPushButton *BitBtn34 = nullptr;      // 病案查询
    QPushButton *BitBtn9 = nullptr;       // 选择模板
    QPushButton *BitBtn7 = nullptr;       // 保存成模板
    QPushButton *BitBtn3 = nullptr;       // 关闭
    QPushButton *BitBtn40 = nullptr;      // 修改患者信息
    QPushButton *BitBtn36 = nullptr;      // 查前病历
    QPushButton *BitBtn35 = nullptr;      // 打印假单

    // ---- the pages (right) ----
    QTabWidget *PageControl2 = nullptr;
    QWidget *Panel16 = nullptr; // page 0: the diagnosis catalogue
    ui::DataGrid *DBGridEh2 = nullptr;
    QToolButton *SpeedButton7 = nullptr; // page 9: 刷新列表
    QLineEdit *Edit7 = nullptr;          // template search
    ui::DataGrid *DBGridEh3 = nullptr;   // templates
    QPushButton *BitBtn29 = nullptr;     // 修改名称
    QPushButton *BitBtn30 = nullptr;     // 删除模板

    // One phrase dictionary page of PageControl2; its index is the dictionary code BZ.
    struct PhrasePage
    {
        int index = -1;
        QWidget *sheet = nullptr;
        ui::RadioGroup *scope = nullptr; // 全院, 本科, 本人: the scope code LB
        QTreeWidget *tree = nullptr;
        ui::DataGrid *grid = nullptr;
        QToolButton *newCategory = nullptr, *renameCategory = nullptr, *deleteCategory = nullptr;
        QPushButton *newPhrase = nullptr, *editPhrase = nullptr, *deletePhrase = nullptr;
        QString rootCaption, addSubject, renameCaption, editSubject;
        QPlainTextEdit *target = nullptr; // the record field it adds to
    };
    // The dictionary page of an index (1-8, 10, 11), or null.
    const PhrasePage *phrasePage(int index) const;

    // ---- data ----
    db::Query *qTemp = nullptr, *qTemp2 = nullptr;
    db::Query *ADOQuery2 = nullptr;      // the phrase list of the page in use
    db::Query *ado_yb = nullptr;         // the diagnosis catalogue
    db::Query *ado_syb = nullptr;        // the list of visit kind 10, which nothing fills
    db::Query *ADOQuery6 = nullptr;      // the templates
    ui::MemTable *MemTableEh1 = nullptr; // the sick-leave note

    // ---- the visit ----
    int VisitKind = 0;
    QString VisitId, PatientId, DoctorName, RecordUid, PatientName, SpareText, DefaultComplaint;
    QString MemberNo, MemberAge, DepartmentName;
    int MemberId = 0; // tr_member.id of the patient, for the patient file
    bool IsLicensed = false;
    int RightsMode = 0;

    // Shows the editor application-modal until it closes: 1 after a save, else 0.
    int ShowModal();

    // The patient's master data and health file by PatientId (cleared without one).
    void LoadPatient();
    // The visit's record, diagnoses and doctor.
    int LoadBingLi(const QString &visitId);
    // Writes the record, the patient's fields and health file; 0, or -1 when nothing was
    // written (the failure shown).
    int SaveBingLi(const QString &visitId, const QString &patientId);

    // The diagnoses of the list, in order.
    QList<records::Diagnosis> diagnoses() const;
    // Makes one page of PageControl2 the only one shown (-1: none).
    void ShowPage(int index);
    int activePage() const { return shownPage; }

public slots:
    void FormCreate() override;
    void FormDestroy() override;
    void BitBtn2Click();
    void BitBtn3Click();

    // diagnoses
    void Edit6Enter();
    void Edit6Change();
    void DBGridEh2DblClick();
    void SpeedButton3Click();
    void SpeedButton11Click();
    void SpeedButton15Click();

    // phrases: the double-click of every phrase grid
    void DBGridEh1DblClick();

    // templates and the sick-leave note
    void BitBtn7Click();
    void BitBtn9Click();
    void SpeedButton7Click();
    void DBGridEh3DblClick();
    void BitBtn29Click();
    void BitBtn30Click();
    void BitBtn35Click();

    // aids
    void BitBtn34Click();
    void BitBtn36Click();
    void BitBtn40Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // construction
    QWidget *buildRecord();
    QWidget *buildPages();
    void buildDiagnosisPage();
    void buildTemplatePage();
    void buildPhrasePage(const PhrasePageSpec &spec);
    void fillLists();

    // loading
    void loadPatient();
    void clearPatient();
    void loadHealth();
    void loadWithoutHeader(const QString &visitId);
    void loadRecord(const QString &visitId);
    void chooseDoctor();
    void fillDiagnosisList(const QList<records::Diagnosis> &list, bool byName);
    void addDiagnosis(const QString &code, const QString &name, const QString &text);
    bool hasDiagnosis(const QString &code) const;

    // saving
    bool checkBeforeSave();

    // keys and clicks
    bool recordKey(QObject *watched, QKeyEvent *key);
    void recordFieldEntered(QObject *watched);
    // The keys of the search box and the catalogue list; true when one was used.
    bool Edit6KeyDown(QKeyEvent *key);
    bool DBGridEh2KeyDown(QKeyEvent *key);
    void pickDiagnosis();
    void fitDiagnosisColumns();
    void filterTemplates();

    // phrases
    PhrasePage *pageOf(int index);
    void enterPhraseField(PhrasePage &page);
    void buildTree(PhrasePage &page);
    void reloadPhrases(PhrasePage &page, QTreeWidgetItem *node);
    void newCategory(PhrasePage &page);
    void renameCategory(PhrasePage &page);
    void deleteCategory(PhrasePage &page);
    void newPhrase(PhrasePage &page);
    void editPhrase(PhrasePage &page);
    void deletePhrase(PhrasePage &page);
    void sizePhraseGrid(int index);

    // aids
    void OpenVitalPicker(QLineEdit *box, const QString &placeholder, const QString &unit);
    void enlarge(QPlainTextEdit *memo);

    void printSickLeaveNote(int mode);

    QVector<PhrasePage> phrasePages;
    QList<QWidget *> vitalBoxes;
    int shownPage = -1;
    ui::FieldEntries fieldEntries; // the fields' real entries, for their entered statements
};

// The editor the callers opened; the entry works on it.
extern QPointer<TFrmBingLi> FrmBingLi;

// Loads a visit into FrmBingLi: kind, visit id, patient (card number), doctor, record uid,
// patient name, first (0) or return visit (1), a spare text and the complaint used when the
// record has none. Nothing changes when the visit is loaded already. 0 (also without editor).
int SetBingLiVisit(int visitKind, const QString &visitId, const QString &patientId,
                   const QString &doctorName, const QString &recordUid, const QString &patientName,
                   int firstOrReturn, const QString &spareText, const QString &defaultComplaint);

// What both callers do: the editor created with owner into FrmBingLi, the visit loaded (kind
// 1, first visit, empty further texts), "保存病历" enabled, shown modally, freed and
// FrmBingLi cleared. The editor's result (1 after a save).
int ShowBingLiVisit(QWidget *owner, const QString &visitId, const QString &patientId,
                    const QString &doctorName, const QString &patientName);

} // namespace htsys
