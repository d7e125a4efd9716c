// "结算单明细": the settlements recorded for the provincial gateway beside the centre's records
// of the current business cycle, which the gateway downloads (1110) into a record file. Centre
// records without a local counterpart are painted red; the operator reverses a local record
// (deleted here), reverses a centre record at the gateway (2421) or copies the centre's
// records into the local table.
#pragma once

#include "Query.h"
#include "ReportScreen.h"
#include "stores/CentreSettlementStore.h"

#include <QMap>

class QGroupBox;
class QPushButton;
class QSplitter;

namespace htsys {

// The business cycle whose records are compared: empty until the first download of the
// module's lifetime, then the number of the operator's open sign-in; cleared at unload.
QString &GatewayCycleNo();
// The organisation's interface settings by uid (yb_syspara_new), read by the first screen
// that finds them empty; freed at unload.
QMap<int, db::SysParaEntry> &InterfaceSettings();

class Tfrm_jsdmx_SZ : public ReportScreen
{
    Q_OBJECT
public:
    explicit Tfrm_jsdmx_SZ(QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;
    QPushButton *BitBtn6 = nullptr; // 下载明细
    QPushButton *BitBtn5 = nullptr; // 刷新本地数据
    QPushButton *BitBtn4 = nullptr; // 添加明细到本地
    QPushButton *BitBtn3 = nullptr; // 冲正中心数据
    QPushButton *BitBtn1 = nullptr; // 冲正本地数据
    QPushButton *BitBtn2 = nullptr; // 关闭
    QGroupBox *GroupBox2 = nullptr; // 医保中心数据
    QGroupBox *GroupBox1 = nullptr; // 本地数据
    QSplitter *Splitter1 = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr; // the centre's records
    ui::DataGrid *DBGridEh1 = nullptr; // the local records

    db::Query *ADOQuery1 = nullptr; // the local list
    db::Query *ADOQuery2 = nullptr; // the centre list
    db::Query *ADOQuery3 = nullptr; // work statements
    db::Query *ADOQuery = nullptr;  // look-ups

public slots:
    void FormCreate() override;
    void FormShow() override;
    void DBGridEh2CellClick();
    void BitBtn6Click();
    void BitBtn5Click();
    void BitBtn4Click();
    void BitBtn3Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void enableActions(bool on);
    bool hasRows(const db::Query *list) const;
    QString textAt(const db::Query *list, int row, const char *field) const;
    // The row of a list whose field holds the value, -1 when none.
    int rowOf(const db::Query *list, const char *field, const QString &value) const;
    db::CentreRecordCopy copyOf(int centreRow, bool insert) const;
};

} // namespace htsys
