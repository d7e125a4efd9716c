// The console's menus of the maker's server on the catalogue-download tab: "导入限价目录"
// (`PopupMenu1`: price and catalogue files, clearing prices, the local catalogue cache) and
// "下载西成药品目录" (`PopupMenu2`: the drug service and the drug files). Every run holds the run
// guard, shows the tab's progress bar while it lasts and writes its outcome to the tab's
// message list.
#pragma once

#include "Query.h"

#include <QObject>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace htsys {

class CatalogueTab;
struct MakerImport;
struct MakerRunOptions;

class MakerMenus : public QObject
{
    Q_OBJECT
public:
    // screen: the console; importButton and drugButton the buttons that drop the menus down;
    // counter the label of the rows imported from the cache.
    MakerMenus(QWidget *screen, CatalogueTab *tab, QPushButton *importButton,
               QPushButton *drugButton, QLabel *counter, db::Query *query1, db::Query *query2);

    bool isRunning() const { return running; }

    QMenu *PopupMenu1 = nullptr;
    QAction *N31 = nullptr, *N11 = nullptr, *N21 = nullptr, *N32 = nullptr, *N41 = nullptr,
            *N51 = nullptr, *N1 = nullptr, *N12 = nullptr, *N2 = nullptr, *N33 = nullptr,
            *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N6 = nullptr, *N10 = nullptr,
            *N13 = nullptr, *N14 = nullptr, *N15 = nullptr, *N16 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *N7 = nullptr, *N8 = nullptr, *N9 = nullptr;

    // Drops a menu down at the lower-left corner of its button.
    static void dropDown(QMenu *menu, QPushButton *button);

public slots:
    void N31Click();
    void N11Click();
    void N32Click();
    void N41Click();
    void N51Click();
    void N12Click();
    void N33Click();
    void N4Click();
    void N5Click();
    void N6Click();
    void N13Click();
    void N14Click();
    void N16Click();
    void N7Click();
    void N8Click();
    void N9Click();

private:
    class Run;
    QAction *item(QMenu *menu, const char *name, const QString &caption,
                  void (MakerMenus::*slot)());
    QAction *separator(QMenu *menu, const char *name);
    // Runs a file entry; the outcome. disabled: the button the entry disables while it runs.
    MakerImport runImport(QAction *entry,
                          const std::function<MakerImport(const MakerRunOptions &)> &import,
                          QPushButton *disabled = nullptr);
    void showChangeList();
    void log(const QString &line);

    QWidget *screen;
    CatalogueTab *tab;
    QPushButton *BitBtn93, *BitBtn91;
    QLabel *Label105;
    db::Query *ADOQuery1, *ADOQuery2;
    bool running = false;
};

} // namespace htsys
