/*
 * Shows the payment table from an in-memory table whose fields are fixed at construction: xh,
 * insutype, insutype_name, rc and one currency field per PaymentAmountColumns entry, titled from
 * AmountTitles. BitBtn1Click fills it either from the host procedure or from PaymentTableStore's
 * local build, chosen by ctx().DbKind; both paths copy their rows into ADOQuery1, which the grid
 * and report read. ComboBox3's code "3" shows ComboBox4, whose choice only the local build uses.
 * BitBtn2 stores the period text in the context and prints.
 */
#include "payment/BFB.h"

#include "DbSession.h"
#include "ExactDecimal.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

namespace htsys {

namespace {

// The grid's titles of the amount columns, in PaymentAmountColumns' order.
const char *const AmountTitles[]
    = {"医疗费总额", "现金支付",   "个人账户支付", "家庭共济", "统筹基金", "公务员补助",
       "企业补充",   "二乙基金",   "劳模基金",     "离休基金", "医疗救助", "生育基金",
       "长护基金",   "小计",       "残联基金",     "优抚基金", "罕见病",   "工会互助",
       "大病保险",   "补充商业险", "保健基金",     "其他基金", "合计"};
// Titles and columns keep the same count, so the constructor may index AmountTitles by the column
// index.
static_assert(std::size(AmountTitles) == db::PaymentAmountCount);

// This order is the order tableRow fills values in, so the two must change together.
QList<ui::MemField> tableFields()
{
    QList<ui::MemField> fields{{"xh", ui::FieldType::Integer, 0},
                               {"insutype", ui::FieldType::String, 10},
                               {"insutype_name", ui::FieldType::String, 50},
                               {"rc", ui::FieldType::Integer, 0}};
    for (const char *column : db::PaymentAmountColumns)
        fields.append({QString::fromLatin1(column), ui::FieldType::Currency, 0});
    return fields;
}

QVector<QVariant> tableRow(const db::PaymentTableRow &r)
{
    QVector<QVariant> row{r.xh, r.insutype, r.insutypeName, r.rc};
    // Each amount, held as integer cents, is written as decimal text for its Currency field.
    for (const qint64 cents : r.cents)
        row << Decimal::fromCents(cents).toString();
    return row;
}

} // namespace

TfrmBFB::TfrmBFB(QWidget *parent)
    : PaymentScreen(QStringLiteral("申请拨付时间："), QStringLiteral("申请拨付机构："), parent)
{
    setObjectName(QStringLiteral("frmBFB"));
    setWindowTitle(QStringLiteral("拨付表"));
    // Both go before BitBtn1 through addToBar, in this order.
    Label6 = ui::makeLabel(TopPanel, QStringLiteral("Label6"), QStringLiteral("省内省外："));
    ComboBox4 = ui::makeDropDown(
        TopPanel, QStringLiteral("ComboBox4"),
        {QStringLiteral("不区分"), QStringLiteral("省内异地"), QStringLiteral("省外异地")});
    addToBar(Label6);
    addToBar(ComboBox4);
    ADOQuery1 = new ui::MemTable(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    // Fields are set before createTable builds the table.
    ADOQuery1->setFields(tableFields());
    ADOQuery1->createTable();
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    QVector<ui::GridColumn> columns{ui::gridColumn("xh", "序号", 40),
                                    ui::gridColumn("insutype_name", "险种", 80),
                                    ui::gridColumn("rc", "人次", 50)};
    for (int i = 0; i < db::PaymentAmountCount; ++i)
        columns << ui::gridColumn(QString::fromLatin1(db::PaymentAmountColumns[i]),
                                  QString::fromUtf8(AmountTitles[i]), 80);
    DBGridEh1->setColumns(columns);
    setReportName(QStringLiteral("医保费用申请拨付表_new"));
    exportVariant.fixedGrid = nullptr;

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBFB::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmBFB::BitBtn2Click);
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TfrmBFB::ComboBox3Change);
    // FormCreate fills ComboBox3 first; ComboBox3Change then sets ComboBox4's visibility and index
    // for the chosen item.
    FormCreate();
    setupGrid();
    ComboBox3Change();
}

void TfrmBFB::ComboBox3Change()
{
    // Code "3" exists only when PaymentScreen::FormCreate found a cross-region area code.
    const bool crossRegion = ui::currentCode(ComboBox3) == QLatin1String("3");
    Label6->setVisible(crossRegion);
    ComboBox4->setVisible(crossRegion);
    // When shown it starts on index 1, the inside-province choice; when hidden it goes back to 0.
    ComboBox4->setCurrentIndex(crossRegion ? 1 : 0);
}

void TfrmBFB::BitBtn1Click()
{
    // The button stays disabled while the table is built, so a second click cannot start another
    // build.
    BitBtn1->setEnabled(false);
    // Kind 3 takes the procedure, kinds 2 and 4 the local build; any other kind leaves the table
    // as it was.
    switch (ctx().DbKind) {
    case 3:
        buildFromProcedure();
        break;
    case 2:
    case 4:
        BuildPaymentTableLocal();
        break;
    default:
        break;
    }
    BitBtn1->setEnabled(true);
}

void TfrmBFB::BuildPaymentTableLocal()
{
    db::PaymentFilter f = filter();
    // The province choice of a cross-region table: Zhejiang's settlements or the others.
    if (ComboBox4->isVisible() && ComboBox4->currentIndex() > 0) {
        f.province = ComboBox4->currentIndex() == 1 ? db::ProvinceChoice::Inside
                                                    : db::ProvinceChoice::Outside;
        f.provincePrefix = QStringLiteral("33");
    }
    db::Query query(ctx().MainConnection);
    db::PaymentTable table;
    // A failed statement has been shown; the table keeps what it showed.
    if (db::PaymentTableStore(query).buildPaymentTable(f, table) != 0)
        return;
    // All rows are built before the old ones are cleared.
    QVector<QVector<QVariant>> rows;
    for (const db::PaymentTableRow &r : table.rows())
        rows << tableRow(r);
    ADOQuery1->clearRows();
    ADOQuery1->appendRows(std::move(rows));
    ADOQuery1->first();
}

// The host's procedure fixes the columns; those named as the table's are taken.
void TfrmBFB::buildFromProcedure()
{
    // ComboBox4's choice has no part here; the procedure gets institution, period, unit, area code
    // and dialect.
    const db::PaymentFilter f = filter();
    const QString sql = db::PaymentTableStore::procedureCall(
        InstitutionCode, f.from, f.to, f.unitCode, ui::currentCode(ComboBox3), currentDialect());
    db::Query result(ctx().MainConnection);
    if (Idb::instance().Open(result, sql) != 0)
        return;
    QVector<QVector<QVariant>> rows;
    for (result.first(); !result.eof(); result.next()) {
        // A table field the result lacks stays an empty QVariant in its row.
        QVector<QVariant> row(ADOQuery1->fieldCount());
        for (int c = 0; c < ADOQuery1->fieldCount(); ++c)
            if (result.hasField(ADOQuery1->fieldNames().at(c)))
                row[c] = result.value(ADOQuery1->fieldNames().at(c));
        rows << row;
    }
    ADOQuery1->clearRows();
    ADOQuery1->appendRows(std::move(rows));
    ADOQuery1->first();
}

void TfrmBFB::BitBtn2Click()
{
    // The context holds the period text before printReport runs.
    ctx().ReportDateText = periodText();
    printReport();
}

HTSYS_REGISTER_FORM(TfrmBFB)

} // namespace htsys
