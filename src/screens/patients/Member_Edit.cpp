/*
 * Edits one patient file. The free functions convert between a birth date and an age shown as a
 * number plus a unit, or split a stored age. The constructor builds controls, each tagged with the
 * column position it shows and the memberupdate slot it fills, and FormCreate fills their code
 * lists from the database. LoadMemberRecord copies a row into the controls by tag and keeps the
 * row in loaded. A save runs prepareSave, checkEntries, a confirmation and saveFile, which builds
 * memberSlots, calls the procedure and then saves the health page. The quiet counter mutes the
 * change handlers while the screen sets controls itself.
 */
#include "patients/Member_Edit.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PinyinInitials.h"
#include "Query.h"
#include "TextRoutines.h"
#include "patients/Health.h"
#include "stores/MemberStore.h"
#include "widgets/Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace htsys {

namespace {

// Name of the dynamic property that holds each control's tag; only controls that have it count as
// tagged.
const char *const TagProperty = "tag";
// Tags at and above this mark controls the fill and the save pass over.
constexpr int SkippedTag = 200;
// The certificate type whose numbers are resident identity numbers.
const QString ResidentIdCard = QStringLiteral("01");

// Dates go to memberupdate as yyyy-MM-dd text, the same ISO form dateOf reads back.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// A column's value as the date a picker shows: today when it is none.
QDate dateOf(const QVariant &value)
{
    // A column can arrive as a date, a date-time or text; text keeps only its first ten
    // characters, the yyyy-MM-dd part, so a time after it is ignored.
    QDate date;
    if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().date();
    else
        date = QDate::fromString(value.toString().trimmed().left(10), Qt::ISODate);
    // An empty or unreadable value shows today rather than an invalid date, because the picker
    // cannot show none.
    return date.isValid() ? date : QDate::currentDate();
}

} // namespace

// ---- ages -------------------------------------------------------------------------

AgeText ageOnBirthDateChange(const QDate &birth, const QDate &today)
{
    // The day count is signed, so a birth date after today gives a negative count and falls in the
    // days branch.
    const qint64 days = birth.daysTo(today);
    // Example: 30 days shows "30 天", 100 days shows floor(100 / 30.4375) = 3 months, and 400 days
    // shows floor(400 / 365.25) = 1 year.
    if (days <= 30)
        return {QString::number(days), QStringLiteral("天")};
    if (days <= 365)
        return {QString::number(qint64(std::floor(days / 30.4375))), QStringLiteral("月")};
    return {QString::number(qint64(std::floor(days / 365.25))), QStringLiteral("岁")};
}

AgeText ageOnBirthDateExit(const QDate &birth, const QDateTime &now)
{
    // The span runs from the birth day's midnight to the current moment, so it counts the part of
    // today that has passed. Two days plus fifteen hours gives 2.625, which becomes 2 whole days.
    const double span = birth.startOfDay().secsTo(now) / 86400.0;
    const qint64 days = qint64(std::floor(span));
    if (days < 31)
        return {QString::number(days), QStringLiteral("天")};
    // Months here are whole days integer-divided by 30, not 30.4375, so the two age functions can
    // disagree. At 365 days a change of date shows "11 月" (365 / 30.4375 = 11.99) and leaving the
    // picker shows "12 月" (365 / 30).
    if (days <= 365)
        return {QString::number(days / 30), QStringLiteral("月")};
    return {QString::number(qint64(std::floor(span / 365.25))), QStringLiteral("岁")};
}

QDate birthDateOfAge(const QString &number, const QString &unit, const QDate &today)
{
    // A number that does not parse counts as 0, so a known unit then gives today as the birth
    // date.
    bool ok = false;
    int n = number.trimmed().toInt(&ok);
    if (!ok)
        n = 0;
    const QString u = unit.trimmed();
    // Years and months use fixed lengths: "3" with "岁" goes back 1095 days, and "2" with "月" goes
    // back 60 days. The conversion is therefore not the exact inverse of either age function.
    if (u == QStringLiteral("岁"))
        return today.addDays(-qint64(n) * 365);
    if (u == QStringLiteral("月"))
        return today.addDays(-qint64(n) * 30);
    if (u == QStringLiteral("天"))
        return today.addDays(-n);
    // An invalid date tells ComboBox7Change to leave the picker alone.
    return QDate();
}

AgeText splitStoredAge(const QString &stored, const QString &storedUnit)
{
    // The procedure editor stores the age as number, tab, unit in one column (see memberSlots).
    // Example: "35\t岁" has its tab at 2, giving "35" and "岁".
    const qsizetype tab = stored.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        return {stored.left(tab), stored.mid(tab + 1).left(10)};
    const QString unit = storedUnit.trimmed();
    return {stored, unit.isEmpty() ? QStringLiteral("岁") : unit.left(10)};
}

// ---- construction -----------------------------------------------------------------

Tfrm_Member_Edit::Tfrm_Member_Edit(QWidget *parent)
    : Tfrm_Member_Edit(parent, Variant::Procedure)
{}

// Both editors share this constructor; the public one always builds the procedure variant.
Tfrm_Member_Edit::Tfrm_Member_Edit(QWidget *parent, Variant v)
    : Tf_base(parent)
    , variant(v)
{
    const bool simplified = variant == Variant::Simplified;
    setObjectName(simplified ? QStringLiteral("frm_Member_Edit_zs")
                             : QStringLiteral("frm_Member_Edit"));
    setWindowTitle(QStringLiteral("患者档案维护"));
    // The opener frees the screen: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The query is a child of the form, so Qt frees it with the form.
    Q_T = new db::Query(nullptr, this);
    Q_T->setObjectName(QStringLiteral("Q_T"));
    // Only the simplified variant needs the second query; fillCardClasses reads through it there,
    // and other code must check qTemp for null.
    if (simplified) {
        qTemp = new db::Query(nullptr, this);
        qTemp->setObjectName(QStringLiteral("qTemp"));
    }
    // build must run first, because the lines below change controls it creates and FormCreate
    // fills them.
    build();
    if (simplified) {
        // The age's unit has a column of its own; a new file's number and the nationality
        // search have their controls.
        cbb1->setProperty(TagProperty, int(stores::MemberAgeUnit));
        BitBtn5->show();
        BitBtn5->setEnabled(false);
        Edit11->show();
        Edit11->setPlaceholderText(QStringLiteral("查找国籍"));
    }
    FormCreate();
}

// FormDestroy runs from here, so the health page this editor holds is freed with it.
Tfrm_Member_Edit::~Tfrm_Member_Edit()
{
    FormDestroy();
}

// Returns the same control so a freshly made widget can be tagged and cast in one expression.
QWidget *Tfrm_Member_Edit::tag(QWidget *control, int value)
{
    control->setProperty(TagProperty, value);
    return control;
}

void Tfrm_Member_Edit::build()
{
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The second tab stays empty until PageControl1Change first puts the health page into its
    // layout.
    TabSheet1
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("患者个人信息"));
    TabSheet2 = ui::addSheet(PageControl1, QStringLiteral("TabSheet2"),
                             QStringLiteral("患者基本健康信息"));
    auto *sheet2Layout = new QVBoxLayout(TabSheet2);
    sheet2Layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1, 1);

    auto *sheetLayout = new QVBoxLayout(TabSheet1);
    GroupBox1 = new QGroupBox(TabSheet1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    sheetLayout->addWidget(GroupBox1);
    QWidget *g = GroupBox1;
    // Each helper creates a control in the group box and tags it with the column position it shows
    // and the update slot it fills.
    auto edit = [&](const char *name, int t) {
        return static_cast<QLineEdit *>(tag(ui::makeEdit(g, QString::fromLatin1(name)), t));
    };
    auto list = [&](const char *name, int t) {
        return static_cast<QComboBox *>(tag(ui::makeDropDown(g, QString::fromLatin1(name)), t));
    };
    Edit1 = edit("Edit1", 0);
    Edit1->setEnabled(false);
    // The card class comes after Edit1 in the layout, but its column position is 21.
    RzComboBox1 = list("RzComboBox1", 21);
    BitBtn5 = ui::makeButton(g, QStringLiteral("BitBtn5"), QStringLiteral("自动ID"));
    BitBtn5->hide();
    Edit2 = edit("Edit2", 1);
    Edit3 = edit("Edit3", 19);
    ComboBox3 = static_cast<QComboBox *>(tag(ui::makeComboEdit(g, QStringLiteral("ComboBox3")), 2));
    DateTimePicker1 = static_cast<QDateEdit *>(
        tag(ui::makeDatePicker(g, QStringLiteral("DateTimePicker1")), 3));
    ComboBox7
        = static_cast<QComboBox *>(tag(ui::makeComboEdit(g, QStringLiteral("ComboBox7")), 13));
    // The unit is tagged SkippedTag, so in the procedure editor neither loading nor memberSlots
    // reads or writes it directly; the age column carries it inside a combined text instead.
    cbb1 = static_cast<QComboBox *>(
        tag(ui::makeComboEdit(g, QStringLiteral("cbb1"),
                              {QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天")}),
            SkippedTag));
    // Starting at "岁" means an age typed before any unit is chosen counts in years.
    cbb1->setEditText(QStringLiteral("岁"));
    cbb1->setMinimumWidth(56);
    ComboBox1 = list("ComboBox1", 25);
    ComboBox2 = list("ComboBox2", 26);
    // The nationality search field is created hidden and tagged SkippedTag; only the simplified
    // constructor shows it.
    Edit11 = ui::makeEdit(g, QStringLiteral("Edit11"));
    tag(Edit11, SkippedTag);
    Edit11->hide();
    ComboBox9 = list("ComboBox9", 27);
    ComboBox5 = list("ComboBox5", 7);
    Edit6 = edit("Edit6", 8);
    ComboBox4 = list("ComboBox4", 4);
    Edit8 = edit("Edit8", 10);
    ComboBox6 = list("ComboBox6", 12);
    ComboBox8 = edit("ComboBox8", 11);
    Edit20 = edit("Edit20", 35);
    Edit5 = edit("Edit5", 5);
    Edit4 = edit("Edit4", 6);
    Edit15 = edit("Edit15", 30);
    Edit12 = edit("Edit12", 24);
    Edit13 = edit("Edit13", 28);
    Edit14 = edit("Edit14", 29);
    ComboBox10 = list("ComboBox10", 31);
    Edit17 = edit("Edit17", 32);
    ComboBox11 = list("ComboBox11", 33);
    Edit7 = edit("Edit7", 9);
    Edit18 = edit("Edit18", 34);
    Edit9 = edit("Edit9", 18);
    // 预留二 is the file's purpose2, which it is shown from.
    Edit10 = edit("Edit10", stores::MemberPurpose2);

    auto *grid = new QGridLayout(GroupBox1);
    int labelNo = 0;
    // Labels are named Label1, Label2 and so on in creation order. A required field's caption gets
    // a red star as rich text.
    auto caption = [&](const QString &text, bool required) {
        return ui::makeLabel(g, QStringLiteral("Label%1").arg(++labelNo),
                             required ? text + QStringLiteral("<font color=red>*</font>") : text);
    };
    // The first widget of a row takes the spare width, and the widgets after it keep their natural
    // size.
    auto row = [](QWidget *a, QWidget *b, QWidget *c = nullptr) {
        auto *box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        for (QWidget *w : {a, b, c})
            if (w)
                box->addWidget(w, w == a ? 1 : 0);
        return box;
    };
    // Each row holds three label/control pairs over six grid columns: pair p puts its label in
    // column 2p and its controls from column 2p+1. A span of 2 covers 2*2-1 = 3 columns, so
    // place(5, 1, …, 2) puts its controls in columns 3 to 5, over the third pair's place.
    auto place = [&](int r, int pair, QWidget *label, QLayout *controls, int span = 1) {
        grid->addWidget(label, r, pair * 2, Qt::AlignRight);
        grid->addLayout(controls, r, pair * 2 + 1, 1, span * 2 - 1);
    };
    auto one = [&](QWidget *w) {
        return row(w, nullptr);
    };
    place(0, 0, caption(QStringLiteral("就诊卡号"), false), row(Edit1, RzComboBox1, BitBtn5));
    place(0, 1, caption(QStringLiteral("姓名"), true), one(Edit2));
    place(0, 2, caption(QStringLiteral("姓名拼音码"), false), one(Edit3));
    place(1, 0, caption(QStringLiteral("性别"), false), one(ComboBox3));
    place(1, 1, caption(QStringLiteral("出生日期"), false), one(DateTimePicker1));
    place(1, 2, caption(QStringLiteral("年龄"), false), row(ComboBox7, cbb1));
    place(2, 0, caption(QStringLiteral("民族"), true), one(ComboBox1));
    place(2, 1, caption(QStringLiteral("国籍"), false), row(ComboBox2, Edit11));
    place(2, 2, caption(QStringLiteral("婚姻状况"), true), one(ComboBox9));
    place(3, 0, caption(QStringLiteral("证件类型"), true), one(ComboBox5));
    place(3, 1, caption(QStringLiteral("证件号码"), false), one(Edit6));
    place(3, 2, caption(QStringLiteral("职业"), true), one(ComboBox4));
    place(4, 0, caption(QStringLiteral("联系方式"), true), one(Edit8));
    place(4, 1, caption(QStringLiteral("医保卡类型"), false), one(ComboBox6));
    place(4, 2, caption(QStringLiteral("社保个人编码"), false), one(ComboBox8));
    place(5, 0, caption(QStringLiteral("社保卡号"), false), one(Edit20));
    place(5, 1, caption(QStringLiteral("现住址"), false), one(Edit5), 2);
    place(6, 0, caption(QStringLiteral("邮政编码"), false), one(Edit4));
    place(6, 1, caption(QStringLiteral("户口地址"), false), one(Edit15), 2);
    place(7, 0, caption(QStringLiteral("工作单位"), false), one(Edit12));
    place(7, 1, caption(QStringLiteral("单位地址"), false), one(Edit13));
    place(7, 2, caption(QStringLiteral("单位邮编"), false), one(Edit14));
    place(8, 0, caption(QStringLiteral("联系电话类别"), false), one(ComboBox10));
    place(8, 1, caption(QStringLiteral("联系人姓名"), false), one(Edit17));
    place(8, 2, caption(QStringLiteral("与患者关系"), false), one(ComboBox11));
    place(9, 0, caption(QStringLiteral("联系人电话"), false), one(Edit7));
    place(9, 1, caption(QStringLiteral("联系人地址"), false), one(Edit18), 2);
    place(10, 0, caption(QStringLiteral("预留一"), false), one(Edit9));
    place(10, 1, caption(QStringLiteral("预留二"), false), one(Edit10));
    // Only the control columns stretch, so the labels keep their width when the window grows.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    sheetLayout->addStretch();

    auto *buttons = new QHBoxLayout;
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("选取信息"));
    SpeedButton1 = ui::makeToolButton(this, QStringLiteral("SpeedButton1"), QString());
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("保存"));
    BitBtn4 = ui::makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("保存"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("放弃"));
    // The picking button, the tool button and the check-only save are created and wired but stay
    // hidden.
    BitBtn3->hide();
    SpeedButton1->hide();
    BitBtn4->hide();
    buttons->addWidget(BitBtn3);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_Member_Edit::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_Member_Edit::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_Member_Edit::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_Member_Edit::BitBtn4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &Tfrm_Member_Edit::SpeedButton1Click);
    connect(PageControl1, &QTabWidget::currentChanged, this, &Tfrm_Member_Edit::PageControl1Change);
    connect(ComboBox7, &QComboBox::editTextChanged, this, &Tfrm_Member_Edit::ComboBox7Change);
    connect(cbb1, &QComboBox::editTextChanged, this, &Tfrm_Member_Edit::cbb1Change);
    connect(DateTimePicker1, &QDateEdit::dateChanged, this,
            &Tfrm_Member_Edit::DateTimePicker1Change);
    // The size is set before FormCreate and before any centring, so centreOnScreen works from
    // 820×480.
    resize(820, 480);
}

void Tfrm_Member_Edit::FormCreate()
{
    // The base set-up runs first; the connection below comes from the module context.
    Tf_base::FormCreate();
    const QList<QComboBox *> combos = findChildren<QComboBox *>();
    // Removing the completers stops an editable combo from completing typed text on its own from
    // its list entries.
    for (QComboBox *combo : combos)
        if (combo->isEditable())
            combo->setCompleter(nullptr);
    Q_T->setConnection(ctx().MainConnection);
    if (qTemp)
        qTemp->setConnection(ctx().MainConnection);
    // Filling the lists changes current indexes, and quiet keeps the change handlers from reacting
    // to that.
    ++quiet;
    fillCardClasses();
    for (const auto &[code, name] : {std::pair{"1", "男"}, {"2", "女"}, {"9", "未知"}})
        ui::addCodeItem(ComboBox3, QString::fromUtf8(code), QString::fromUtf8(name));
    ComboBox3->setCurrentIndex(0);
    fillCardTypes();
    for (const auto &[code, name] : {std::pair{"01", "本人电话"},
                                     {"02", "配偶电话"},
                                     {"03", "监护人电话"},
                                     {"04", "家庭电话"},
                                     {"05", "本人工作单位电话"},
                                     {"06", "居委会电话"},
                                     {"99", "其他"}})
        ui::addCodeItem(ComboBox10, QString::fromUtf8(code), QString::fromUtf8(name));
    ComboBox10->setCurrentIndex(0);

    // Each code-list row names its category in dmlb, and this map picks the combo it belongs to.
    // Rows of other categories are skipped below.
    const QMap<QString, QComboBox *> lists{
        {QStringLiteral("naty"), ComboBox1},           {QStringLiteral("nat_regn_code"), ComboBox2},
        {QStringLiteral("patn_cert_type"), ComboBox5}, {QStringLiteral("mrg_stas"), ComboBox9},
        {QStringLiteral("patn_rlts"), ComboBox11},     {QStringLiteral("prfs"), ComboBox4}};
    // The lists are emptied first, so filling again does not duplicate entries.
    for (QComboBox *combo : lists)
        combo->clear();
    if (stores::openMemberCodeLists(*Q_T) == 0) {
        for (Q_T->first(); !Q_T->eof(); Q_T->next()) {
            QComboBox *combo = lists.value(Q_T->field(QStringLiteral("dmlb")).asString());
            if (!combo)
                continue;
            const QString code = Q_T->field(QStringLiteral("dmsb")).asString();
            const QString name = Q_T->field(QStringLiteral("dmmc")).asString();
            // The nationality list shows code plus name, and the code stays the item's code.
            ui::addCodeItem(combo, code, combo == ComboBox2 ? code + name : name);
        }
        Q_T->close();
    }
    // Nationality starts on the code "CHN". Every other list starts on its first entry, or on no
    // selection when the query gave it nothing.
    for (QComboBox *combo : lists)
        combo->setCurrentIndex(combo == ComboBox2 ? IndexOfComboCode(combo, QStringLiteral("CHN"))
                                                  : (combo->count() > 0 ? 0 : -1));
    --quiet;

    // Enter moves on; the postcode, the copies and the name's initials watch their edits.
    const QList<QWidget *> controls = TabSheet1->findChildren<QWidget *>();
    // findChildren goes to every depth, so the filter also sees widgets inside controls, such as a
    // combo's own line edit.
    for (QWidget *w : controls)
        w->installEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2),
                       static_cast<QWidget *>(BitBtn4)})
        w->installEventFilter(this);
}

void Tfrm_Member_Edit::fillCardClasses()
{
    RzComboBox1->clear();
    // The simplified file's classes are the organisation's, "普通" when it has none.
    const bool simplified = variant == Variant::Simplified;
    // The two variants read card classes from different sources, through different queries.
    db::Query &q = simplified ? *qTemp : *Q_T;
    if ((simplified ? stores::openCardClasses(q, ctx().UserInfo.orgid)
                    : stores::openCardClassProcedure(q))
        == 0) {
        // Column 0 is the item's code and column 1 its shown name.
        for (q.first(); !q.eof(); q.next())
            ui::addCodeItem(RzComboBox1, q.field(0).asString(), q.field(1).asString());
        q.close();
    }
    if (simplified && RzComboBox1->count() == 0)
        ui::addCodeItem(RzComboBox1, QStringLiteral("0"), QStringLiteral("普通"));
    RzComboBox1->setCurrentIndex(RzComboBox1->count() > 0 ? 0 : -1);
    // The card class is shown but cannot be changed here; prepareSave makes sure it still has a
    // choice when the file is saved.
    RzComboBox1->setEnabled(false);
}

void Tfrm_Member_Edit::fillCardTypes()
{
    const UserInfoRecord &user = ctx().UserInfo;
    const bool simplified = variant == Variant::Simplified;
    // Code 0, paying oneself, is always the first entry.
    ui::addCodeItem(ComboBox6, QStringLiteral("0"),
                    simplified ? QStringLiteral("自费") : QStringLiteral("自费卡"));
    const std::pair<QString, const char *> types[]
        = {{user.area_code, simplified ? "[市]医保" : "市医保"},
           {user.province_area_code, simplified ? "[省]医保" : "省医保"},
           {user.cross_region_area_code, simplified ? "[异地]医保" : "省异地"}};
    // Codes follow the position in the table, not the count added. With no province area code, the
    // cross-region entry is still code 3.
    int code = 0;
    for (const auto &[area, name] : types) {
        ++code;
        // The simplified variant treats an area code of only spaces as missing. The procedure
        // variant adds the entry whenever the text is not empty.
        if (!(simplified ? area.trimmed() : area).isEmpty())
            ui::addCodeItem(ComboBox6, QString::number(code), QString::fromUtf8(name));
    }
    ComboBox6->setCurrentIndex(0);
}

void Tfrm_Member_Edit::FormShow()
{
    // The health page, if it already exists, is reloaded for the current member, and the first tab
    // is brought forward.
    Tf_base::FormShow();
    FormResize();
    if (TFrm_Health *page = Frm_Health())
        page->LoadHealth(member);
    PageControl1->setCurrentIndex(0);
}

void Tfrm_Member_Edit::FormDestroy()
{
    Tf_base::FormDestroy();
    // The health page is the module's one; the editor holding it frees it.
    if (TFrm_Health *page = Frm_Health(); page && isAncestorOf(page))
        delete page;
}

void Tfrm_Member_Edit::FormResize()
{
    centreOnScreen();
}

void Tfrm_Member_Edit::centreOnScreen()
{
    // An editor embedded as a child is not moved.
    if (!isWindow())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Centres on the whole primary screen: a 1920×1080 screen and an 820×480 form give the
        // position (550, 300).
        const QRect area = screen->geometry();
        move((area.width() - width()) / 2, (area.height() - height()) / 2);
    }
}

int Tfrm_Member_Edit::ShowModal()
{
    // ModalResult is reset so a result from an earlier showing cannot carry over.
    ModalResult = 0;
    int answered = 0;
    // A custom dialog handler can answer for this class and title without the form being shown.
    if (respondToCustomDialog(plainClassName(this), windowTitle(), &answered, this))
        return answered;
    // The window flags are set before the modal run shows the form, and it is centred again with
    // those flags.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    centreOnScreen();
    return runModal();
}

// ---- loading ----------------------------------------------------------------------

QList<QWidget *> Tfrm_Member_Edit::taggedControls() const
{
    QList<QWidget *> controls;
    // The order is the one findChildren gives, not tag order. Controls tagged SkippedTag are
    // included, so each caller filters them out.
    const QList<QWidget *> children = GroupBox1->findChildren<QWidget *>();
    for (QWidget *w : children)
        if (w->property(TagProperty).isValid())
            controls << w;
    return controls;
}

void Tfrm_Member_Edit::fillControls(const db::Query &row)
{
    ++quiet;
    for (QWidget *control : taggedControls()) {
        const int t = control->property(TagProperty).toInt();
        // A tag past the row's last column leaves its control as it was, so a short row only fills
        // part of the form.
        if (t >= SkippedTag || t >= row.fieldCount())
            continue;
        const QVariant value = row.value(t);
        // SQL nulls become empty text, not the text "0" or any other.
        const QString text = value.isNull() ? QString() : value.toString();
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            edit->setText(text);
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // Editable combos take the text as it stands. Selection lists are matched by item
            // code.
            const int index = IndexOfComboCode(combo, text);
            if (combo->isEditable())
                combo->setEditText(text);
            else if (combo != RzComboBox1 || variant == Variant::Simplified)
                ui::selectIndex(combo, index);
            else if (index >= 0) // the file's card class when the host lists it
                combo->setCurrentIndex(index);
        } else if (auto *date = qobject_cast<QDateEdit *>(control)) {
            date->setDate(dateOf(value));
        }
    }
    // loaded always gets one entry per file column, and the entries past the row's width stay
    // empty.
    loaded.fill(QString(), stores::memberFileColumns().size());
    for (int i = 0; i < row.fieldCount() && i < loaded.size(); ++i)
        loaded[i] = row.value(i).isNull() ? QString() : row.value(i).toString();
    --quiet;
}

void Tfrm_Member_Edit::resetControls()
{
    ++quiet;
    for (QWidget *control : taggedControls()) {
        // Controls tagged SkippedTag keep their content, so the age unit and the nationality
        // search survive a reset.
        if (control->property(TagProperty).toInt() >= SkippedTag)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->clear();
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->isEditable() ? combo->setEditText(QString())
                                : combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        else if (auto *date = qobject_cast<QDateEdit *>(control))
            date->setDate(QDate::currentDate());
    }
    Edit10->clear();
    // Emptying loaded as well means a later memberSlots sends empty reserve columns rather than
    // the previous file's.
    loaded.fill(QString(), stores::memberFileColumns().size());
    --quiet;
}

int Tfrm_Member_Edit::LoadMemberRecord(const QString &CardNo)
{
    // An empty card number, a failed query or no row all return 0 and leave the form unchanged.
    // The caller cannot tell any of these from a load that worked.
    if (CardNo.trimmed().isEmpty())
        return 0;
    if (stores::openMemberByCard(*Q_T, CardNo) != 0 || Q_T->isEmpty())
        return 0;
    // The age is set after the fill, under quiet, so ComboBox7Change does not turn the rounded age
    // back into a birth date over the loaded one.
    fillControls(*Q_T);
    // The age and its unit, whether the file keeps them in one text or in two columns.
    const AgeText age
        = splitStoredAge(loaded.value(stores::MemberAge), loaded.value(stores::MemberAgeUnit));
    ++quiet;
    ComboBox7->setEditText(age.number);
    cbb1->setEditText(age.unit);
    --quiet;
    // A missing or non-numeric id gives 0, which the save and the health page treat as no file.
    member = loaded.value(stores::MemberId).toInt();
    Q_T->close();
    return 0;
}

// ---- saving -----------------------------------------------------------------------

QString Tfrm_Member_Edit::controlValue(QWidget *control) const
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->isEditable() ? combo->currentText() : ui::currentCode(combo);
    if (auto *date = qobject_cast<QDateEdit *>(control))
        return dateText(date->date());
    return QString();
}

QStringList Tfrm_Member_Edit::memberSlots() const
{
    QStringList values;
    // Every slot starts empty, so a slot that no control fills goes to the procedure as empty
    // text.
    for (int i = 0; i < stores::MemberUpdateSlots; ++i)
        values << QString();
    for (QWidget *control : taggedControls()) {
        const int t = control->property(TagProperty).toInt();
        // Only tags below the slot count are written; SkippedTag controls fall outside it.
        if (t < stores::MemberUpdateSlots)
            values[t] = controlValue(control);
    }
    const ModuleContext &c = ctx();
    // The age slot is written last, whatever a tagged control put there, in the number-tab-unit
    // form that splitStoredAge reads back.
    values[stores::MemberAge] = ComboBox7->currentText() + QLatin1Char('\t') + cbb1->currentText();
    // The reserve columns the screen does not show go back as they were loaded.
    for (const int unshown : {stores::MemberPurpose, stores::MemberGoods, stores::MemberGoods2})
        values[unshown] = loaded.value(unshown);
    values[stores::MemberRegDate] = QString::number(c.UnitId);
    values[stores::MemberEndDate] = QStringLiteral("2099-12-31");
    values[stores::MemberState] = QStringLiteral("1");
    values[stores::MemberLastDate] = QString::number(c.PersonId);
    return values;
}

bool Tfrm_Member_Edit::checkEntries()
{
    auto refuse = [](QWidget *focus, const QString &text, const QString &title) {
        ShowMessageBox(text, title, QStringLiteral("wring"), 1);
        focus->setFocus();
        return false;
    };
    const QString tip = QStringLiteral("提示");
    // Checks run in a fixed order and stop at the first failure, so the operator fixes one field
    // at a time.
    if (Edit1->text().trimmed().isEmpty())
        return refuse(Edit1, QStringLiteral("就诊卡号不能为空！"), tip);
    const std::pair<QComboBox *, const char *> lists[]
        = {{ComboBox6, "请选择医保卡类型！"},  {ComboBox9, "请选择婚姻状态！"},
           {ComboBox5, "请选择证件类型！"},    {ComboBox4, "请选择职业！"},
           {ComboBox11, "请选择与患者关系！"}, {ComboBox10, "请选择联系人电话类别！"}};
    // Only a list with no selection fails, which means an empty list or an index of -1.
    for (const auto &[combo, text] : lists)
        if (combo->currentIndex() < 0)
            return refuse(combo, QString::fromUtf8(text), tip);
    // Sex is an editable combo, so it is checked by its text rather than by its index.
    if (ComboBox3->currentText().trimmed().isEmpty())
        return refuse(ComboBox3, QStringLiteral("请选择性别！"), tip);
    // Address and phone are required only when a contact name is given.
    if (!Edit17->text().trimmed().isEmpty()) {
        if (Edit18->text().trimmed().isEmpty())
            return refuse(Edit18, QStringLiteral("填写了联系人姓名时，联系人地址不允许为空！"),
                          messageCaption());
        if (Edit7->text().trimmed().isEmpty())
            return refuse(Edit7, QStringLiteral("填写了联系人姓名时，联系人电话不允许为空！"),
                          messageCaption());
    }
    // Only a resident identity number has a check digit to test.
    if (ui::currentCode(ComboBox5) == ResidentIdCard) {
        // CheckIdNumber's empty answer means the number passed; any other text is the message
        // shown.
        const QString error = CheckIdNumber(Edit6->text().trimmed());
        if (!error.isEmpty())
            return refuse(Edit6, error, QStringLiteral("错误"));
    }
    return true;
}

bool Tfrm_Member_Edit::requireChoices()
{
    for (QWidget *control : taggedControls()) {
        auto *combo = qobject_cast<QComboBox *>(control);
        // Only tagged, non-editable lists below SkippedTag are tested; the first without a choice
        // stops the save.
        if (!combo || combo->isEditable() || combo->currentIndex() >= 0
            || combo->property(TagProperty).toInt() >= SkippedTag)
            continue;
        ShowMessageBox(QStringLiteral("请选择记录"), QStringLiteral("提示"),
                       QStringLiteral("wring"), 1);
        combo->setFocus();
        return false;
    }
    return true;
}

void Tfrm_Member_Edit::prepareSave()
{
    // The disabled card-class list cannot be set by the operator, so it falls back to its first
    // entry. Otherwise requireChoices would stop the save on a control the operator cannot reach.
    if (RzComboBox1->currentIndex() < 0 && RzComboBox1->count() > 0)
        RzComboBox1->setCurrentIndex(0);
}

void Tfrm_Member_Edit::BitBtn1Click()
{
    prepareSave();
    if (!checkEntries())
        return;
    // Only an answer of 1, confirming, goes on to write the file.
    if (ShowMessageBox(QStringLiteral("确定要保存吗？"), QStringLiteral("提示"),
                       QStringLiteral("question"), 2)
        != 1)
        return;
    saveFile();
}

void Tfrm_Member_Edit::saveFile()
{
    // requireChoices runs here and not in BitBtn1Click, so it is part of the writing step that
    // subclasses can replace.
    if (!requireChoices())
        return;
    if (stores::callMemberUpdate(*Q_T, memberSlots(), ctx().ProcCallPrefix) != 0)
        return;
    // The procedure answers with a row whose first column is a status and whose second is a
    // message. Any other shape counts as a failure.
    if (!Q_T->isOpen() || Q_T->isEmpty() || Q_T->fieldCount() < 2) {
        ShowApiMessageBox(QStringLiteral("保存失败"), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // A nonzero status shows the procedure's own message and keeps the form open.
    if (Q_T->field(0).asInteger() != 0) {
        ShowApiMessageBox(Q_T->field(1).asString(), QStringLiteral("提示"), MB_ICONERROR);
        return;
    }
    // The procedure may give back the card number and the member id it used. An id of 0 or less
    // keeps the member already known.
    if (Q_T->hasField(QStringLiteral("cardno")))
        Edit1->setText(Q_T->field(QStringLiteral("cardno")).asString());
    if (Q_T->hasField(QStringLiteral("id")) && Q_T->field(QStringLiteral("id")).asInteger() > 0)
        member = Q_T->field(QStringLiteral("id")).asInteger();
    // The query is closed before the health page saves. If that save fails, the file is already
    // written but the form stays open with no success message.
    Q_T->close();
    if (!saveHealth())
        return;
    ShowApiMessageBox(QStringLiteral("修改成功！"), QStringLiteral("提示"), MB_ICONINFORMATION);
    closeWith(1);
}

bool Tfrm_Member_Edit::saveHealth()
{
    TFrm_Health *page = Frm_Health();
    // With no page, because the health tab was never opened, there is nothing to save, and this
    // counts as success.
    if (!page)
        return true;
    // The page saves under the member id, which saveFile may just have taken from the procedure.
    page->key = member;
    return page->SaveData() == 0;
}

void Tfrm_Member_Edit::BitBtn4Click()
{
    prepareSave();
    // Checks only: there is no confirmation and no write, and the form closes with result 1 as
    // after a save.
    if (checkEntries())
        closeWith(1);
}

void Tfrm_Member_Edit::BitBtn2Click()
{
    closeWith(2);
}

// ---- the health tab ---------------------------------------------------------------

void Tfrm_Member_Edit::PageControl1Change()
{
    // Only switching to the health tab does any work.
    if (PageControl1->currentWidget() != TabSheet2)
        return;
    // The page is the module's shared one and is created on the first visit. It is moved into this
    // tab and added to its layout once, since it may belong to another widget or be here already.
    QPointer<TFrm_Health> &page = Frm_Health();
    if (!page)
        page = new TFrm_Health(TabSheet2);
    if (page->parentWidget() != TabSheet2)
        page->setParent(TabSheet2);
    if (TabSheet2->layout()->indexOf(page) < 0)
        TabSheet2->layout()->addWidget(page);
    page->show();
    // Each visit reloads the page for the current member, so changes made since the last visit are
    // shown.
    page->LoadHealth(member);
}

// ---- entry aids -------------------------------------------------------------------

void Tfrm_Member_Edit::Edit2Enter(QLineEdit *edit)
{
    // The input method the operator works with in texts (kept for the platform's IME).
    edit->setProperty("imeName", ReadOperatorImeName());
}

void Tfrm_Member_Edit::Edit2Exit()
{
    const QString name = Edit2->text();
    // An emptied name leaves the old initials in place.
    if (!name.trimmed().isEmpty())
        Edit3->setText(GetPinyinInitials(name));
}

void Tfrm_Member_Edit::DateTimePicker1Change()
{
    // A date set by loading or by ComboBox7Change does not recompute the age. That would replace a
    // typed "2 月" (60 days back) with floor(60 / 30.4375) = "1 月".
    if (quiet)
        return;
    const AgeText age = ageOnBirthDateChange(DateTimePicker1->date(), QDate::currentDate());
    ++quiet;
    ComboBox7->setEditText(age.number);
    cbb1->setEditText(age.unit);
    --quiet;
}

// There is no quiet check: leaving the picker always rewrites the age by the exit rules, such as
// "12 月" where a change gave "11 月" at 365 days.
void Tfrm_Member_Edit::DateTimePicker1Exit()
{
    const AgeText age = ageOnBirthDateExit(DateTimePicker1->date(), QDateTime::currentDateTime());
    ++quiet;
    ComboBox7->setEditText(age.number);
    cbb1->setEditText(age.unit);
    --quiet;
}

void Tfrm_Member_Edit::ComboBox7Change()
{
    if (quiet)
        return;
    const QDate birth
        = birthDateOfAge(ComboBox7->currentText(), cbb1->currentText(), QDate::currentDate());
    // An unknown unit leaves the birth date as it is.
    if (!birth.isValid())
        return;
    // quiet keeps DateTimePicker1Change from rewriting the typed age from the derived date.
    ++quiet;
    DateTimePicker1->setDate(birth);
    --quiet;
}

void Tfrm_Member_Edit::cbb1Change()
{
    // Changing the unit recomputes the birth date from the same number.
    ComboBox7Change();
}

void Tfrm_Member_Edit::Edit17DblClick()
{
    // The patient's own name, address and phone are copied into the contact fields only when the
    // phone category is the first entry and the field is empty.
    if (Edit17->text().isEmpty() && ComboBox10->currentIndex() == 0)
        Edit17->setText(Edit2->text());
}

void Tfrm_Member_Edit::Edit18DblClick()
{
    if (Edit18->text().isEmpty() && ComboBox10->currentIndex() == 0)
        Edit18->setText(Edit5->text());
}

void Tfrm_Member_Edit::Edit7DblClick()
{
    if (Edit7->text().isEmpty() && ComboBox10->currentIndex() == 0)
        Edit7->setText(Edit8->text());
}

// The current address and the registered address copy into each other, each only into an empty
// field.
void Tfrm_Member_Edit::Edit15DblClick()
{
    if (Edit15->text().isEmpty())
        Edit15->setText(Edit5->text());
}

void Tfrm_Member_Edit::Edit5DblClick()
{
    if (Edit5->text().isEmpty())
        Edit5->setText(Edit15->text());
}

bool Tfrm_Member_Edit::keyPressed(QObject *watched, int key)
{
    // Only Enter and Return are used. They move the focus to the next control, and the key is
    // consumed so it does not also reach the control.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

bool Tfrm_Member_Edit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *combo = qobject_cast<QComboBox *>(watched);
        // While a combo's list is open, keys go to the list, so Enter picks an item instead of
        // moving on.
        if (combo && combo->view()->isVisible())
            break;
        // The postcode takes six characters; backspace, Enter and "." always pass.
        if (watched == Edit4 && Edit4->text().size() > 5 && !key->text().isEmpty()
            && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Return
            && key->key() != Qt::Key_Enter && key->text() != QStringLiteral("."))
            return true;
        if (keyPressed(watched, key->key()))
            return true;
        break;
    }
    case QEvent::FocusIn:
        // The three text fields take the operator's input method on focus.
        if (watched == Edit2 || watched == Edit5 || watched == Edit9)
            Edit2Enter(static_cast<QLineEdit *>(watched));
        break;
    case QEvent::FocusOut: {
        // Leaving for another control of the screen, not for another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Losing focus to another window or to a popup does not count as leaving the field, so the
        // initials and the age are not recomputed then.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        if (watched == Edit2)
            Edit2Exit();
        else if (watched == DateTimePicker1)
            DateTimePicker1Exit();
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == Edit5)
            Edit5DblClick();
        else if (watched == Edit7)
            Edit7DblClick();
        else if (watched == Edit15)
            Edit15DblClick();
        else if (watched == Edit17)
            Edit17DblClick();
        else if (watched == Edit18)
            Edit18DblClick();
        break;
    default:
        break;
    }
    // Keys this filter does not consume, and every other event, go on to the base form's filter.
    return Tf_base::eventFilter(watched, event);
}

HTSYS_REGISTER_FORM(Tfrm_Member_Edit)

} // namespace htsys
