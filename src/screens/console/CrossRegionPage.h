// The console's page "结算数据对账（异地就医）": the local cross-region settlements of a
// period, sent to the provincial service for reconciliation in batches (1505), each row marked
// with the service's verdict; the settlements the service has not reconciled, downloaded page
// by page for the period or day by day (1812); and the reversal at the centre of a listed
// settlement (2601). Each run holds the run guard.
#pragma once

#include <QObject>

#include <memory>

class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class MemTable;
class RunGuard;
} // namespace ui

class CrossRegionPage : public QObject
{
    Q_OBJECT
public:
    // Builds the page in the sheet; the query is the console's.
    CrossRegionPage(QWidget *TabSheet25, db::Query *ADOQuery1);
    ~CrossRegionPage() override;

    QDateEdit *DateTimePicker17 = nullptr, *DateTimePicker18 = nullptr;
    QComboBox *ComboBox41 = nullptr; // the transaction a reversal undoes
    QPushButton *BitBtn75 = nullptr, *BitBtn76 = nullptr, *BitBtn77 = nullptr, *BitBtn108 = nullptr,
                *BitBtn95 = nullptr;
    QPushButton *BitBtn121 = nullptr; // 待确认的请求
    ui::DataGrid *grid_syddz = nullptr;
    ui::MemTable *meh_syddz = nullptr; // made the first time the page is shown
    QPlainTextEdit *Memo5 = nullptr;

    bool busy() const { return guard != nullptr; }

public slots:
    // The page is shown: its list and choices are prepared once.
    void enterPage();
    void BitBtn75Click();
    void BitBtn76Click();
    void BitBtn77Click();
    void BitBtn108Click();
    void BitBtn95Click();

private:
    void createList();
    void setRunning(bool on);
    // One download of the days into the list; false when it stopped short (said why).
    bool download(const QDate &from, const QDate &to, qint64 &version, bool dayByDay);

    QWidget *TabSheet25;
    db::Query *ADOQuery1;
    std::unique_ptr<ui::RunGuard> guard;
};

} // namespace htsys
