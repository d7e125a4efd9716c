// The console's reconciliation with the insurance centre: the page "费用结算对总账" sums the
// local settlements per insurance type and clearing type, sends each sum with 3201 (for the
// period or day by day) and keeps each outcome in yb_dz_gjpt; the page "费用结算对明细" lists
// the settlements of one row, uploads them as the zipped detail file (9101), asks the centre
// to compare them (3202) and shows the centre's result file (9102), each settlement coloured
// by its state.
#pragma once

#include "Query.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace htsys {

namespace ui {
class DataGrid;
class MemTable;
class RunGuard;
} // namespace ui

class ReconciliationTab : public QObject
{
    Q_OBJECT
public:
    // Fills the two pages of the console's page control; the queries are the console's.
    ReconciliationTab(QTabWidget *PageControl5, QWidget *TabSheet22, QWidget *TabSheet23,
                      db::Query *ADOQuery1, db::Query *ADOQuery2, db::Query *ADOQuery3);
    ~ReconciliationTab() override;

    // Page "费用结算对总账"
    QDateEdit *DateTimePicker10 = nullptr, *DateTimePicker11 = nullptr;
    QLineEdit *Edit16 = nullptr;
    QComboBox *ComboBox12 = nullptr, *ComboBox42 = nullptr;
    QPushButton *BitBtn60 = nullptr, *BitBtn46 = nullptr, *BitBtn87 = nullptr, *BitBtn78 = nullptr,
                *BitBtn105 = nullptr, *BitBtn106 = nullptr, *BitBtn86 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    ui::DataGrid *grid_ZEDZ = nullptr;
    ui::MemTable *MEH_ZEDZ = nullptr; // made by the first entry to the tab
    QPlainTextEdit *Memo9 = nullptr;
    QProgressBar *totalProgress = nullptr;
    QPushButton *stopRun = nullptr; // "停止": shown while the totals are sent

    // Page "费用结算对明细"
    QComboBox *ComboBox39 = nullptr, *ComboBox15 = nullptr;
    QLineEdit *Edit7 = nullptr, *Edit17 = nullptr, *Edit18 = nullptr;
    QPushButton *BitBtn47 = nullptr, *BitBtn48 = nullptr, *BitBtn88 = nullptr, *BitBtn51 = nullptr,
                *BitBtn82 = nullptr, *BitBtn85 = nullptr;
    QLabel *Label103 = nullptr;
    QGroupBox *GroupBox3 = nullptr, *GroupBox2 = nullptr;
    ui::DataGrid *grid_MXDZ = nullptr, *GridDZMX = nullptr;
    ui::MemTable *MemDZMX = nullptr; // made by the first result file
    QProgressBar *detailProgress = nullptr;

    // The local detail list (the console's ADOQuery2).
    db::Query *localDetail() const { return ADOQuery2; }
    // Loads the centre's result file (an archive in "dl") into MemDZMX: 0, or -1 after a
    // message.
    int LoadDetailResultFile(const QString &ArchiveName);
    // Opens the local detail list (Edit17, Edit18 and the rest of the detail page).
    void LoadLocalDetailRows(const QString &From, const QString &To, const QString &F,
                             const QString &ClrType, const QString &ClrOptins);
    // Sends 3201 for every loaded row and records each outcome; the rows sent (fewer when
    // the operator stopped the run).
    int RunTotalReconciliation();
    // True while a run, a load or an exchange is under way.
    bool busy() const { return running; }

public slots:
    // Entering the console's tab "医保对账业务/拨付表".
    void enterTab();
    // Entering the page "费用结算对总账": the detail page is hidden again.
    void enterTotalPage();
    void ComboBox42Change(int index);
    void BitBtn60Click();
    void BitBtn46Click();
    void BitBtn87Click();
    void BitBtn78Click();
    void BitBtn105Click();
    void BitBtn106Click();
    void BitBtn47Click();
    void BitBtn48Click();
    void BitBtn88Click();

private:
    void buildTotalPage(QWidget *page);
    void buildDetailPage(QWidget *page);
    void createTotalsList();
    void createResultList();
    void setProvincialChoices();
    // The statement of the local totals for a period, copied into MEH_ZEDZ. False when the
    // statement failed.
    bool loadTotals(const QString &from, const QString &to);
    void defaultClearingInstitution();
    // The refund choice F of the detail page: "1", "0", or empty for "只对退费数据".
    QString detailRefundFlag() const;
    void addLog(const QString &line);
    // Between two requests of a run: repaints (no operator input). True once the operator
    // pressed "停止".
    bool keepAlive();
    // A run holds the run guard of the page it runs on, with the stop button or without.
    void setRunning(bool on, QWidget *page = nullptr, QPushButton *stop = nullptr);
    // The steps of the exchange; each reports its own failure.
    bool buildAndUpload(const QString &base, qint64 &medfee, qint64 &fund, qint64 &cash, int &count,
                        QString &fileQuryNo);

    QTabWidget *PageControl5;
    QWidget *TabSheet22, *TabSheet23;
    db::Query *ADOQuery1, *ADOQuery2, *ADOQuery3;
    bool prepared = false;
    bool running = false;
    std::unique_ptr<ui::RunGuard> guard;
};

} // namespace htsys
