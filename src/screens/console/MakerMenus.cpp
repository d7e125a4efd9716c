/*
 * Builds the two catalogue drop-down menus and runs their entries, each on the given queries. Most
 * entries go through runImport, which opens a Run scope: it holds the run guard, shows the tab's
 * progress bar, disables a button and sets running. The flag makes any entry started during a run
 * return without acting. When the scope closes, the outcome is logged to the tab's memo under the
 * entry's caption, and a result of NotRun is not logged.
 */
#include "console/MakerMenus.h"

#include "CatalogueCache.h"
#include "MakerDrugCatalogue.h"
#include "MakerFiles.h"
#include "ProgressReporter.h"
#include "RunGuard.h"
#include "catalogue/Chageprice.h"
#include "console/CatalogueTab.h"
#include "widgets/Controls.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace htsys {

// One entry's run: the run guard (with the tab's stop button for a run that can stop), the
// tab's progress bar shown from 0, the entry's button disabled; all undone when it ends,
// however it ends.
class MakerMenus::Run
{
public:
    // Disables the given button, if there is one, and passes the tab's stop button to the guard
    // only for a stoppable run. The range 0–0 makes Qt's progress bar show activity without a
    // percentage until the progress callback sets real values.
    Run(MakerMenus &menus, QPushButton *disabled, bool stoppable = false)
        : menus(menus)
        , button(disabled)
        , guard(menus.screen, QStringLiteral("目录导入"), stoppable ? menus.tab->stopRun : nullptr)
    {
        menus.running = true;
        if (button)
            button->setEnabled(false);
        menus.tab->PB->setRange(0, 0);
        menus.tab->PB->setValue(0);
        menus.tab->PB->setVisible(true);
        menus.tab->PBCounts->clear();
    }
    // Restores everything the constructor changed. Because this runs on scope exit, early returns
    // and exceptions out of an import also end the run.
    ~Run()
    {
        menus.tab->PB->setVisible(false);
        menus.tab->PBCounts->clear();
        if (button)
            button->setEnabled(true);
        menus.running = false;
    }
    Progress progress(const QString &unit) const
    {
        return ui::progressOn(menus.tab->PB, menus.tab->PBCounts, unit);
    }
    bool stopRequested() const { return guard.stopRequested(); }

private:
    // Members are built in declaration order, so the guard is created after the button is stored
    // and destroyed before the destructor's body has finished its work on the members.
    MakerMenus &menus;
    QPushButton *button;
    ui::RunGuard guard;
};

MakerMenus::MakerMenus(QWidget *screen, CatalogueTab *tab, QPushButton *importButton,
                       QPushButton *drugButton, QLabel *counter, db::Query *query1,
                       db::Query *query2)
    : QObject(screen)
    , screen(screen)
    , tab(tab)
    , BitBtn93(importButton)
    , BitBtn91(drugButton)
    , Label105(counter)
    , ADOQuery1(query1)
    , ADOQuery2(query2)
{
    setObjectName(QStringLiteral("MakerMenus"));
    PopupMenu1 = new QMenu(screen);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N31 = item(PopupMenu1, "N31", QStringLiteral("1、清空支付价(导入支付价可以不清空)"),
               &MakerMenus::N31Click);
    N11 = item(PopupMenu1, "N11", QStringLiteral("1、直接从Qvora服务器下载限价目录"),
               &MakerMenus::N11Click);
    N21 = item(PopupMenu1, "N21", QStringLiteral("2、导入支付价"), nullptr);
    N32 = item(PopupMenu1, "N32", QStringLiteral("3、新系统导入支付价"), &MakerMenus::N32Click);
    N41 = item(PopupMenu1, "N41", QStringLiteral("4、医保药品目录下载到缓存"),
               &MakerMenus::N41Click);
    N51 = item(PopupMenu1, "N51", QStringLiteral("5、导入缓存中医保目录到数据库(全部)"),
               &MakerMenus::N51Click);
    N1 = separator(PopupMenu1, "N1");
    N12 = item(PopupMenu1, "N12", QStringLiteral("1、清空中药饮片支付价"), &MakerMenus::N12Click);
    N2 = item(PopupMenu1, "N2", QStringLiteral("2、导入中药饮片限价"), nullptr);
    N33 = item(PopupMenu1, "N33", QStringLiteral("3、导入中药饮片支付价"), &MakerMenus::N33Click);
    N3 = separator(PopupMenu1, "N3");
    N4 = item(PopupMenu1, "N4", QStringLiteral("下载/导入最近变更目录"), &MakerMenus::N4Click);
    N5 = item(PopupMenu1, "N5", QStringLiteral("查看最近变更医保目录"), &MakerMenus::N5Click);
    N6 = item(PopupMenu1, "N6", QStringLiteral("导入医保目录限制及备注信息"), &MakerMenus::N6Click);
    N10 = separator(PopupMenu1, "N10");
    N13 = item(PopupMenu1, "N13", QStringLiteral("导入诊疗项目"), &MakerMenus::N13Click);
    N14 = item(PopupMenu1, "N14", QStringLiteral("导出大目录1301"), &MakerMenus::N14Click);
    N15 = separator(PopupMenu1, "N15");
    N16 = item(PopupMenu1, "N16", QStringLiteral("导入临时目录"), &MakerMenus::N16Click);

    PopupMenu2 = new QMenu(screen);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N7 = item(PopupMenu2, "N7", QStringLiteral("下载西成药品目录"), &MakerMenus::N7Click);
    N8 = item(PopupMenu2, "N8", QStringLiteral("差异化导入西成药品目录"), &MakerMenus::N8Click);
    N9 = item(PopupMenu2, "N9", QStringLiteral("从Qvora服务器上下载差异化西成药品目录"),
              &MakerMenus::N9Click);
}

QAction *MakerMenus::item(QMenu *menu, const char *name, const QString &caption,
                          void (MakerMenus::*slot)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    // A null slot marks an entry that stays in the menu but is disabled and never connected, as
    // with N21 and N2.
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    else
        action->setEnabled(false); // an entry that is never offered
    return action;
}

QAction *MakerMenus::separator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void MakerMenus::dropDown(QMenu *menu, QPushButton *button)
{
    // Opens the menu just below the button's lower-left corner, in screen coordinates.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MakerMenus::log(const QString &line)
{
    tab->Memo10->appendPlainText(line);
}

MakerImport MakerMenus::runImport(QAction *entry,
                                  const std::function<MakerImport(const MakerRunOptions &)> &import,
                                  QPushButton *disabled)
{
    // A second entry started during a run returns a default outcome and logs nothing.
    if (running)
        return {};
    MakerImport outcome;
    {
        // The Run is scoped so that the bar is hidden and the button re-enabled before the outcome
        // is logged.
        Run run(*this, disabled);
        MakerRunOptions options;
        options.progress = run.progress(QStringLiteral("行"));
        outcome = import(options);
    }
    if (outcome.result != MakerImport::Result::NotRun)
        log(entry->text() + QLatin1Char('\t') + outcome.message);
    return outcome;
}

// ---- PopupMenu1 ---------------------------------------------------------------------

void MakerMenus::N31Click()
{
    // Logs only when clearing returns 0; no Run is opened, so no bar is shown and no button is
    // disabled.
    if (!running && ClearPaymentPrices(*ADOQuery1) == 0)
        log(N31->text() + QStringLiteral("\t已清空"));
}

void MakerMenus::N11Click()
{
    runImport(N11, [this](const MakerRunOptions &o) { return ImportPriceLimits(*ADOQuery2, o); });
}

void MakerMenus::N32Click()
{
    runImport(N32, [this](const MakerRunOptions &o) { return ImportPaymentPrices(*ADOQuery2, o); });
}

void MakerMenus::N41Click()
{
    if (running)
        return;
    CacheCopy copy;
    {
        // Disables BitBtn93 while the catalogue is being copied to the cache.
        Run run(*this, BitBtn93);
        copy = CacheCatalogueToSqlite(run.progress(QStringLiteral("条")));
    }
    if (!copy.message.isEmpty())
        log(N41->text() + QLatin1Char('\t') + copy.message);
}

void MakerMenus::N51Click()
{
    if (running)
        return;
    CacheCopy copy;
    {
        Run run(*this, nullptr);
        Progress progress = run.progress(QStringLiteral("条"));
        // The bar's own position callback is wrapped so that Label105 shows the running count
        // before the bar is updated.
        const auto bar = progress.onPosition;
        progress.onPosition = [this, bar](int count) {
            Label105->setText(QStringLiteral("已导入 %1 条").arg(count));
            bar(count);
        };
        copy = ImportCachedCatalogue(progress);
    }
    // A declined copy is not logged, even when it carries a message.
    if (!copy.declined && !copy.message.isEmpty())
        log(N51->text() + QLatin1Char('\t') + copy.message);
}

void MakerMenus::N12Click()
{
    if (!running && ClearHerbalPrices(*ADOQuery1) == 0)
        log(N12->text() + QStringLiteral("\t已清空"));
}

void MakerMenus::N33Click()
{
    runImport(N33, [this](const MakerRunOptions &o) { return ImportHerbalPrices(*ADOQuery2, o); });
}

void MakerMenus::N4Click()
{
    const MakerImport outcome = runImport(
        N4, [this](const MakerRunOptions &o) { return ImportCatalogueChanges(*ADOQuery1, o); });
    // The list shows what the import stored: not after a failure, which was shown instead.
    if (outcome.done())
        showChangeList();
}

void MakerMenus::N5Click()
{
    showChangeList();
}

void MakerMenus::showChangeList()
{
    ShowCatalogueChanges(screen);
}

void MakerMenus::N6Click()
{
    runImport(N6, [this](const MakerRunOptions &o) { return ImportRestrictions(*ADOQuery2, o); });
}

void MakerMenus::N13Click()
{
    runImport(N13,
              [this](const MakerRunOptions &o) { return ImportTreatmentItems(*ADOQuery2, o); });
}

void MakerMenus::N14Click()
{
    if (running)
        return;
    CacheCopy copy;
    {
        Run run(*this, nullptr);
        // The export gets no progress callback, so the bar stays in its busy state for the whole
        // export.
        copy = ExportDrugCatalogueToSqlite();
    }
    if (!copy.message.isEmpty())
        log(N14->text() + QLatin1Char('\t') + copy.message);
}

void MakerMenus::N16Click()
{
    runImport(
        N16, [this](const MakerRunOptions &o) { return ImportTemporaryCatalogue(*ADOQuery2, o); },
        BitBtn93);
}

// ---- PopupMenu2 ---------------------------------------------------------------------

void MakerMenus::N7Click()
{
    if (running)
        return;
    // The Run lives for the whole download and is stoppable, so the tab's stop button can end it;
    // the callback reads the request from this Run's guard.
    Run run(*this, BitBtn91, true);
    MakerDrugRun drugRun;
    drugRun.stopRequested = [&run] {
        return run.stopRequested();
    };
    // Each line the download produces goes to the memo as it arrives, and no summary line is
    // logged afterwards.
    DownloadMakerDrugCatalogue(
        *ADOQuery1, [this](const QString &line) { log(line); }, drugRun);
}

void MakerMenus::N8Click()
{
    // N8 and N9 share one import and differ only in the last argument, false here and true for N9.
    runImport(N8,
              [this](const MakerRunOptions &o) { return ImportDrugList(*ADOQuery2, o, false); });
}

void MakerMenus::N9Click()
{
    runImport(N9, [this](const MakerRunOptions &o) { return ImportDrugList(*ADOQuery2, o, true); });
}

} // namespace htsys
