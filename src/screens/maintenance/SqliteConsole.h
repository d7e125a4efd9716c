// The maintainer's SQL console: the tables of the local store, and what is typed or loaded
// into the editor run on the local store ("查询一") or the host database ("查询二"); a read
// fills the result grid, any other statement says how many rows it changed. The console
// embeds it in its SQLite tab, behind that tab's access code.
//
// Each button runs on a session of the screen's own, ended when the screen closes, so that
// nothing typed, refused or failed there reaches the module's sessions, handle or rows:
// "查询一" on the store's files with the store's attachments, "查询二" made from the main
// connection's string and set up as the module's sessions are. Statements typed one by one
// behave as in any SQL client (a transaction lasts until it is ended), but a statement that
// would keep a lock past its own end, which the module's statements would wait on, is refused,
// and a session that has ended is said at once and never replaced unseen. A transaction of
// "查询二" still open when the screen closes is rolled back, and the screen says so.
#pragma once

#include "BaseForms.h"

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

namespace db {
class Connection;
class Query;
} // namespace db
namespace ui {
class DataGrid;
}

// The width of a result column by the type its field has (a text's by its longest value).
int sqliteConsoleColumnWidth(int metaTypeId, int longestText);

class Tfrm_SQLite : public Tf_base
{
    Q_OBJECT
public:
    explicit Tfrm_SQLite(QWidget *parent = nullptr);
    ~Tfrm_SQLite() override;

    QPushButton *BitBtn1 = nullptr, *BitBtn4 = nullptr, *BitBtn2 = nullptr, *BitBtn5 = nullptr,
                *BitBtn3 = nullptr, *BitBtn6 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    db::Query *MemTableEh1 = nullptr; // the table list
    db::Query *StoreQuery = nullptr;  // the results of "查询一"
    db::Query *UniQuery1 = nullptr;   // the results of "查询二"

    // The text "查询一" and "查询二" run: the selection when it holds more than blanks, else
    // the whole editor.
    QString statementText() const;

    void HolderClosing() override;

public slots:
    void FormCreate() override;
    void FormClose() override;
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

private:
    // Whether the editor's whole text reads as a query (holds "SELECT" in any case).
    bool readsRows() const;
    void showResult(db::Query *query);
    void showAffected(const db::Query &query);
    // The session of "查询二", made on first use and after one that ended.
    db::Connection *hostSessionFor(const db::Connection &main);
    // Ends the session of "查询二", rolling back an open transaction; tell: say what became of
    // it.
    void endHostSession(bool tell);
    // The session of "查询一", opened on first use; null after the store said why it cannot be.
    db::Connection *storeSessionFor();
    // After a "查询二" statement failed: says why it was refused, or lets go of a session that
    // ended (said already).
    void afterHostFailure();

    std::unique_ptr<db::Connection> hostSession;
    std::unique_ptr<db::Connection> storeSession;
};

} // namespace htsys
