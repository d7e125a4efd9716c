/*
 * Holds the supervision sign-in screen and the small registration dialog it opens. Sign-in and
 * sign-out each build a short-lived FaceSession on qTemp with HospitalId, which FormCreate reads,
 * and a logger that writes every device line to the memo and to the log file. Sign-in lends the
 * session the registration dialog; sign-out lends it a yes/no question. After either, bitbtn3click
 * reloads the list through FaceStore for the chosen kind, row count and dates, then reshapes the
 * grid's columns for that kind; changing the kind reloads it too.
 */
#include "person/FaceLoginout.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "FaceDevice.h"
#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/FaceStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/RadioGroup.h"

#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;

namespace {

// The caption of every message box on these screens.
const QString Prompt = QStringLiteral("提示");

} // namespace

Tfrm_YH_SFZH::Tfrm_YH_SFZH(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_YH_SFZH"));
    setWindowTitle(QStringLiteral("录入医保人员信息建档"));
    Edit1 = ui::makeEdit(this, QStringLiteral("Edit1"));
    Edit2 = ui::makeEdit(this, QStringLiteral("Edit2"));
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(ui::labelled(this, QStringLiteral("身份证号："), Edit1));
    layout->addLayout(ui::labelled(this, QStringLiteral("姓名："), Edit2));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_YH_SFZH::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_YH_SFZH::BitBtn2Click);
}

void Tfrm_YH_SFZH::BitBtn1Click()
{
    // Both the identity number and the name are needed; with either blank the click does nothing
    // and the dialog stays open.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty())
        return;
    // The dialog closes with 1 only when the operator confirms the question; any other answer
    // leaves it open for correction.
    if (ShowMessageBox(QStringLiteral("信息无误，确定注册吗？"), Prompt, QStringLiteral("question"),
                       2)
        == IDOK)
        done(1);
}

void Tfrm_YH_SFZH::BitBtn2Click()
{
    // Result 2 is a refusal: registerPerson in bitbtn1click accepts only 1.
    done(2);
}

tfrm_face_loginout::tfrm_face_loginout(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_face_loginout"));
    setWindowTitle(QStringLiteral("监管签到签退"));
    RadioGroup1 = new ui::RadioGroup(QStringLiteral("签到人员类型"), TopPanel);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // An item's index is the kind passed to FaceStore and FaceSession; signingKind lets only
    // FaceStaff and FaceInsured sign, and the other kinds can only be listed.
    RadioGroup1->setItems({QStringLiteral("医师签到"), QStringLiteral("参保人员"),
                           QStringLiteral("刷卡认证"), QStringLiteral("代配认证")});
    RadioGroup1->setColumns(4);
    // The number of recent rows the list fetches, 100 to start with; bitbtn3click reads anything
    // below 1 or not a number as 1.
    Edit1 = ui::makeEdit(TopPanel, QStringLiteral("Edit1"), QStringLiteral("100"));
    Edit1->setMaximumWidth(60);
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("签到"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("签退"));
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("刷新查询数据"));
    BitBtn6 = makeButton(TopPanel, QStringLiteral("BitBtn6"), QStringLiteral("导出数据"));
    BitBtn4 = makeButton(TopPanel, QStringLiteral("BitBtn4"), QStringLiteral("退出"));
    TopLayout->addWidget(RadioGroup1);
    TopLayout->addWidget(ui::makeLabel(TopPanel, QStringLiteral("Label1"),
                                       QStringLiteral("获取最近签到数据条数：")));
    TopLayout->addWidget(Edit1);
    TopLayout->addWidget(
        ui::makeLabel(TopPanel, QStringLiteral("Label2"), QStringLiteral("时间：")));
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, DateTimePicker2, BitBtn1,
                                                       BitBtn2, BitBtn3, BitBtn6, BitBtn4})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMaximumHeight(160);
    layout()->addWidget(Memo1);
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    // qTemp serves the hospital id lookup and the sessions, leaving ADOQuery1 to the list the grid
    // shows.
    qTemp = makeQuery(QStringLiteral("qTemp"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    ui::GridColumn state = gridColumn("签到状态", "签到状态", 70);
    state.valueNames = {{QStringLiteral("1"), QStringLiteral("签到")},
                        {QStringLiteral("2"), QStringLiteral("签退")}};
    DBGridEh1->setColumns(
        {gridColumn("姓名", "姓名", 80), gridColumn("日期", "日期", 80),
         gridColumn("身份证号", "身份证号", 150), gridColumn("签到时间", "签到时间", 140),
         gridColumn("签退时间", "签退时间", 140), state,
         gridColumn("签到搜索号", "签到搜索号", 120), gridColumn("签退搜索号", "签退搜索号", 120),
         gridColumn("关系", "关系", 60), gridColumn("代配原因", "代配原因", 100),
         gridColumn("主诊断", "主诊断", 80), gridColumn("医生", "医生", 70),
         gridColumn("结算金额", "结算金额", 80)});

    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("gridprint.ini");
    exitVariant = ScreenExit::byClass();

    connect(RadioGroup1, &ui::RadioGroup::itemIndexChanged, this,
            &tfrm_face_loginout::radiogroup1click);
    connect(BitBtn1, &QPushButton::clicked, this, &tfrm_face_loginout::bitbtn1click);
    connect(BitBtn2, &QPushButton::clicked, this, &tfrm_face_loginout::bitbtn2click);
    connect(BitBtn3, &QPushButton::clicked, this, &tfrm_face_loginout::bitbtn3click);
    connect(BitBtn6, &QPushButton::clicked, this, &tfrm_face_loginout::bitbtn6click);
    connect(BitBtn4, &QPushButton::clicked, this, &tfrm_face_loginout::bitbtn4click);
    FormCreate();
}

void tfrm_face_loginout::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(DBGridEh1);
    // Both ends start at today, so the first refresh asks for today to today.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    // Read once here; every later sign-in and sign-out uses this value, so FormCreate must have
    // run first.
    HospitalId = faceHospitalId(*qTemp);
    // The day's log so far.
    QFile file(faceLogPath());
    // When the log file cannot be opened the memo stays empty and no message is shown.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        Memo1->setPlainText(QString::fromUtf8(file.readAll()).trimmed());
}

void tfrm_face_loginout::logLine(const QString &line)
{
    // Each line goes both to the memo and to the file FormCreate loads, so a reopened screen shows
    // it again when faceLogPath names the same file.
    Memo1->appendPlainText(line);
    appendFaceLog(line);
}

int tfrm_face_loginout::signingKind(const QString &refusal)
{
    // -1 means no item is chosen; the message says so, and the caller stops.
    const int kind = RadioGroup1->itemIndex();
    if (kind < 0) {
        ShowMessageBox(QStringLiteral("请选择签到人员类型"), Prompt, QStringLiteral("wring"), 1);
        return -1;
    }
    // Only the two signing kinds pass; the caller's own refusal text tells sign-in from sign-out.
    if (kind != FaceStaff && kind != FaceInsured) {
        ShowMessageBox(refusal, Prompt, QStringLiteral("wring"), 1);
        return -1;
    }
    return kind;
}

void tfrm_face_loginout::bitbtn1click()
{
    const int kind = signingKind(QStringLiteral("签到人员类型只能选择医保/药师和参保人员"));
    if (kind < 0)
        return;
    // The session lives only for this click; its logger routes every device line through logLine.
    FaceSession session(*qTemp, HospitalId, [this](const QString &line) { logLine(line); });
    // The session calls this when it needs a person registered: it returns false when the dialog
    // ends with anything but 1, else it hands back the trimmed number and name.
    session.registerPerson = [this](QString &identity, QString &name) {
        Tfrm_YH_SFZH dialog(this);
        if (execScreenDialog(&dialog, QStringLiteral("Tfrm_YH_SFZH")) != 1)
            return false;
        identity = dialog.Edit1->text().trimmed();
        name = dialog.Edit2->text().trimmed();
        return true;
    };
    session.signIn(kind);
    // The list is reloaded after every sign-in attempt, whatever its outcome.
    bitbtn3click();
}

void tfrm_face_loginout::bitbtn2click()
{
    const int kind = signingKind(QStringLiteral("签退人员类型只能选择医保/药师和参保人员"));
    if (kind < 0)
        return;
    FaceSession session(*qTemp, HospitalId, [this](const QString &line) { logLine(line); });
    // The session asks its yes/no questions through this; only the OK answer counts as yes.
    session.confirm = [](const QString &question) {
        return ShowMessageBox(question, Prompt, QStringLiteral("question"), 2) == IDOK;
    };
    session.signOut(kind);
    bitbtn3click();
}

void tfrm_face_loginout::radiogroup1click()
{
    // Choosing another kind reloads the list in that kind's layout; with no item chosen, the
    // refresh shows its own warning.
    bitbtn3click();
}

void tfrm_face_loginout::bitbtn3click()
{
    const int kind = RadioGroup1->itemIndex();
    if (kind < 0) {
        ShowMessageBox(QStringLiteral("请选择签到类型！"), Prompt, QStringLiteral("warning"), 1);
        return;
    }
    bool ok = false;
    // A count that is not a number or is below 1 becomes 1: "abc" and "0" give 1, while " 25 "
    // gives 25.
    int count = Edit1->text().trimmed().toInt(&ok);
    if (!ok || count < 1)
        count = 1;
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    openReport(ADOQuery1,
               [&](db::Query &q) { return db::FaceStore(q).openList(kind, count, from, to); });
    // Sign-ins show their sign-out; authentications show the visit instead.
    const bool staff = kind == FaceStaff || kind == FaceInsured;
    // Fields the grid lacks are skipped; an empty title leaves the caption as it is.
    const auto set = [this](const char *field, bool visible, const QString &title = QString()) {
        const int column = DBGridEh1->columnOfField(QString::fromUtf8(field));
        if (column < 0)
            return;
        DBGridEh1->column(column).visible = visible;
        if (!title.isEmpty())
            DBGridEh1->column(column).title = title;
    };
    set("签退时间", staff);
    set("签到状态", staff);
    // The visit fields show only for the kinds that cannot sign here, and are hidden for the
    // signing kinds.
    for (const char *field : {"关系", "代配原因", "主诊断", "医生", "结算金额"})
        set(field, !staff);
    set("签到时间", true, staff ? QStringLiteral("签到时间") : QStringLiteral("认证时间"));
    set("签退搜索号", true, staff ? QStringLiteral("签退搜索号") : QStringLiteral("就诊流水号"));
    // Traced for an authentication kind: 签退时间 and 签到状态 are hidden, the five visit fields are
    // shown, and the 签到时间 and 签退搜索号 fields carry the captions 认证时间 and 就诊流水号. Choosing a signing
    // kind again restores both captions.
    DBGridEh1->applyColumns();
}

void tfrm_face_loginout::bitbtn6click()
{
    exportReport();
}

void tfrm_face_loginout::bitbtn4click()
{
    exitReport();
}

HTSYS_REGISTER_HOST_FORM(tfrm_face_loginout)

} // namespace htsys
