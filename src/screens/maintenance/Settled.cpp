/*
 * A fixed-size dialog that points the module at a test platform. The operator picks a preset
 * server address and enters an institution code and secret, and OK switches the platform and signs
 * in. The constructor builds the widgets and calls FormCreate, which fills the address list. exec
 * calls FormShow each time, so the fields show the current context before the dialog runs. The
 * restore button is shown only in the test environment and returns to the formal platform.
 */
#include "maintenance/Settled.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Query.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

const QString ConfigIni = QStringLiteral("config.ini");
const QString Section = QStringLiteral("ZHYB");

} // namespace

// Item 1 reads test_url_city and any other item reads test_url_province. A blank or
// whitespace-only configured value falls back to the built-in address for that item.
QString Tfrm_settled::presetAddress(int item)
{
    const QString key
        = item == 1 ? QStringLiteral("test_url_city") : QStringLiteral("test_url_province");
    const QString configured = ReadIniString(Section, key, ConfigIni).trimmed();
    if (!configured.isEmpty())
        return configured;
    return item == 1 ? QStringLiteral("http://10.86.160.1:80")
                     : QStringLiteral("http://10.85.160.1:80");
}

Tfrm_settled::Tfrm_settled(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_settled"));
    setWindowTitle(QStringLiteral("临时测试环境配置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint);
    ADOQuery1 = new db::Query(nullptr, this);
    ComboBox1 = ui::makeDropDown(this, QStringLiteral("ComboBox1"));
    Edit1 = ui::makeEdit(this, QStringLiteral("Edit1"));
    Edit2 = ui::makeEdit(this, QStringLiteral("Edit2"));
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("恢复正式环境"));
    Label5 = ui::makeLabel(this, QStringLiteral("Label5"),
                           QStringLiteral("使用测试环境进行测试，只需要设置一下以下参数。"));
    Label4 = ui::makeLabel(this, QStringLiteral("Label4"),
                           QStringLiteral("注意每次测试完－必须重启软件才能正常去结算。"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("测试服务器地址："), ComboBox1);
    form->addRow(QStringLiteral("测试机构编码："), Edit1);
    form->addRow(QStringLiteral("测试密钥："), Edit2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label5);
    layout->addLayout(form);
    layout->addWidget(Label4);
    layout->addLayout(buttons);
    ComboBox1->setMinimumWidth(420);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_settled::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_settled::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_settled::BitBtn3Click);
    // FormCreate runs once here, after every widget it fills exists.
    FormCreate();
}

Tfrm_settled::~Tfrm_settled() = default;

void Tfrm_settled::FormCreate()
{
    // BitBtn1Click and BitBtn3Click pass this query, on the main connection, to the platform
    // switch and the sign-in.
    ADOQuery1->setConnection(ctx().MainConnection);
    // Item order matters: index 0 is the province address and index 1 the city address, and
    // FormShow picks between them by index.
    ui::addCodeItem(ComboBox1, presetAddress(0),
                    QStringLiteral("浙江省(含嘉兴台州等)预发地址：") + presetAddress(0));
    ui::addCodeItem(ComboBox1, presetAddress(1),
                    QStringLiteral("杭州市预发地址：") + presetAddress(1));
    EnsureInsuranceConfig(ctx().WorkNo);
}

void Tfrm_settled::FormShow()
{
    const ModuleContext &c = ctx();
    // A pooling area code starting with 3301, such as 330102, selects the city item at index 1.
    // Any other code, including an empty one, selects index 0.
    ComboBox1->setCurrentIndex(c.PoolingAreaCode.left(4) == QLatin1String("3301") ? 1 : 0);
    Edit1->setText(c.InstitutionCode);
    Edit2->setText(c.TestPlatformSecret);
    // With no secret in the context, the secret saved by the last successful OK is offered.
    if (Edit2->text().trimmed().isEmpty())
        Edit2->setText(ReadIniString(Section, QStringLiteral("secret_temp"), ConfigIni));
    BitBtn3->setVisible(inTestEnvironment());
}

int Tfrm_settled::exec()
{
    FormShow();
    int result = 0;
    // When respondToCustomDialog answers the dialog, its result is returned and the dialog is
    // never shown, though FormShow has already run.
    if (respondToCustomDialog(QStringLiteral("Tfrm_settled"), windowTitle(), &result, this))
        return result;
    return QDialog::exec();
}

void Tfrm_settled::BitBtn1Click()
{
    ModuleContext &c = ctx();
    // The insurance type is taken before the switch and sign-in and put back only after a
    // successful sign-in.
    const QString insuranceType = c.InsuredPerson.insutype;
    switchToTestPlatform(*ADOQuery1, c.WorkNo,
                         {ui::currentCode(ComboBox1), Edit1->text(), Edit2->text()});
    // A nonzero result is a failed sign-in. The last response is shown, the dialog stays open and
    // the secret is not saved, though the switch has already been made.
    if (Tx9001SignIn(*ADOQuery1, c.WorkNo, QStringLiteral("00-00-00-00-00"),
                     QStringLiteral("127.0.0.1"))
        != 0) {
        ShowApiMessageBox(c.LastResponse, messageCaption(), MB_OK | MB_ICONWARNING);
        return;
    }
    ShowApiMessageBox(QStringLiteral("签到成功，签到号为：") + c.SignInNo, messageCaption(),
                      MB_OK | MB_ICONWARNING);
    c.InsuredPerson.insutype = insuranceType;
    WriteIniString(Section, QStringLiteral("secret_temp"), Edit2->text(), ConfigIni);
    done(QDialog::Accepted);
}

void Tfrm_settled::BitBtn2Click()
{
    done(QDialog::Rejected);
}

void Tfrm_settled::BitBtn3Click()
{
    // A nonzero result leaves the dialog open without any message from here.
    if (returnFromTestPlatform(*ADOQuery1) != 0)
        return;
    ShowApiMessageBox(QStringLiteral("已恢复正式环境。"), messageCaption(),
                      MB_OK | MB_ICONINFORMATION);
    done(QDialog::Accepted);
}

HTSYS_REGISTER_FORM(Tfrm_settled)

} // namespace htsys
