/*
 * Runs the insurance card-reading dialog. The operator picks a medical certificate type from the
 * code dictionary; the matching reader is then called, or a typed identity number is taken, and
 * the answer is parsed into a ReadValues. Those values, with the insured area put into the
 * context's InsuredPerson, feed Tx1101QueryPsnInfo. When it returns 0, showPerson fills the panels
 * from ctx().InsuredPerson and confirm is enabled. The dialog ends with 1 for confirm or a passed
 * cardless-refund check, and with 2 for cancel or Escape.
 */
#include "person/Read_Card_No.h"

#include "AccessCodes.h"
#include "AuxLibraries.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "TextRoutines.h"
#include "stores/CodeDictionaryStore.h"
#include "transactions/InsuredPerson.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// The certificate type of an identity number: "01" for the 15 and 18 character forms.
QString certTypeOf(const QString &number)
{
    // Example: an 18-character number gives "01"; a 16-character one gives "99".
    return number.size() == 15 || number.size() == 18 ? QStringLiteral("01") : QStringLiteral("99");
}

bool isTrue(const ordered_json &value)
{
    // A JSON true counts, as does text reading "true" in any case with spaces around it; "1" or
    // "yes" does not.
    if (value.is_boolean())
        return value.get<bool>();
    return jsonText(value).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int integerOf(const ordered_json &value)
{
    // Text that is not a whole number, such as an empty one, gives 0 from QString::toInt.
    return jsonText(value).trimmed().toInt();
}

// The panels of the person, in the order of the form: label, panel.
const QList<QPair<QString, QString>> PersonPanels = {
    {"人员编码：", "Panel1"},    {"人员姓名：", "Panel2"},    {"性别：", "Panel3"},
    {"证件号码：", "Panel4"},    {"证件类型：", "Panel12"},   {"民族：", "Panel13"},
    {"出生日期：", "Panel5"},    {"参保日期：", "Panel7"},    {"年龄：", "Panel8"},
    {"人员类别：", "Panel14"},   {"险种：", "Panel15"},       {"参保状态：", "Panel11"},
    {"公务员标志：", "Panel16"}, {"参保地区划：", "Panel9"},  {"单位名称：", "Panel10"},
    {"账户余额*：", "Panel6"},   {"其中 本年*：", "Panel18"}, {"历年*：", "Panel19"},
};

} // namespace

Tfrm_Read_Card_No::Tfrm_Read_Card_No(QWidget *parent)
    : Tf_base(parent)
{
    // Its opener frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("frm_Read_Card_No"));
    setWindowTitle(QStringLiteral("医保读卡"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(16);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    RadioGroup1 = new ui::RadioGroup(QStringLiteral("选择持卡类型"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    layout->addWidget(RadioGroup1);

    auto *row = new QHBoxLayout;
    Edit1 = ui::makeEdit(this, "Edit1");
    Edit1->setVisible(false);
    BitBtn1 = ui::makeButton(this, "BitBtn1", "读卡[&R]");
    BitBtn3 = ui::makeButton(this, "BitBtn3", "确定[&O]");
    BitBtn2 = ui::makeButton(this, "BitBtn2", "取消[&C]");
    CheckBox2 = ui::makeCheckBox(this, "CheckBox2", "使用无卡退费");
    // Enter on a focused button presses it, as on the dialog it stands for.
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn2})
        b->setAutoDefault(true);
    BitBtn3->setEnabled(false);
    row->addWidget(Edit1, 1);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn3);
    row->addWidget(BitBtn2);
    row->addWidget(CheckBox2);
    layout->addLayout(row);

    auto *grid = new QGridLayout;
    int n = 0;
    for (const auto &[caption, name] : PersonPanels) {
        // Three label and value pairs fill each row. Entry n sits at row n/3, with its label in
        // column (n%3)*2 and its value one column to the right. Entry 4 goes to row 1, columns 2
        // and 3, and the 18 entries fill six rows.
        auto *label = ui::makeLabel(this, QStringLiteral("Label%1").arg(n + 1), caption);
        auto *value = new QLabel(this);
        value->setObjectName(name);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setMinimumWidth(180);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (caption.endsWith(QStringLiteral("*："))) {
            // The balances stand out.
            for (QLabel *l : {label, value})
                l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        }
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, n / 3, (n % 3) * 2);
        grid->addWidget(value, n / 3, (n % 3) * 2 + 1);
        panels.insert(name, value);
        ++n;
    }
    layout->addLayout(grid);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ADOQuery1 = new db::Query(nullptr, this);

    connect(RadioGroup1, &ui::RadioGroup::itemIndexChanged, this,
            &Tfrm_Read_Card_No::RadioGroup1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &Tfrm_Read_Card_No::Edit1KeyPress);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_Read_Card_No::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_Read_Card_No::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_Read_Card_No::BitBtn2Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &Tfrm_Read_Card_No::CheckBox2Click);
    FormCreate();
}

// ---- creation --------------------------------------------------------------------

void Tfrm_Read_Card_No::FormCreate()
{
    Tf_base::FormCreate();
    ModuleContext &c = ctx();
    // The default certificate type is part of the organisation's configuration.
    EnsureInsuranceConfig(c.WorkNo);
    ADOQuery1->setConnection(c.MainConnection);
    // Each dictionary row becomes an item captioned dmmc that carries its dmsb code; when
    // openCodes fails, the group stays empty.
    if (stores::openCodes(*ADOQuery1, QStringLiteral("mdtrt_cert_type")) == 0) {
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next())
            RadioGroup1->addItem(
                ADOQuery1->field(QStringLiteral("dmmc")).asString(),
                CreateCodeItem(ADOQuery1->field(QStringLiteral("dmsb")).asString(),
                               ADOQuery1->field(QStringLiteral("dmmc")).asString()));
    }
    RadioGroup1->setColumns(qMax(1, RadioGroup1->count()));
    // Choosing the organisation's default type reads nothing; any other first choice of a
    // voucher or card reads at once.
    const int index = IndexOfRadioCode(RadioGroup1, c.CertType);
    // The organisation's default type is chosen when found, else the first item; with no items,
    // nothing is chosen.
    if (RadioGroup1->count() > 0)
        RadioGroup1->setItemIndex(index >= 0 ? index : 0);
}

int Tfrm_Read_Card_No::ShowModal()
{
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return runModal();
}

void Tfrm_Read_Card_No::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes with the cancel result, as 取消 does.
        BitBtn2Click();
        return;
    }
    Tf_base::keyPressEvent(event);
}

// ---- the operator's choices ------------------------------------------------------

void Tfrm_Read_Card_No::RadioGroup1Click()
{
    const QString code = RadioGroup1->itemCode(RadioGroup1->itemIndex()).Code;
    // Type 02 reads nothing: the field appears empty for a typed number, which Enter then reads.
    // Focus is set only once the dialog shows, since FormCreate chooses an item before it is on
    // screen.
    if (code == QLatin1String("02")) {
        Edit1->setVisible(true);
        Edit1->clear();
        if (isVisible())
            Edit1->setFocus();
        return;
    }
    // The code as a number: "01" gives 1, "03" gives 3 and "99" gives 99; every other code leaves
    // the dialog as it is.
    const int kind = code.toInt();
    if (kind != 1 && kind != 3 && kind != 99)
        return;
    Edit1->setVisible(false);
    if (code != ctx().CertType)
        BitBtn1Click();
}

void Tfrm_Read_Card_No::Edit1KeyPress()
{
    if (!Edit1->text().trimmed().isEmpty())
        BitBtn1Click();
}

void Tfrm_Read_Card_No::BitBtn1Click()
{
    ModuleContext &c = ctx();
    // Nothing read yet: "确定" must not confirm the person of an earlier read.
    BitBtn3->setEnabled(false);
    EnsureInsuranceConfig(c.WorkNo);
    // Cleared before the read, so a failed read cannot leave an earlier person's insured area in
    // the context.
    c.InsuredPerson.insuplc_admdvs.clear();

    ReadValues v;
    v.mdtrtCertType = RadioGroup1->itemCode(RadioGroup1->itemIndex()).Code;
    v.begntime = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Both voucher types send one request built from the institution, the work number and the
    // operator name, and differ only in the function code; the same text then holds the answer
    // that applyVoucherAnswer parses.
    if (v.mdtrtCertType == QLatin1String("01") || v.mdtrtCertType == QLatin1String("99")) {
        QString text = c.InstitutionCode + QStringLiteral("|01101|001|") + c.WorkNo
                       + QLatin1Char('|') + c.OperatorName + QStringLiteral("|001|abc|")
                       + QStringLiteral("|||");
        const QString function = v.mdtrtCertType == QLatin1String("01") ? QStringLiteral("3116")
                                                                        : QStringLiteral("3117");
        // A non-zero return or a refused answer ends the read with confirm still disabled.
        if (CallReadCardInfo(text, function) != 0 || !applyVoucherAnswer(text, v))
            return;
    } else if (v.mdtrtCertType == QLatin1String("02")) {
        // The typed text, untrimmed, is both the certificate number sent and the person's identity
        // number.
        v.mdtrtCertNo = v.certno = Edit1->text();
        v.psnCertType = certTypeOf(v.certno);
    } else if (v.mdtrtCertType == QLatin1String("03")) {
        QString text = c.CardType;
        if (CallReadCardInfo(text, QStringLiteral("1113")) != 0 || !applyCardAnswer(text, v))
            return;
    }
    // Whatever area the answer gave, possibly none, is in the context before the person query
    // runs.
    c.InsuredPerson.insuplc_admdvs = v.insuredArea;

    // A non-zero result stops here and leaves confirm disabled, so any earlier panels stay on
    // screen but cannot be confirmed.
    if (Tx1101QueryPsnInfo(*ADOQuery1, c.WorkNo, v.mdtrtCertType, v.mdtrtCertNo, v.cardSn,
                           v.begntime, v.psnCertType, v.certno, v.psnName)
        != 0)
        return;
    showPerson();
    BitBtn3->setEnabled(true);
    // With auto-default on the buttons, Enter now confirms the person just shown.
    BitBtn3->setFocus();
}

void Tfrm_Read_Card_No::BitBtn3Click()
{
    closeWith(1);
}

void Tfrm_Read_Card_No::BitBtn2Click()
{
    closeWith(2);
}

void Tfrm_Read_Card_No::CheckBox2Click(bool checked)
{
    if (!checked)
        return;
    if (ShowInputBox(QStringLiteral("无卡退费"), QStringLiteral("请输入密码进行验证  "), QString(),
                     true)
        == access::CardlessConfirmationCode) {
        // The right password ends the dialog as confirmed without any card read.
        closeWith(1);
        return;
    }
    // The box is unticked with its signals blocked, so the untick does not run this slot again.
    const QSignalBlocker block(CheckBox2);
    CheckBox2->setChecked(false);
}

// ---- the reader's answers --------------------------------------------------------

void Tfrm_Read_Card_No::refuseRead(const QString &text)
{
    ShowMessageBox(text, messageCaption(), QStringLiteral("error"), 1);
}

// The voucher reader answers a voucher, or the card it met instead ("hz").
bool Tfrm_Read_Card_No::applyVoucherAnswer(const QString &answer, ReadValues &v)
{
    // With no callback and exceptions off, text that is not valid JSON gives a discarded value,
    // which is not an object.
    const ordered_json root = ordered_json::parse(answer.toStdString(), nullptr, false);
    if (!root.is_object())
        return true; // nothing to take: the query goes out with the type alone
    if (root.contains("hz")) {
        // With "hz" present, cardtype 1 or 2 sends the answer to applyCardJson and turns the type
        // into 03. Cardtype 3 goes on as a voucher, and any other cardtype returns true with
        // nothing taken.
        const int cardType = integerOf(jsonMember(root, "cardtype"));
        if (cardType == 1 || cardType == 2) {
            if (!applyCardJson(answer, v))
                return false;
            v.mdtrtCertType = QStringLiteral("03");
            return true;
        }
        if (cardType != 3)
            return true;
    }
    // A code other than 0 refuses the read with the reader's message.
    if (integerOf(jsonMember(root, "code")) != 0) {
        refuseRead(memberText(root, "message"));
        return false;
    }
    const ordered_json &data = jsonMember(root, "data");
    if (!data.is_object()) {
        // A success without the voucher's data: nothing to identify the person by.
        refuseRead(answer);
        return false;
    }
    v.mdtrtCertNo = memberText(data, "ecToken");
    v.psnCertType = memberText(data, "idType");
    v.certno = memberText(data, "idNo");
    v.psnName = memberText(data, "userName");
    v.insuredArea = memberText(data, "insuOrg");
    return true;
}

// A card as JSON: "Success" must be true.
bool Tfrm_Read_Card_No::applyCardJson(const QString &answer, ReadValues &v)
{
    const ordered_json root = ordered_json::parse(answer.toStdString(), nullptr, false);
    if (!root.is_object())
        return true;
    // A Success that is not true refuses the read with the reader's Message.
    if (!isTrue(jsonMember(root, "Success"))) {
        refuseRead(memberText(root, "Message"));
        return false;
    }
    v.mdtrtCertNo = memberText(root, "CardNum");
    v.cardSn = memberText(root, "CardIDCode");
    // The area is the first six characters of CardIDCode; a shorter code gives the whole of it.
    v.insuredArea = v.cardSn.left(6);
    v.certno = memberText(root, "IDNum");
    v.psnName = memberText(root, "Name");
    v.psnCertType = certTypeOf(v.certno);
    return true;
}

// The card reader answers JSON or "~"/"|"-separated fields.
bool Tfrm_Read_Card_No::applyCardAnswer(const QString &answer, ReadValues &v)
{
    if (answer.contains(QLatin1Char('{')))
        return applyCardJson(answer, v);
    QString text = answer;
    // Both separators split alike: "a~b|c" gives three fields.
    text.replace(QLatin1Char('~'), QLatin1Char('|'));
    const QStringList fields = SplitUtf8String(text, QStringLiteral("|"));
    // The identity number and the name are fields 4 and 5 in both layouts.
    if (fields.size() < 6) {
        // Fewer than six fields cannot hold the name, so the raw answer is shown as the refusal.
        refuseRead(answer);
        return false;
    }
    // A first field of 32 characters marks the layout where the card serial and the certificate
    // number are fields 0 and 1; otherwise they are fields 1 and 3.
    if (fields[0].size() == 32) {
        v.cardSn = fields[0];
        v.mdtrtCertNo = fields[1];
    } else {
        v.cardSn = fields[1];
        v.mdtrtCertNo = fields[3];
    }
    v.certno = fields[4];
    v.psnName = fields[5];
    v.insuredArea = v.cardSn.left(6);
    v.psnCertType = certTypeOf(v.certno);
    return true;
}

// ---- the person ------------------------------------------------------------------

void Tfrm_Read_Card_No::showPerson()
{
    // Shows what the person query left in the context, not the ReadValues of the read.
    const TYBGRXX &p = ctx().InsuredPerson;
    // An odd gender code shows 男, while an even or non-numeric one shows 女 ("1" gives 男, "2" gives
    // 女). Only status "1" shows 正常, and only flag "1" shows 公务员. The balances have two decimals,
    // so 12.5 shows as 12.50.
    auto set = [this](const char *name, const QString &text) {
        panels.value(QString::fromLatin1(name))->setText(text);
    };
    set("Panel1", p.psn_no);
    set("Panel2", p.psn_name);
    set("Panel3", p.gend.trimmed().toInt() % 2 == 1 ? QStringLiteral("男") : QStringLiteral("女"));
    set("Panel4", p.certno);
    set("Panel12", p.psn_cert_type);
    set("Panel13", p.naty);
    set("Panel5", p.brdy);
    set("Panel7", p.psn_insu_date);
    set("Panel8", QString::number(p.age) + QStringLiteral(" 岁"));
    set("Panel14", p.psn_type);
    set("Panel15", p.insutype);
    set("Panel11",
        p.psn_insu_stas == QLatin1String("1") ? QStringLiteral("正常") : QStringLiteral("停保"));
    set("Panel16", p.cvlserv_flag == QLatin1String("1") ? QStringLiteral("公务员")
                                                        : QStringLiteral("非公务员"));
    set("Panel9", p.insuplc_admdvs);
    set("Panel10", p.emp_name);
    set("Panel6", QString::asprintf("%0.2f", p.balc));
    set("Panel18", QString::asprintf("%0.2f", double(p.curYearBalance)));
    set("Panel19", QString::asprintf("%0.2f", double(p.lastYearsBalance)));
}

int ShowReadCardDialog()
{
    int result = 0;
    // When respondToCustomDialog answers for the dialog, its result is used without showing the
    // form, and again only 1 counts as success.
    if (respondToCustomDialog(QStringLiteral("Tfrm_Read_Card_No"), QStringLiteral("医保读卡"),
                              &result))
        return result == 1 ? 0 : -1;
    Tfrm_Read_Card_No form;
    return form.ShowModal() == 1 ? 0 : -1;
}

} // namespace htsys
