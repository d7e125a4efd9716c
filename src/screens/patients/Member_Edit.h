// "患者档案维护": one patient's file (a row of tr_member) found by its card number, corrected
// by the operator and handed in one call to the host's procedure memberupdate; the second tab
// embeds the patient's health profile. The settlement-list screen opens it by a double click
// on a settlement (LoadMemberRecord, then ShowModal); it is not freed when closed, its opener
// frees it. Every data control of GroupBox1 carries a tag: the position of the file's column
// it shows and of the procedure's value it supplies (200: neither).
#pragma once

#include "BaseForms.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace htsys {

namespace db {
class Query;
}

// An age as the editors show it: the number and its unit ("岁", "月" or "天").
struct AgeText
{
    QString number, unit;
    bool operator==(const AgeText &) const = default;
};
// The age a birth date gives when it is changed: the whole days to today d, d 天 up to 30,
// months of 30.4375 days up to 365, else years of 365.25 days.
AgeText ageOnBirthDateChange(const QDate &birth, const QDate &today);
// The age when the birth date is left: the days to now (with the time of day) s, d = whole
// days; d 天 below 31, d / 30 months up to 365, else years of 365.25 days.
AgeText ageOnBirthDateExit(const QDate &birth, const QDateTime &now);
// The birth date an age gives (n years of 365 days, months of 30 days, days); a unit that is
// none of the three gives an invalid date (the birth date stays).
QDate birthDateOfAge(const QString &number, const QString &unit, const QDate &today);
// A stored age split into number and unit: "35" + tab + "岁" gives 35 and 岁; a text without a
// tab is the number, its unit the stored unit (岁 when there is none).
AgeText splitStoredAge(const QString &stored, const QString &storedUnit);

class Tfrm_Member_Edit : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_Member_Edit(QWidget *parent = nullptr);
    ~Tfrm_Member_Edit() override;

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // 患者个人信息
    QWidget *TabSheet2 = nullptr; // 患者基本健康信息: the health profile
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;           // 就诊卡号 (disabled)
    QComboBox *RzComboBox1 = nullptr;     // card class (disabled)
    QLineEdit *Edit2 = nullptr;           // 姓名
    QLineEdit *Edit3 = nullptr;           // 姓名拼音码
    QComboBox *ComboBox3 = nullptr;       // 性别 (typed text allowed)
    QDateEdit *DateTimePicker1 = nullptr; // 出生日期
    QComboBox *ComboBox7 = nullptr;       // 年龄: the number
    QComboBox *cbb1 = nullptr;            // the age's unit
    QComboBox *ComboBox1 = nullptr;       // 民族
    QComboBox *ComboBox2 = nullptr;       // 国籍
    QComboBox *ComboBox9 = nullptr;       // 婚姻状况
    QComboBox *ComboBox5 = nullptr;       // 证件类型
    QLineEdit *Edit6 = nullptr;           // 证件号码
    QComboBox *ComboBox4 = nullptr;       // 职业
    QLineEdit *Edit8 = nullptr;           // 联系方式
    QComboBox *ComboBox6 = nullptr;       // 医保卡类型
    QLineEdit *ComboBox8 = nullptr;       // 社保个人编码
    QLineEdit *Edit20 = nullptr;          // 社保卡号
    QLineEdit *Edit5 = nullptr;           // 现住址
    QLineEdit *Edit4 = nullptr;           // 邮政编码
    QLineEdit *Edit15 = nullptr;          // 户口地址
    QLineEdit *Edit12 = nullptr;          // 工作单位
    QLineEdit *Edit13 = nullptr;          // 单位地址
    QLineEdit *Edit14 = nullptr;          // 单位邮编
    QComboBox *ComboBox10 = nullptr;      // 联系电话类别
    QLineEdit *Edit17 = nullptr;          // 联系人姓名
    QComboBox *ComboBox11 = nullptr;      // 与患者关系
    QLineEdit *Edit7 = nullptr;           // 联系人电话
    QLineEdit *Edit18 = nullptr;          // 联系人地址
    QLineEdit *Edit9 = nullptr;           // 预留一
    QLineEdit *Edit10 = nullptr;          // 预留二
    QPushButton *BitBtn5 = nullptr;       // 自动ID (the simplified file only)
    QLineEdit *Edit11 = nullptr;          // nationality search (the simplified file only)
    QPushButton *BitBtn1 = nullptr;       // 保存
    QPushButton *BitBtn4 = nullptr;       // 保存 that only checks (hidden)
    QPushButton *BitBtn3 = nullptr;       // 选取信息 (hidden)
    QToolButton *SpeedButton1 = nullptr;  // hidden
    QPushButton *BitBtn2 = nullptr;       // 放弃
    db::Query *Q_T = nullptr;
    // The simplified file's query of the duplicate checks, the nationality search and the
    // running numbers (none in the procedure's editor).
    db::Query *qTemp = nullptr;

    // The member id of the file shown (0: none, or a new file).
    int memberId() const { return member; }

    // The 37 values memberupdate is called with, from the controls and the file loaded.
    QStringList memberSlots() const;
    // The controls of GroupBox1 that carry a tag, by tag.
    QList<QWidget *> taggedControls() const;

public slots:
    // Fills the screen from the file of a card number; always 0.
    int LoadMemberRecord(const QString &CardNo);
    // Shows the screen modally and returns its result (ModalResult): 1 saved (or checked), 2
    // given up, 0 closed otherwise.
    int ShowModal();

    void FormCreate() override;
    void FormShow() override;
    void FormClose() override {}
    void FormDestroy() override;
    void FormResize();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click() {}
    void BitBtn4Click();
    void SpeedButton1Click() {}
    void PageControl1Change();
    void Edit2Enter(QLineEdit *edit);
    void Edit2Exit();
    void ComboBox7Change();
    void cbb1Change();
    void DateTimePicker1Change();
    void DateTimePicker1Exit();
    void Edit5DblClick();
    void Edit7DblClick();
    void Edit15DblClick();
    void Edit17DblClick();
    void Edit18DblClick();

protected:
    // The two editors: the one saving through the host's procedure, and the simplified file
    // of the record editor, which writes the table itself.
    enum class Variant { Procedure, Simplified };
    Tfrm_Member_Edit(QWidget *parent, Variant variant);
    const Variant variant;

    // Before the checks of a save (the card class and, in the simplified file, the number).
    virtual void prepareSave();
    // After the checks and the confirmation: the writing.
    virtual void saveFile();
    virtual bool keyPressed(QObject *watched, int key);

    // Checks the entries in order, each failure shown with the focus on its control.
    bool checkEntries();
    // Every drop-down list has a choice ("请选择记录" and the focus on the first without).
    bool requireChoices();
    // Fills the tagged controls from the query's row (columns by position).
    void fillControls(const db::Query &row);
    // Empties the tagged controls: edits emptied, lists to their first entry, dates today.
    void resetControls();
    // The value a tagged control supplies.
    QString controlValue(QWidget *control) const;
    // Saves the health profile for the file, when the page exists; false when it failed.
    bool saveHealth();
    void setMemberId(int id) { member = id; }
    void centreOnScreen();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The file as loaded (one text per column), for the values the screen does not show.
    QVector<QString> loaded;
    // Nonzero while the screen itself sets controls: their change handlers stay quiet.
    int quiet = 0;

private:
    void build();
    void fillCardClasses();
    void fillCardTypes();
    QWidget *tag(QWidget *control, int tag);

    int member = 0;
};

} // namespace htsys
