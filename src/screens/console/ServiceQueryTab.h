// The console's tab "医保服务查询": one insured person's visits, diagnoses, settlement,
// treatment check, medication records, yearly sums, chronic-disease registrations,
// designated institutions, stays and transfers, asked of the platform. The person comes
// from the card dialog (or a row of the visit list); each answer is shown as the platform
// gave it in the memo, which follows the page shown.
#pragma once

#include "Query.h"

#include <QMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace htsys {

namespace ui {
class DataGrid;
class MemTable;
} // namespace ui

class ChronicFilingPage;

// What the queries and the filing of the tab share.
// The person of a query, read with the card dialog; false (said why) when none was read.
bool readInsuredPerson();
// A drop-down the request needs: false with "请选择<what>！" and the focus on it when nothing
// is chosen.
bool chosenItem(QComboBox *combo, const QString &what);
// The person's insurance types into a drop-down (code insutype; text the type's name,
// balance, area, civil-servant flag and employer joined by ","), read on the query; one
// type is chosen at once, of several none.
void fillInsuranceTypes(QComboBox *combo, db::Query &query, const QString &psnNo);

class ServiceQueryTab : public QWidget
{
    Q_OBJECT
public:
    // Fills the console's sheet; the queries are the console's.
    ServiceQueryTab(QWidget *sheet, db::Query *ADOQuery1, db::Query *ADOQuery2,
                    db::Query *ADOQuery3);

    QTabWidget *PageControl4 = nullptr;
    QTabWidget *PageControl6 = nullptr; // the chronic-disease filing's pages
    QPlainTextEdit *Memo2 = nullptr;

    // Page "就诊信息查询"
    QDateEdit *DateTimePicker5 = nullptr, *DateTimePicker6 = nullptr;
    QComboBox *ComboBox8 = nullptr;
    QLineEdit *Edit6 = nullptr;
    QPushButton *BitBtn38 = nullptr;
    ui::DataGrid *GridJZXX = nullptr;
    ui::MemTable *memJZXX = nullptr; // made by the first visit query
    QPushButton *BitBtn39 = nullptr, *BitBtn40 = nullptr, *BitBtn68 = nullptr;
    QComboBox *ComboBox16 = nullptr;
    QLineEdit *Edit9 = nullptr;
    // Page "人员慢特病用药记录查询"
    QDateEdit *DateTimePicker12 = nullptr, *DateTimePicker13 = nullptr;
    QPushButton *BitBtn70 = nullptr;
    QPlainTextEdit *Memo4 = nullptr;
    // Page "人员累计信息查询"
    QPushButton *BitBtn42 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QDateEdit *DateTimePicker7 = nullptr;
    // Page "人员慢特病备案查询"
    QPushButton *BitBtn41 = nullptr;
    // Page "人员定点信息查询"
    QComboBox *ComboBox9 = nullptr;
    QPushButton *BitBtn43 = nullptr;
    // Page "在院/转院查询"
    QDateEdit *DateTimePicker8 = nullptr, *DateTimePicker9 = nullptr;
    QPushButton *BitBtn44 = nullptr, *BitBtn45 = nullptr;
    // Page "慢特病管理"
    ChronicFilingPage *filing = nullptr;

    QWidget *page(const QString &name) const;

public slots:
    // Entering the console's tab.
    void enterTab();
    void PageControl4Change(int index);
    void CheckBox1Click(bool checked);
    void BitBtn38Click();
    void BitBtn39Click();
    void BitBtn40Click();
    void BitBtn68Click();
    void BitBtn70Click();
    void BitBtn42Click();
    void BitBtn41Click();
    void BitBtn43Click();
    void BitBtn44Click();
    void BitBtn45Click();

private:
    QWidget *addPage(const QString &name, const QString &caption);
    void buildVisitPage(QWidget *page);
    void buildMedicationPage(QWidget *page);
    void buildSumsPage(QWidget *page);
    void buildRegistrationPage(QWidget *page);
    void buildDesignationPage(QWidget *page);
    void buildStayPage(QWidget *page);

    void loadCodes(QComboBox *combo, const QString &kind);
    void createVisitList();
    void appendVisits();
    // The current visit of the list: false when the list is not there or empty.
    bool currentVisit(QString &psnNo, QString &mdtrtId, QString &setlId) const;
    void addAnswer();
    void selectPage(const QString &name);

    db::Query *ADOQuery1, *ADOQuery2, *ADOQuery3;
    QMap<QString, QWidget *> pages;
};

} // namespace htsys
