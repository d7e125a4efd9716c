// The console's catalogue downloads: on the tab "目录下载" the version files of the national
// catalogues (1301 to 1315, into the catalogue schema or, for "1301新", "1302新" and "1305新",
// the merged catalogue from version to version), the local import of such a file, the
// rebuild of the disease tables, the paged downloads (1312, 1312新, 1316, 1318, 1319, 1304,
// 1901) with their timestamps and the institution query 1201; on the matching tab's page
// "下载已上传匹配信息" the paged 1317 download and the grid of the matches stored today.
// While a download or import runs, the buttons of both are disabled.
#pragma once

#include "Query.h"
#include "RunGuard.h"
#include "transactions/CatalogueQueries.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
}
class TfrmMLXZOpt;
class TfrmZDXX;

class CatalogueTab : public QWidget
{
    Q_OBJECT
public:
    // Builds the tab's controls into itself; queries are the console's work queries.
    CatalogueTab(QWidget *parent, db::Query *query1, db::Query *query2, db::Query *query3);
    // Builds the matching tab's page "下载已上传匹配信息" into its sheet.
    void buildMatchPage(QWidget *sheet);

    bool isRunning() const { return running; }
    // The options dialogs, made on their first use and kept (null before).
    TfrmMLXZOpt *optionsDialog() const { return mlxzOptions; }
    TfrmZDXX *dictionaryDialog() const { return dictionary; }

    // Version files
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *BitBtn5 = nullptr, *BitBtn6 = nullptr, *BitBtn69 = nullptr, *BitBtn8 = nullptr,
                *BitBtn9 = nullptr, *BitBtn10 = nullptr, *BitBtn11 = nullptr, *BitBtn12 = nullptr,
                *BitBtn13 = nullptr, *BitBtn14 = nullptr, *BitBtn15 = nullptr, *BitBtn16 = nullptr,
                *BitBtn17 = nullptr;
    QPushButton *BitBtn100 = nullptr, *BitBtn101 = nullptr, *BitBtn102 = nullptr;
    QPushButton *BitBtn84 = nullptr;
    QCheckBox *CheckBox2 = nullptr; // "导入": a local file instead of a download
    QLabel *Label65 = nullptr;
    QLineEdit *Edit24 = nullptr;    // start line of a local import
    QCheckBox *CheckBox3 = nullptr; // "测试不导入数据"
    QComboBox *ComboBox35 = nullptr;
    QProgressBar *PB = nullptr;
    QLabel *PBCounts = nullptr;     // the counts beside the progress bar
    QPushButton *stopRun = nullptr; // a run's stop, shown while a run that has one holds
    QPlainTextEdit *Memo10 = nullptr;
    QLabel *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr;

    // Paged downloads and the institution query
    QPushButton *BitBtn18 = nullptr, *BitBtn109 = nullptr, *BitBtn37 = nullptr, *BitBtn20 = nullptr,
                *BitBtn21 = nullptr, *BitBtn7 = nullptr, *BitBtn36 = nullptr, *BitBtn19 = nullptr,
                *BitBtn67 = nullptr;
    QComboBox *ComboBox14 = nullptr;
    QLineEdit *Edit21 = nullptr;

    // The matching tab's page
    QPushButton *BitBtn62 = nullptr;
    QComboBox *ComboBox32 = nullptr;
    ui::DataGrid *grid_ppml = nullptr;
    db::Query *ado_ppml = nullptr;

public slots:
    void BitBtn5Click();
    void BitBtn100Click();
    void BitBtn84Click();
    void BitBtn18Click();
    void BitBtn109Click();
    void BitBtn37Click();
    void BitBtn20Click();
    void BitBtn21Click();
    void BitBtn7Click();
    void BitBtn36Click();
    void BitBtn19Click();
    void BitBtn62Click();
    void BitBtn67Click();

private:
    QPushButton *versionButton(const char *name, const QString &caption, const QString &infNo,
                               int tag);
    void runVersionFile(QPushButton *button, bool merged);
    void importLocalFile(QPushButton *button, bool merged);
    void runPaged(QPushButton *button, CatalogueQuery which);
    void runDictionary(QPushButton *button);
    QueryFields pagedFields(CatalogueQuery which) const;
    void showTodaysMatches();
    void beginRun(QPushButton *button);
    void endRun(QPushButton *button);
    void log(const QString &line);
    int areaMode(const QComboBox *combo) const;

    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr, *ADOQuery3 = nullptr;
    TfrmMLXZOpt *mlxzOptions = nullptr;
    TfrmZDXX *dictionary = nullptr;
    QList<QPushButton *> runButtons; // disabled while a run is active
    bool running = false;
    std::unique_ptr<ui::RunGuard> guard; // held while a run is active
    bool matchGridReady = false;
};

} // namespace htsys
