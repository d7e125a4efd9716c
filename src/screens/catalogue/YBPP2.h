// The matching screen "医保目录匹配": the organisation's drugs are paired with codes of the
// insurance drug catalogue in a temporary list and each pair is kept through the host's
// stored procedure. The large catalogue is opened once in the background and searched on
// the client.
#pragma once

#include "BaseForms.h"
#include "Select.h"

#include <QPointer>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
class MemTable;
class RadioGroup;
} // namespace ui

// The temporary list's row for an own goods (own) and a catalogue row (cat), both by field
// name (case-insensitive), with the defaults of a new pair.
QVariantMap matchPairDefaults(const QVariantMap &own, const QVariantMap &cat);

class TfrmYBPP2 : public Tf_base
{
    Q_OBJECT
public:
    explicit TfrmYBPP2(QWidget *parent = nullptr);
    ~TfrmYBPP2() override;

    ui::RadioGroup *RadioGroup1 = nullptr, *RadioGroup2 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *edt1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QComboBox *RzComboBox1 = nullptr, *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr, *BitBtn5 = nullptr,
                *BitBtn6 = nullptr, *BitBtn7 = nullptr, *BitBtn10 = nullptr, *BitBtn11 = nullptr,
                *BitBtn12 = nullptr, *BitBtn2 = nullptr, *btn1 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    db::Query *ADOQuery1 = nullptr, *ADOQuery2 = nullptr, *ADOQuery3 = nullptr;
    ui::MemTable *MemTableEh1 = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr, *DBGridEh3 = nullptr,
                 *DBGridEh4 = nullptr;
    QWidget *Panel7 = nullptr, *Panel9 = nullptr;
    // The detail card of the catalogue row pressed, over the catalogue list, and its values.
    QWidget *Panel10 = nullptr;
    QLabel *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr,
           *Label21 = nullptr, *Label22 = nullptr, *Label23 = nullptr, *Label24 = nullptr,
           *Label25 = nullptr, *Label26 = nullptr, *Label27 = nullptr;

    // The background load of the catalogue while it runs (null once bound or never started).
    TSelect *catalogueLoad() const { return catalogueThread.data(); }

public slots:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void RadioGroup1Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void RzComboBox1Change();
    void ComboBox1Change();
    void BitBtn11Click();
    void BitBtn12Click();
    void DBGridEh1DblClick();
    void DBGridEh1CellClick();
    void DBGridEh2MouseDown(int viewRow);
    void DBGridEh2MouseUp();
    void DBGridEh3DblClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BitBtn6Click();
    void btn1Click();
    void BitBtn10Click();
    void BitBtn7Click();
    void BitBtn5Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    QWidget *buildDetailCard(QWidget *parent);
    void setOwnGoodsColumns();
    void fillLists();
    void filterCatalogueOn(const char *column, const QString &value);
    void fillValueLists();
    // Makes the first catalogue row shown whose code matches current: the whole code, or
    // (partial) its beginning without regard to case. False when none matches.
    bool locateCatalogue(const QString &code, bool partial);
    int dbKind() const;

    QPointer<TSelect> catalogueThread, ratioThread;
};

} // namespace htsys
