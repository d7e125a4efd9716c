// The console's chronic-disease filing ("人员慢特病备案鉴定材料上传", on the service-query
// tab's last page): a person read with the card dialog is filed with the platform for
// outpatient chronic and special-disease treatment in three steps, the appraisal material
// file (7011, giving a file number), the filing (7012, giving its serial number, kept in
// yb_mtbba) and, later, its revocation (7013, which removes the row).
#pragma once

#include "Query.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

namespace ui {
class DataGrid;
}

class ChronicFilingPage : public QWidget
{
    Q_OBJECT
public:
    // The largest material file sent (its bytes travel as numbers in one request).
    static constexpr qint64 MaterialLimitBytes = 10 * 1024 * 1024;

    // Fills the sheet; the queries are the console's (procedures and lists), the memo the
    // tab's answer memo.
    ChronicFilingPage(QWidget *sheet, db::Query *ADOQuery1, db::Query *ADOQuery3,
                      QPlainTextEdit *Memo2);

    QPushButton *BitBtn72 = nullptr;
    QLineEdit *Edit12 = nullptr, *Edit13 = nullptr, *Edit14 = nullptr;
    QComboBox *ComboBox19 = nullptr;       // diseases
    QDateEdit *DateTimePicker14 = nullptr; // appraisal date
    QComboBox *ComboBox20 = nullptr;       // practitioners
    QComboBox *ComboBox17 = nullptr;       // the person's insurance types
    QDateEdit *DateTimePicker15 = nullptr, *DateTimePicker16 = nullptr; // the filing period
    QLineEdit *Edit19 = nullptr, *Edit20 = nullptr;                     // phone, address
    QLineEdit *Edit10 = nullptr;                                        // material file
    QPushButton *BitBtn71 = nullptr;
    QLineEdit *Edit11 = nullptr; // file number
    QPushButton *BitBtn73 = nullptr;
    QLineEdit *Edit15 = nullptr; // reason of a revocation
    QPushButton *BitBtn74 = nullptr;
    ui::DataGrid *gridMTB = nullptr;
    // The filings shown. The grid keeps a query of its own: the procedures' statements on the
    // console's queries must not replace the rows a revocation is taken from.
    db::Query *queryMTB = nullptr;

    // Where the tab's answer memo stands while this page is shown.
    QWidget *memoPlace() const { return memoSlot; }

public slots:
    // Entering the page.
    void enterPage();
    void BitBtn72Click();
    void BitBtn71Click();
    void BitBtn73Click();
    void BitBtn74Click();

private:
    void build(QWidget *sheet);
    void showFilings(std::function<int(db::Query &)> open);
    void addAnswer();

    db::Query *ADOQuery1, *ADOQuery3;
    QPlainTextEdit *Memo2;
    QWidget *memoSlot = nullptr;
    std::function<int(db::Query &)> listed; // the statement the grid shows
};

} // namespace htsys
