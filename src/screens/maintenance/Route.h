// "域名路由管理": the hosts file, static routes and port forwarding that the platforms'
// private network may need, on one screen that the console embeds. Every command is a
// program with an argument list run through the operating-system services and waited for;
// a command that fails is shown with its reason. A route it adds comes back after a restart
// (os/RouteUnits).
#pragma once

#include "BaseForms.h"
#include "Gbk.h"

#include "os/NetworkCommands.h"

#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

// Form-style URL encoding of a text's UTF-8 bytes: letters, digits and ! $ ' ( ) * - . @ _
// stay, a blank becomes "+", every other byte "%" and two upper-case hexadecimal digits.
QString UrlEncodeForm(const QString &text);

class Tfrm_route : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_route(QWidget *parent = nullptr);

    // The command files the generate buttons write, in the base folder.
    static QString addCommandFile();
    static QString deleteCommandFile();
    // The time a command may take before it is stopped.
    static constexpr int CommandTimeoutMs = 20000;

    QTabWidget *PageControl1 = nullptr;
    // "域名解析"
    QLineEdit *Edit1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn11 = nullptr, *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr,
                *BitBtn13 = nullptr, *BitBtn10 = nullptr;
    QLabel *Label5 = nullptr, *Label2 = nullptr;
    // "静态路由"
    QPlainTextEdit *Memo2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label4 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    QPushButton *BitBtn4 = nullptr, *BitBtn5 = nullptr, *BitBtn6 = nullptr, *BitBtn7 = nullptr,
                *BitBtn9 = nullptr, *BitBtn8 = nullptr, *BitBtn12 = nullptr;
    // "端口转发"
    QComboBox *ComboBox27 = nullptr;
    QLineEdit *Edit26 = nullptr, *Edit27 = nullptr, *Edit28 = nullptr, *Edit29 = nullptr;
    QPushButton *BitBtn96 = nullptr, *BitBtn97 = nullptr, *BitBtn98 = nullptr, *BitBtn99 = nullptr;
    QLabel *Label8 = nullptr, *Label3 = nullptr;
    // "浙江医保域名信息"
    QPlainTextEdit *Memo3 = nullptr;

public slots:
    void FormCreate() override;
    void FormShow() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn13Click();
    void BitBtn11Click();
    void BitBtn10Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn9Click();
    void BitBtn8Click();
    void BitBtn12Click();
    void BitBtn96Click();
    void BitBtn97Click();
    void BitBtn98Click();
    void BitBtn99Click();

private:
    void buildHostsTab(QWidget *tab);
    void buildRoutesTab(QWidget *tab);
    void buildForwardingTab(QWidget *tab);
    // The destinations of Memo2, lines empty after trimming left out.
    QStringList destinations() const;
    // False (and "请输入网关" said) without a gateway.
    bool requireGateway();
    // The route command of each destination; false (the reason said) when one is invalid.
    bool routeCommands(bool add, QList<os::CommandLine> *commands);
    os::PortForward portForward() const;
    // Runs a command and waits for it; a failure is said with its reason.
    bool runCommand(const os::CommandLine &command, const QString &what);
    // Runs the commands in order, each waited for; the first that fails is said with its
    // reason and ends the run. True when every one succeeded.
    bool runCommands(const QList<os::CommandLine> &commands, const QString &what);
    // The routes added by a run, as the operator is told at its end: each with its reason
    // where it was not kept for the next start or not added.
    struct AddedRoutes
    {
        QStringList kept, notKept, notAdded;
    };
    // Route commands in order. Every route to add is added and kept for the next start as far
    // as it can be, and one message at the end says which were added, kept, and not. A
    // deleted route is forgotten before it goes; a deletion that fails is said and ends the
    // run.
    void runRouteCommands(const QList<os::CommandLine> &commands, const QString &what);
    void addRoute(const os::CommandLine &add, AddedRoutes *added);
    void sayAddedRoutes(const AddedRoutes &added, const QString &what);
    bool forgetRoute(const os::CommandLine &del, const QString &what);
    // Runs a command whose output the operator reads, and shows it.
    void showCommandOutput(const os::CommandLine &command);
    void writeCommandFile(const QString &path, const QList<os::CommandLine> &commands);
    void runCommandFile(const QString &path, const QString &what);
    void setHostsLines(const QStringList &lines);

    gbk::FileEncoding hostsEncoding; // of the hosts file last read
};

} // namespace htsys
