// The console's tab "医保目录对照与上传": the organisation's insured goods listed with their
// catalogue codes, uploaded to the platform as matches (3301A, in batches of 100) on the page
// "对照上传" and withdrawn (3302: one goods, the goods from the current one to the end of the
// list, or a whole catalogue class at once) on the page "对照撤消". The grid, the result memo
// and the upload-state filter are shared and move into whichever of the two pages is shown.
#pragma once

#include "Query.h"

#include <QObject>

#include <nlohmann/json.hpp>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace htsys {

namespace ui {
class DataGrid;
}

class MatchUploadTab : public QObject
{
    Q_OBJECT
public:
    // Fills the two pages of the console's page control; the queries are the console's (the
    // list is opened into the first, the requests are sent with the second).
    MatchUploadTab(QTabWidget *PageControl2, QWidget *TabSheet4, QWidget *TabSheet5,
                   db::Query *ADOQuery1, db::Query *ADOQuery2);

    // Page "对照上传"
    QComboBox *ComboBox1 = nullptr, *ComboBox4 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn53 = nullptr, *BitBtn22 = nullptr, *BitBtn56 = nullptr;
    QPushButton *BitBtn120 = nullptr; // 待确认的请求
    // Page "对照撤消"
    QComboBox *ComboBox2 = nullptr, *ComboBox5 = nullptr, *ComboBox3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn54 = nullptr, *BitBtn23 = nullptr, *BitBtn55 = nullptr;
    // Shared by both pages
    QLabel *Label38 = nullptr;
    QComboBox *ComboBox13 = nullptr;
    ui::DataGrid *gridDZSC = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // True while a withdrawal runs over the list.
    bool isRunning() const { return running; }

public slots:
    // Entering the console's tab: the drop-downs filled once, the list closed, the page
    // "对照上传" shown.
    void enterTab();
    // Entering a page of the tab: the list closed, the shared controls moved onto it.
    void PageControl2Change(int index);
    void BitBtn53Click();
    void BitBtn54Click();
    void BitBtn22Click();
    void BitBtn56Click();
    void BitBtn55Click();
    void BitBtn23Click();

private:
    struct Page
    {
        QVBoxLayout *layout = nullptr;
        QHBoxLayout *row = nullptr;       // the filters and buttons
        QHBoxLayout *stateSlot = nullptr; // where "上传状态：" goes in the page's filter row
    };
    Page buildPage(QWidget *sheet, QComboBox *&category, QLineEdit *&code, QComboBox *&listType,
                   const QString &categoryName, const QString &codeName,
                   const QString &listTypeName);
    void fillDropDowns();
    void placeSharedControls(QWidget *sheet);
    void openList(const QComboBox *category, const QLineEdit *code);
    // The list is shown and has goods; on a goods also when the current row is one.
    bool listed() const;
    bool onGoods() const;
    void sendMatches(const nlohmann::ordered_json &batch);
    void withdraw(const QString &gid);
    void withdrawFromCurrent();
    void withdrawListType();
    void report(int result, const QString &success);
    void setRunning(bool on);

    QTabWidget *PageControl2;
    QWidget *TabSheet4, *TabSheet5;
    db::Query *ADOQuery1, *ADOQuery2;
    Page uploadPage, withdrawalPage;
    bool gridReady = false;
    bool running = false;
};

} // namespace htsys
