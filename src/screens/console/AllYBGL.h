// The interface management console: one screen with fifteen tabs from which the
// organisation runs its insurance interface (sign-in, logs, settings and the
// screens of the other subsystems embedded in tabs).
#pragma once

#include "BaseForms.h"
#include "Query.h"
#include "SettingBindings.h"
#include "widgets/Controls.h"

#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace htsys {

using ui::LinkLabel;
class ReconciliationTab;
class ServiceQueryTab;
class CatalogueTab;
class MatchUploadTab;
class MakerMenus;

class TfrmAllYBGL : public Tf_base
{
    Q_OBJECT
public:
    explicit TfrmAllYBGL(QWidget *parent = nullptr);
    ~TfrmAllYBGL() override;

    // Shell
    QTabWidget *PageControl1 = nullptr;
    QTabWidget *PageControl2 = nullptr;
    QTabWidget *PageControl3 = nullptr;
    QTabWidget *PageControl4 = nullptr;
    QTabWidget *PageControl5 = nullptr;
    QTabWidget *PageControl6 = nullptr;
    QTabWidget *PageControl7 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    db::Query *ADOQuery1 = nullptr;
    db::Query *ADOQuery2 = nullptr;
    db::Query *ADOQuery3 = nullptr;

    // Tab 0: sign-in, logs and links
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn65 = nullptr, *BitBtn80 = nullptr, *BitBtn66 = nullptr, *BitBtn79 = nullptr,
                *BitBtn103 = nullptr, *BitBtn81 = nullptr, *BitBtn89 = nullptr, *BitBtn92 = nullptr,
                *BitBtn94 = nullptr;
    QLabel *Label36 = nullptr, *Label76 = nullptr;
    LinkLabel *Label63 = nullptr, *Label94 = nullptr, *Label91 = nullptr, *Label92 = nullptr,
              *Label96 = nullptr, *Label97 = nullptr, *Label68 = nullptr, *Label69 = nullptr,
              *Label93 = nullptr;

    // Tab 1: catalogue downloads (the version files, paged downloads and the matching tab's
    // 1317 page are in catalogueTab)
    CatalogueTab *catalogueTab = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Label70 = nullptr, *Label75 = nullptr;
    QPushButton *BitBtn91 = nullptr, *BitBtn93 = nullptr;
    // The maker's files, drug service and local cache behind BitBtn93 and BitBtn91.
    MakerMenus *makerMenus = nullptr;
    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr;
    QLabel *Label105 = nullptr; // rows imported from the local cache

    // Tab 2: the match upload and withdrawal pages
    MatchUploadTab *matchUpload = nullptr;

    // Tab 6: the service queries
    ServiceQueryTab *serviceQueries = nullptr;

    // Tab 7: reconciliation with the insurance centre
    ReconciliationTab *reconciliation = nullptr;
    QPushButton *BitBtn86 = nullptr;

    // Tab 8, page "医保传输配置"
    QWidget *Panel3 = nullptr;
    QLineEdit *Edit4 = nullptr, *Edit5 = nullptr, *Edit25 = nullptr;
    QComboBox *ComboBox43 = nullptr;
    QPushButton *BitBtn63 = nullptr, *BitBtn64 = nullptr, *BitBtn35 = nullptr, *BitBtn61 = nullptr;
    QLabel *Label83 = nullptr;
    QToolButton *SpeedButton3 = nullptr;

    // Tab 8, page "接口系统配置"
    QComboBox *ComboBox18 = nullptr, *ComboBox21 = nullptr, *ComboBox11 = nullptr,
              *ComboBox26 = nullptr, *ComboBox37 = nullptr, *ComboBox28 = nullptr,
              *ComboBox29 = nullptr, *ComboBox30 = nullptr, *ComboBox36 = nullptr,
              *ComboBox31 = nullptr, *ComboBox40 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QPushButton *BitBtn49 = nullptr;

    // The sheet of a tab or page by its component name ("TabSheet29").
    QWidget *sheet(const QString &name) const;
    // Whether a tab or page is offered (its tab shown).
    bool isSheetVisible(const QString &name) const;
    // The screen embedded in a sheet, if any.
    QWidget *embeddedScreen(const QString &sheetName) const;

    static QString GetDefaultBrowser();

public slots:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void PageControl1Change(int index);
    void PageControl2Change(int index);
    void PageControl3Change(int index);
    void PageControl5Change(int index);
    void PageControl7Change(int index);
    void CheckBox4Click(bool checked);
    void BitBtn1Click();

    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn65Click();
    void BitBtn80Click();
    void BitBtn66Click();
    void ListBox1DblClick();
    void BitBtn79Click();
    void BitBtn103Click();
    void BitBtn81Click();
    void BitBtn92Click();
    void BitBtn94Click();
    void Label93Click();

    void BitBtn91Click();
    void BitBtn93Click();

    void BitBtn35Click();
    void BitBtn61Click();
    void BitBtn63Click();
    void BitBtn64Click();
    void BitBtn49Click();
    void ComboBox30Change();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildShell();
    void buildSignInTab(QWidget *tab);
    void buildCatalogueTab(QWidget *tab);
    void buildSettingsTab(QWidget *tab);
    void buildTransmissionPage(QWidget *page);
    void buildInterfacePage(QWidget *page);
    void bindSettings();
    QWidget *addSheet(QTabWidget *control, const QString &name, const QString &caption);
    // Registers the pages a part of the console made in its own page control.
    void addSheets(QTabWidget *control);
    void setSheetVisible(const QString &name, bool visible);
    void selectSheet(const QString &name);
    void applyVisibility();

    // Entering a tab or page: the console's own preparation of the sheet, or the
    // screen the sheet embeds.
    void enterSheet(const QWidget *sheet);
    void enterSignInTab();
    void enterCatalogueTab();
    void enterMatchTab();
    void enterMatchPage();
    void enterCollectionTab();
    void enterSettingsTab();
    void enterSqliteTab();
    void enterServiceTab();
    void enterReconciliationTab();
    void enterTotalReconciliationPage();
    void enterDetailReconciliationPage();
    void enterCrossRegionPage();
    void loadTransmissionPage();
    void loadInterfacePage();
    void embed(const QString &sheetName);

    void fillLogList(const QString &mask);
    bool selectedLogFile(QString &path, bool quietWhenEmpty);
    void openTarget(const QString &target);
    void openLink(LinkLabel *label, const QString &browserKey);
    void chooseBrowser(const QString &key);

    QMap<QString, QWidget *> sheets;
    QMap<QString, QTabWidget *> sheetOwner;
    // What the settings pages and the sign-in tab read and write, each declared once.
    ui::SettingBindings signInAddresses, transmissionSettings, interfaceSettings;
};

} // namespace htsys
