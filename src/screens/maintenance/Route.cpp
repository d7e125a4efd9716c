/*
 * A maintenance form for this machine's network path to the platform, with four tabs: hosts-file
 * editing, static routes, port forwarding and a read-only reference text. The hosts file is read
 * into Memo1 together with its encoding, extended by lines for the maker's server or by lines
 * fetched from that server, and written back in the same encoding. Each line of Memo2 is a route
 * destination which, with the gateway in Edit2, becomes an os command that is run at once or first
 * written to routeAdd.txt or routeDel.txt and run later. An added route is made to last past a
 * restart by writing and enabling a unit, and a deleted route's unit is disabled and removed
 * first. Every command goes through os::services().runCommand with CommandTimeoutMs, and each
 * failure is shown with the command and its reason.
 */
#include "maintenance/Route.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "MakerFiles.h"
#include "PlatformServices.h"
#include "RunGuard.h"
#include "Settings.h"
#include "TextFiles.h"
#include "os/HostsFile.h"
#include "os/OsServices.h"
#include "os/RouteUnits.h"
#include "widgets/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeEdit;
using ui::makeLabel;
using ui::makeMemo;

namespace {

// The caption of every message box on this form.
const QString Caption = QStringLiteral("Qvora软件");
// Read for [route] hosts and [maker] ip.
const QString ConfigIni = QStringLiteral("config.ini");

// Where the deployment's values come from: the hosts file's path, the maker's server address.
QString configuredHostsPath()
{
    const QString path
        = ReadIniString(QStringLiteral("route"), QStringLiteral("hosts"), ConfigIni).trimmed();
    // A blank or missing setting falls back to the platform's default hosts path.
    return path.isEmpty() ? os::defaultHostsFilePath() : path;
}

// The maker's server address as the deployment names it: [maker] ip as written.
QString configuredMakerAddress()
{
    return ReadIniString(QStringLiteral("maker"), QStringLiteral("ip"), ConfigIni).trimmed();
}

bool isAddress(const QString &text)
{
    return os::isIPv4Address(text) || os::isIPv6Address(text);
}

// The maker's server address: [maker] ip, else the web server's host when that is an address;
// empty when neither names one.
QString makerServerAddress()
{
    const QString configured = configuredMakerAddress();
    // A configured value that is not an address gives an empty result rather than falling back to
    // the web server's host.
    if (!configured.isEmpty())
        return isAddress(configured) ? configured : QString();
    const QString host = QUrl(makerWebServer()).host();
    // Only an IPv4 host counts here, so a host name or an IPv6 host leaves the route memo empty.
    return os::isIPv4Address(host) ? host : QString();
}

// The reference lines of the platforms' private network: host-file lines grouped by
// environment, then the card decryption service's settings.
const char *ReferenceText = R"(#浙江省医保平台（生产）
10.85.159.1 ybj.platform.example
10.85.159.2 mbs.platform.example
#浙江省医保平台（预发）
10.85.160.1 ybj-pre.platform.example
#处方流转平台
10.85.161.1 cflz.platform.example
#杭州市
#10.86.1.1 ybj.city.example
#远程解密服务
SvrAddr=10.86.2.1
Appid=
SvrTimeOut=30
QRreadTimeOut=30
SvrPort=8080
KGSvrAddr=10.86.2.2
#以上信息直接复制粘贴到域名解析最后面 然后保存即可)";

void showError(const QString &text)
{
    ShowApiMessageBox(text, Caption, MB_OK | MB_ICONERROR);
}

void showWarning(const QString &text)
{
    ShowApiMessageBox(text, Caption, MB_OK | MB_ICONWARNING);
}

// What the hosts merge leaves out, as the operator reads it: at most ten lines, each cut short.
QString leftOutLines(const QStringList &lines)
{
    // Twelve lines, for example, show the first ten followed by "……共12行"; a line of more than 80
    // characters is cut to 80 with an ellipsis.
    constexpr int Shown = 10;
    constexpr int Width = 80;
    QStringList out;
    for (const QString &line : lines.mid(0, Shown))
        out << (line.size() > Width ? line.left(Width) + QStringLiteral("…") : line);
    if (lines.size() > Shown)
        out << QStringLiteral("……共%1行").arg(lines.size());
    return out.join(QLatin1Char('\n'));
}

QString failureReason(const os::CommandResult &result, int timeoutMs)
{
    // A program that could not start reports its output when it has any, else a fixed text.
    if (!result.started)
        return result.output.isEmpty() ? QStringLiteral("程序无法启动") : result.output;
    // The timeout is shown in whole seconds, e.g. 30000 ms gives "30 秒内未结束，已停止".
    if (!result.finished)
        return QStringLiteral("%1 秒内未结束，已停止").arg(timeoutMs / 1000);
    QString reason = QStringLiteral("退出码 %1").arg(result.exitCode);
    if (!result.output.isEmpty())
        reason += QStringLiteral("：") + result.output;
    // Output naming a permission problem adds the hint that administrator rights are needed.
    if (result.output.contains(QLatin1String("not permitted"), Qt::CaseInsensitive)
        || result.output.contains(QLatin1String("Access denied"), Qt::CaseInsensitive)
        || result.output.contains(QLatin1String("authentication"), Qt::CaseInsensitive))
        reason += QStringLiteral("\n（需要管理员权限）");
    return reason;
}

// Runs a command and waits for it: empty when it succeeded, else why not.
QString commandFailure(const os::CommandLine &command)
{
    const os::CommandResult result
        = os::services().runCommand(command.program, command.args, Tfrm_route::CommandTimeoutMs);
    // An empty result means success, so callers test isEmpty() rather than a flag.
    return result.succeeded() ? QString() : failureReason(result, Tfrm_route::CommandTimeoutMs);
}

// Keeps an added route for the next start (os/RouteUnits): empty when done, else why not.
QString keepRouteFailure(const os::CommandLine &add)
{
    QString error;
    // The unit is written before it is enabled; a failed write is reported with the unit's path
    // and the enable command is never run.
    if (!os::writeRouteUnit(add, &error))
        return QStringLiteral("无法写入 %1：%2").arg(os::routeUnitPath(add), error);
    const os::CommandLine enable = os::unitEnableCommand(os::routeUnitName(add));
    const QString failure = commandFailure(enable);
    // A failed enable reports the enable command's text, a newline, then why it failed.
    return failure.isEmpty() ? QString() : enable.text() + QLatin1Char('\n') + failure;
}

// A route and, indented below it, what became of it.
QString routeWithReason(const os::CommandLine &route, const QString &reason)
{
    QString indented = reason;
    // Each line of the reason is indented by four spaces, so a reason of several lines stays under
    // its route in the message.
    indented.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
    return route.text() + QStringLiteral("\n    ") + indented;
}

} // namespace

QString UrlEncodeForm(const QString &text)
{
    // Bytes kept as they are besides ASCII letters and digits.
    static const QByteArray kept("!$'()*-.@_");
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    // Works byte by byte on the UTF-8 form: "a b/c" becomes "a+b%2Fc", and each byte of a Chinese
    // character becomes its own %XX.
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
            || kept.contains(ch))
            out += QLatin1Char(ch);
        else if (c == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(uint(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

Tfrm_route::Tfrm_route(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_route"));
    setWindowTitle(QStringLiteral("域名路由管理"));
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    buildHostsTab(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("域名解析")));
    buildRoutesTab(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("静态路由")));
    buildForwardingTab(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet3"), QStringLiteral("端口转发")));
    QWidget *reference = ui::addSheet(PageControl1, QStringLiteral("TabSheet4"),
                                      QStringLiteral("浙江医保域名信息"));
    Memo3 = makeMemo(reference, QStringLiteral("Memo3"), false);
    Memo3->setPlainText(QString::fromUtf8(ReferenceText));
    (new QVBoxLayout(reference))->addWidget(Memo3);
    // Called after every tab is built; it appends the application's display name in brackets to
    // the title.
    FormCreate();
}

void Tfrm_route::buildHostsTab(QWidget *tab)
{
    Edit1 = makeEdit(tab, QStringLiteral("Edit1"), configuredHostsPath());
    Memo1 = makeMemo(tab, QStringLiteral("Memo1"), false);
    BitBtn11 = makeButton(tab, QStringLiteral("BitBtn11"), QStringLiteral("打开黑色CMD窗口"));
    BitBtn1 = makeButton(tab, QStringLiteral("BitBtn1"), QStringLiteral("1、获取hosts文件信息"));
    BitBtn2 = makeButton(tab, QStringLiteral("BitBtn2"), QStringLiteral("2、添加Qvora域名"));
    BitBtn3 = makeButton(tab, QStringLiteral("BitBtn3"), QStringLiteral("3、保存hosts文件"));
    BitBtn13 = makeButton(tab, QStringLiteral("BitBtn13"), QStringLiteral("从Qvora获取hosts"));
    BitBtn10 = makeButton(tab, QStringLiteral("BitBtn10"), QStringLiteral("杭州湾添加域名解析"));
    BitBtn10->hide();
    // Adding and saving wait for a successful read, which enables them and records the file's
    // encoding for the save.
    BitBtn2->setEnabled(false);
    BitBtn3->setEnabled(false);
    BitBtn10->setEnabled(false);
    Label5 = makeLabel(tab, QStringLiteral("Label5"),
                       QStringLiteral("如果保存失败，退出系统，再按下方式操作。"));
    Label2 = makeLabel(tab, QStringLiteral("Label2"),
                       QStringLiteral("win10需要右键－>以管理员方式运行程序才能保存。"));
    auto *layout = new QVBoxLayout(tab);
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn11, BitBtn1, BitBtn2, BitBtn3, BitBtn13, BitBtn10})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(Memo1, 1);
    layout->addWidget(Label5);
    layout->addWidget(Label2);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_route::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_route::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_route::BitBtn3Click);
    connect(BitBtn13, &QPushButton::clicked, this, &Tfrm_route::BitBtn13Click);
    connect(BitBtn11, &QPushButton::clicked, this, &Tfrm_route::BitBtn11Click);
    connect(BitBtn10, &QPushButton::clicked, this, &Tfrm_route::BitBtn10Click);
}

void Tfrm_route::buildRoutesTab(QWidget *tab)
{
    Memo2 = makeMemo(tab, QStringLiteral("Memo2"), false);
    // The route memo starts with the maker's server address, or empty when none is configured.
    Memo2->setPlainText(makerServerAddress());
    Edit2 = makeEdit(tab, QStringLiteral("Edit2"));
    Label4 = makeLabel(tab, QStringLiteral("Label4"),
                       QStringLiteral("到能上网的电脑查看网关，填上网关即可。"));
    BitBtn4 = makeButton(tab, QStringLiteral("BitBtn4"), QStringLiteral("添加路由"));
    BitBtn5 = makeButton(tab, QStringLiteral("BitBtn5"), QStringLiteral("生成路由"));
    BitBtn6 = makeButton(tab, QStringLiteral("BitBtn6"), QStringLiteral("执行添加命令"));
    BitBtn7 = makeButton(tab, QStringLiteral("BitBtn7"), QStringLiteral("删除路由"));
    BitBtn9 = makeButton(tab, QStringLiteral("BitBtn9"), QStringLiteral("生成删除路由"));
    BitBtn8 = makeButton(tab, QStringLiteral("BitBtn8"), QStringLiteral("执行删除路由"));
    BitBtn12 = makeButton(tab, QStringLiteral("BitBtn12"), QStringLiteral("查看路由"));
    // Each run button stays disabled until its generate button has been pressed.
    BitBtn6->setEnabled(false);
    BitBtn8->setEnabled(false);
    Label6 = makeLabel(tab, QStringLiteral("Label6"),
                       QStringLiteral("如果执行失败，退出系统，再按下方式操作。"));
    Label7 = makeLabel(tab, QStringLiteral("Label7"),
                       QStringLiteral("win10需要右键－>以管理员方式运行程序才能保存。"));
    auto *layout = new QHBoxLayout(tab);
    layout->addWidget(Memo2, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(ui::makeLabel(tab, QStringLiteral("Label1"), QStringLiteral("网关：")));
    side->addWidget(Edit2);
    side->addWidget(Label4);
    auto *grid = new QGridLayout;
    grid->addWidget(BitBtn4, 0, 0);
    grid->addWidget(BitBtn5, 0, 1);
    grid->addWidget(BitBtn6, 0, 2);
    grid->addWidget(BitBtn7, 1, 0);
    grid->addWidget(BitBtn9, 1, 1);
    grid->addWidget(BitBtn8, 1, 2);
    grid->addWidget(BitBtn12, 2, 0);
    side->addLayout(grid);
    side->addWidget(Label6);
    side->addWidget(Label7);
    side->addStretch(1);
    layout->addLayout(side, 1);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_route::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_route::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &Tfrm_route::BitBtn6Click);
    connect(BitBtn7, &QPushButton::clicked, this, &Tfrm_route::BitBtn7Click);
    connect(BitBtn9, &QPushButton::clicked, this, &Tfrm_route::BitBtn9Click);
    connect(BitBtn8, &QPushButton::clicked, this, &Tfrm_route::BitBtn8Click);
    connect(BitBtn12, &QPushButton::clicked, this, &Tfrm_route::BitBtn12Click);
}

void Tfrm_route::buildForwardingTab(QWidget *tab)
{
    // The first protocol the platform offers is selected.
    ComboBox27 = ui::makeDropDown(tab, QStringLiteral("ComboBox27"), os::portForwardProtocols());
    ComboBox27->setCurrentIndex(0);
    Edit26 = makeEdit(tab, QStringLiteral("Edit26"), QStringLiteral("192.168.1.100"));
    Edit27 = makeEdit(tab, QStringLiteral("Edit27"), QStringLiteral("0"));
    Edit28 = makeEdit(tab, QStringLiteral("Edit28"), QStringLiteral("192.168.1.200"));
    Edit29 = makeEdit(tab, QStringLiteral("Edit29"), QStringLiteral("0"));
    BitBtn96 = makeButton(tab, QStringLiteral("BitBtn96"), QStringLiteral("添加转发"));
    BitBtn97 = makeButton(tab, QStringLiteral("BitBtn97"), QStringLiteral("查询转发"));
    BitBtn98 = makeButton(tab, QStringLiteral("BitBtn98"), QStringLiteral("删除转发"));
    BitBtn99 = makeButton(tab, QStringLiteral("BitBtn99"), QStringLiteral("查看本机IP"));
    Label8 = makeLabel(tab, QStringLiteral("Label8"),
                       QStringLiteral("如果执行失败，退出系统，再按下方式操作。"));
    Label3 = makeLabel(tab, QStringLiteral("Label3"),
                       QStringLiteral("win10需要右键－>以管理员方式运行程序才能执行。"));
    auto *layout = new QVBoxLayout(tab);
    auto *grid = new QGridLayout;
    grid->addLayout(ui::labelled(tab, QStringLiteral("网络协议："), ComboBox27), 0, 0);
    grid->addLayout(ui::labelled(tab, QStringLiteral("监听地址："), Edit26), 1, 0);
    grid->addLayout(ui::labelled(tab, QStringLiteral("监听端口："), Edit27), 1, 1);
    grid->addLayout(ui::labelled(tab, QStringLiteral("转发地址："), Edit28), 2, 0);
    grid->addLayout(ui::labelled(tab, QStringLiteral("转发端口："), Edit29), 2, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn96, BitBtn97, BitBtn98, BitBtn99})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(Label8);
    layout->addWidget(Label3);
    layout->addStretch(1);
    connect(BitBtn96, &QPushButton::clicked, this, &Tfrm_route::BitBtn96Click);
    connect(BitBtn97, &QPushButton::clicked, this, &Tfrm_route::BitBtn97Click);
    connect(BitBtn98, &QPushButton::clicked, this, &Tfrm_route::BitBtn98Click);
    connect(BitBtn99, &QPushButton::clicked, this, &Tfrm_route::BitBtn99Click);
}

QString Tfrm_route::addCommandFile()
{
    return AppPaths::file(QStringLiteral("routeAdd.txt"));
}

QString Tfrm_route::deleteCommandFile()
{
    return AppPaths::file(QStringLiteral("routeDel.txt"));
}

void Tfrm_route::FormCreate()
{
    Tf_base::FormCreate();
    const QString title = QApplication::applicationDisplayName();
    setWindowTitle(windowTitle() + QLatin1Char('[') + title + QLatin1Char(']'));
}

void Tfrm_route::FormShow()
{
    Tf_base::FormShow();
    // The hosts file is read on every showing, so the memo and the hosts buttons are ready without
    // pressing 1.
    BitBtn1Click();
}

// ---- hosts file ---------------------------------------------------------------------

void Tfrm_route::setHostsLines(const QStringList &lines)
{
    Memo1->setPlainText(os::linesText(lines));
}

void Tfrm_route::BitBtn1Click()
{
    QString text, error;
    // The encoding found here is kept in hostsEncoding and reused by BitBtn3Click, so the file is
    // saved in the encoding it was read in.
    if (!os::readHostsFile(Edit1->text().trimmed(), &text, &error, &hostsEncoding)) {
        showError(QStringLiteral("无法读取hosts文件 %1：%2").arg(Edit1->text().trimmed(), error));
        return;
    }
    Memo1->setPlainText(text);
    BitBtn2->setEnabled(true);
    BitBtn3->setEnabled(true);
    BitBtn10->setEnabled(true);
}

void Tfrm_route::BitBtn2Click()
{
    // A line only for a real host name and the address the deployment gives it.
    const QString host = QUrl(makerWebServer()).host();
    // Only a web server named by a host name needs a hosts line; an address or an empty host is
    // refused with a warning.
    if (!os::isHostName(host)) {
        showWarning(QStringLiteral("Qvora服务器地址 %1 不是域名（config.ini [maker] web），"
                                   "不需要添加域名解析")
                        .arg(makerWebServer()));
        return;
    }
    const QString address = configuredMakerAddress();
    if (address.isEmpty()) {
        showWarning(QStringLiteral("未设置Qvora服务器的IP地址（config.ini [maker] ip），"
                                   "未添加域名解析"));
        return;
    }
    if (!isAddress(address)) {
        showWarning(QStringLiteral("Qvora服务器的IP地址无效（config.ini [maker] ip）：%1，"
                                   "未添加域名解析")
                        .arg(address));
        return;
    }
    QStringList lines = os::textLines(Memo1->toPlainText());
    bool changed = false;
    // A substring test on the whole memo: the host appearing anywhere, even in a comment, adds no
    // line.
    if (!Memo1->toPlainText().contains(host)) {
        lines << address + QLatin1Char(' ') + host;
        changed = true;
    }
    // A host with at least two dots also gets a line for the name after its first label: for
    // "a.b.example" the line maps "b.example", while "b.example" alone gets none.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    if (dot > 0 && host.indexOf(QLatin1Char('.'), dot + 1) > 0) {
        const QString shortLine = address + QLatin1Char(' ') + host.mid(dot + 1);
        if (!lines.contains(shortLine)) {
            lines << shortLine;
            changed = true;
        }
    }
    // The memo is rewritten only when a line was added, so unchanged text keeps the operator's
    // edits and cursor.
    if (changed)
        setHostsLines(lines);
}

void Tfrm_route::BitBtn3Click()
{
    QString error;
    // Writes the memo's text as it stands, including any hand edits.
    if (!os::writeHostsFile(Edit1->text().trimmed(), Memo1->toPlainText(), &error, hostsEncoding))
        showError(QStringLiteral("保存hosts文件失败：%1\n原文件未改动。").arg(error));
}

void Tfrm_route::BitBtn13Click()
{
    QString answer, error;
    const QString url
        = makerWebServer() + QStringLiteral("/upload/") + UrlEncodeForm(QStringLiteral("hosts"));
    if (!GetHttpText(url, answer, error)) {
        showError(QStringLiteral("获取hosts失败：%1").arg(error));
        return;
    }
    // The merger starts from the memo's lines and decides for each fetched line whether it is
    // added, already there, skipped, not an entry or conflicting.
    os::HostEntryMerger merger(os::textLines(Memo1->toPlainText()));
    const QStringList answered = os::textLines(answer);
    answer = QString();
    QStringList notEntries, conflicting;
    // Reports a fetched line by its 1-based number in the answer: index 0 reads "第1行：…".
    const auto numbered = [&answered](qsizetype i) {
        return QStringLiteral("第%1行：%2").arg(i + 1).arg(answered[i].trimmed());
    };
    int added = 0;
    for (qsizetype i = 0; i < answered.size(); ++i) {
        switch (merger.merge(answered[i])) {
        case os::HostEntryMerge::Added:
            ++added;
            break;
        case os::HostEntryMerge::NotAnEntry:
            notEntries << numbered(i);
            break;
        case os::HostEntryMerge::Conflicting:
            conflicting << numbered(i);
            break;
        case os::HostEntryMerge::Skipped:
        case os::HostEntryMerge::Present:
            break;
        }
    }
    // The memo is replaced only when something was added; otherwise it keeps its text.
    if (added > 0)
        setHostsLines(merger.lines());
    QStringList said;
    if (!notEntries.isEmpty())
        said << QStringLiteral("以下%1行不是“IP地址 域名”的格式，未添加：\n%2")
                    .arg(notEntries.size())
                    .arg(leftOutLines(notEntries));
    if (!conflicting.isEmpty())
        said << QStringLiteral(
                    "以下%1行的域名在hosts中已对应其他地址，未添加（需要时请手工修改）：\n%2")
                    .arg(conflicting.size())
                    .arg(leftOutLines(conflicting));
    // Nothing is shown when no line was left out, even when none was added.
    if (!said.isEmpty())
        showWarning(QStringLiteral("从Qvora获取hosts：添加%1行。\n").arg(added)
                    + said.join(QLatin1Char('\n')));
}

void Tfrm_route::BitBtn11Click()
{
    if (!os::services().openTerminal())
        showError(QStringLiteral("找不到可以打开的终端窗口"));
}

void Tfrm_route::BitBtn10Click() {}

// ---- static routes ----------------------------------------------------------------------

QStringList Tfrm_route::destinations() const
{
    QStringList result;
    // One destination per non-blank line, trimmed.
    for (const QString &line : Memo2->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            result << line.trimmed();
    return result;
}

bool Tfrm_route::requireGateway()
{
    if (!Edit2->text().trimmed().isEmpty())
        return true;
    ShowApiMessageBox(QStringLiteral("请输入网关"), Caption, MB_OK | MB_ICONERROR);
    return false;
}

bool Tfrm_route::routeCommands(bool add, QList<os::CommandLine> *commands)
{
    // All or nothing: the first destination that cannot be turned into a command shows its error
    // and leaves the list empty.
    commands->clear();
    for (const QString &destination : destinations()) {
        os::CommandLine command;
        QString error;
        const bool ok = add ? os::routeAddCommand(destination, Edit2->text(), &command, &error)
                            : os::routeDeleteCommand(destination, &command, &error);
        if (!ok) {
            showError(error);
            commands->clear();
            return false;
        }
        *commands << command;
    }
    return true;
}

bool Tfrm_route::runCommand(const os::CommandLine &command, const QString &what)
{
    const QString failure = commandFailure(command);
    if (failure.isEmpty())
        return true;
    showError(QStringLiteral("%1失败，命令：%2\n%3").arg(what, command.text(), failure));
    return false;
}

bool Tfrm_route::runCommands(const QList<os::CommandLine> &commands, const QString &what)
{
    // An empty list succeeds without opening a run guard.
    if (commands.isEmpty())
        return true;
    ui::RunGuard guard(this, what);
    for (const os::CommandLine &command : commands) {
        if (!runCommand(command, what))
            return false;
        // Lets the guard serve between commands; the run stops at the first command that fails.
        guard.serve();
    }
    return true;
}

void Tfrm_route::runRouteCommands(const QList<os::CommandLine> &commands, const QString &what)
{
    if (commands.isEmpty())
        return;
    // Collects the outcome of every add, which is reported once the guard has closed.
    AddedRoutes added;
    {
        ui::RunGuard guard(this, what);
        for (const os::CommandLine &command : commands) {
            // A deleted route does not come back at the next start, even when it is gone
            // already: it is forgotten first.
            const bool add = command.args.value(1) == QLatin1String("add");
            if (add)
                addRoute(command, &added);
            else if (!forgetRoute(command, what) || !runCommand(command, what))
                break;
            guard.serve();
        }
    }
    sayAddedRoutes(added, what);
}

void Tfrm_route::addRoute(const os::CommandLine &add, AddedRoutes *added)
{
    const QString failure = commandFailure(add);
    if (!failure.isEmpty()) {
        // A route that could not be added is not made persistent.
        added->notAdded << routeWithReason(add, failure);
        return;
    }
    const QString notKept = keepRouteFailure(add);
    if (notKept.isEmpty())
        added->kept << add.text();
    else
        added->notKept << routeWithReason(add, notKept);
}

void Tfrm_route::sayAddedRoutes(const AddedRoutes &added, const QString &what)
{
    // Every route added and kept: nothing to say.
    if (added.notKept.isEmpty() && added.notAdded.isEmpty())
        return;
    // Example: three adds, two kept and one failed, give "已添加2条（其中2条开机后自动添加），未添加1条".
    QStringList parts{QStringLiteral("%1：已添加%2条（其中%3条开机后自动添加），未添加%4条。")
                          .arg(what)
                          .arg(added.kept.size() + added.notKept.size())
                          .arg(added.kept.size())
                          .arg(added.notAdded.size())};
    const auto section = [&parts](const QString &heading, const QStringList &routes) {
        if (!routes.isEmpty())
            parts << heading + QLatin1Char('\n') + routes.join(QLatin1Char('\n'));
    };
    section(QStringLiteral("已添加，开机后自动添加："), added.kept);
    section(QStringLiteral("已添加，但未能设为开机自动添加，重启后失效："), added.notKept);
    section(QStringLiteral("未添加："), added.notAdded);
    // The icon is an error when any route failed to be added, else a warning for routes added but
    // not kept.
    ShowApiMessageBox(parts.join(QStringLiteral("\n\n")), Caption,
                      MB_OK | (added.notAdded.isEmpty() ? MB_ICONWARNING : MB_ICONERROR));
}

bool Tfrm_route::forgetRoute(const os::CommandLine &del, const QString &what)
{
    const QString path = os::routeUnitPath(del);
    // A route without a unit has nothing to forget.
    if (!QFile::exists(path))
        return true;
    // The unit is disabled before its file is removed; a failed disable leaves the file and stops
    // the delete.
    if (!runCommand(os::unitDisableCommand(os::routeUnitName(del)), what))
        return false;
    QString error;
    if (os::removeRouteUnit(del, &error))
        return true;
    showError(QStringLiteral("%1失败：无法删除 %2：%3").arg(what, path, error));
    return false;
}

void Tfrm_route::showCommandOutput(const os::CommandLine &command)
{
    const os::CommandResult result
        = os::services().runCommand(command.program, command.args, CommandTimeoutMs);
    // A failed command shows its reason instead of its output.
    if (!result.succeeded()) {
        showError(QStringLiteral("命令：%1\n%2")
                      .arg(command.text(), failureReason(result, CommandTimeoutMs)));
        return;
    }
    ShowApiMessageBox(command.text() + QStringLiteral("\n\n") + result.output, Caption,
                      MB_OK | MB_ICONINFORMATION);
}

void Tfrm_route::writeCommandFile(const QString &path, const QList<os::CommandLine> &commands)
{
    QStringList lines;
    // One command per line as its text, the form that runCommandFile parses back.
    for (const os::CommandLine &command : commands)
        lines << command.text();
    QString error;
    if (!writeTextLines(path, lines, &error))
        showError(QStringLiteral("无法写入命令文件 %1：%2").arg(path, error));
}

void Tfrm_route::runCommandFile(const QString &path, const QString &what)
{
    // A missing file, never generated or already run, does nothing.
    if (!QFile::exists(path))
        return;
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        showError(QStringLiteral("无法读取命令文件 %1：%2").arg(path, error));
        return;
    }
    // The file may have been edited since it was written: each line is checked again.
    QList<os::CommandLine> commands;
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed().isEmpty())
            continue;
        os::CommandLine command;
        // One line that does not parse aborts the whole file before any command runs, and the file
        // is kept.
        if (!os::parseRouteCommand(line, &command, &error)) {
            showError(error);
            return;
        }
        commands << command;
    }
    // Every command has ended (or was stopped) before the file goes.
    runRouteCommands(commands, what);
    // The file is removed after the run whatever its outcome, so it is run at most once.
    QFile::remove(path);
}

void Tfrm_route::BitBtn4Click()
{
    if (!requireGateway())
        return;
    QList<os::CommandLine> commands;
    if (routeCommands(true, &commands))
        runRouteCommands(commands, QStringLiteral("添加路由"));
}

void Tfrm_route::BitBtn5Click()
{
    if (!requireGateway())
        return;
    QList<os::CommandLine> commands;
    if (routeCommands(true, &commands))
        writeCommandFile(addCommandFile(), commands);
    // The run button is enabled even when no file was written; runCommandFile then finds no file.
    BitBtn6->setEnabled(true);
}

void Tfrm_route::BitBtn6Click()
{
    runCommandFile(addCommandFile(), QStringLiteral("执行添加命令"));
}

void Tfrm_route::BitBtn7Click()
{
    QList<os::CommandLine> commands;
    if (routeCommands(false, &commands))
        runRouteCommands(commands, QStringLiteral("删除路由"));
}

void Tfrm_route::BitBtn9Click()
{
    if (!requireGateway())
        return;
    QList<os::CommandLine> commands;
    if (routeCommands(false, &commands))
        writeCommandFile(deleteCommandFile(), commands);
    BitBtn8->setEnabled(true);
}

void Tfrm_route::BitBtn8Click()
{
    runCommandFile(deleteCommandFile(), QStringLiteral("执行删除路由"));
}

void Tfrm_route::BitBtn12Click()
{
    showCommandOutput(os::routeShowCommand());
}

// ---- port forwarding ----------------------------------------------------------------------

os::PortForward Tfrm_route::portForward() const
{
    // The fields are passed as typed; the os command builders check them and report what is wrong.
    return {ComboBox27->currentText(), Edit26->text(), Edit27->text(), Edit28->text(),
            Edit29->text()};
}

void Tfrm_route::BitBtn96Click()
{
    os::CommandLine command;
    QString error;
    if (!os::portForwardAddCommand(portForward(), &command, &error)) {
        showError(error);
        return;
    }
    // A single command run under a run guard; a failure is shown with the command.
    runCommands({command}, QStringLiteral("添加转发"));
}

void Tfrm_route::BitBtn97Click()
{
    showCommandOutput(os::portForwardShowCommand());
}

void Tfrm_route::BitBtn98Click()
{
    os::CommandLine command;
    QString error;
    if (!os::portForwardDeleteCommand(portForward(), &command, &error)) {
        showError(error);
        return;
    }
    runCommands({command}, QStringLiteral("删除转发"));
}

void Tfrm_route::BitBtn99Click()
{
    showCommandOutput(os::addressShowCommand());
}

HTSYS_REGISTER_FORM(Tfrm_route)

} // namespace htsys
