/*
 * Builds the lookup dialog for designated institutions: a two-choice type group, a name field, a
 * query button, a select button and a grid over an in-memory table. A query, started by the button
 * or by Enter on a non-blank name, clears the table and sends the 1201 query through ADOQuery1
 * with the chosen type's code and the typed name. On a zero result, the platform reply kept in the
 * module context is parsed into rows of five fields and appended to the table. Select closes the
 * dialog with result 1, but only while the table holds rows, so the caller always finds a current
 * row to read.
 */
#include "catalogue/JGCX.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "transactions/QueryReply.h"
#include "transactions/ServiceQueries.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::FieldType;

namespace {

// These are the reply members read from each entry, in order. Rows are appended by position, so
// this order must match the table fields defined in FormCreate.
const char *const InstitutionFields[]
    = {"fixmedins_code", "fixmedins_name", "uscc", "fixmedins_type", "hosp_lv"};

} // namespace

Tfrm_JGCX::Tfrm_JGCX(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_JGCX"));
    setWindowTitle(QStringLiteral("医疗机构查询"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    RadioGroup1 = new ui::RadioGroup(QStringLiteral("查询类型"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setColumns(2);
    layout->addWidget(RadioGroup1);
    Edit1 = ui::makeEdit(this, "Edit1");
    BitBtn1 = ui::makeButton(this, "BitBtn1", "查询");
    BitBtn2 = ui::makeButton(this, "BitBtn2", "选择");
    // Enter in the name field is the field's own: no button answers it by default.
    for (QPushButton *b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    auto *bar = new QHBoxLayout;
    bar->addLayout(ui::labelled(this, QStringLiteral("查询机构名称（中文）："), Edit1), 1);
    bar->addWidget(BitBtn1);
    bar->addWidget(BitBtn2);
    layout->addLayout(bar);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    resize(600, 400);

    // The query is created without a connection; FormCreate gives it the main connection.
    ADOQuery1 = new db::Query(nullptr, this);
    MemTableEh1 = new ui::MemTable(this);
    connect(Edit1, &QLineEdit::returnPressed, this, &Tfrm_JGCX::Edit1KeyPress);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_JGCX::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_JGCX::BitBtn2Click);
    // FormCreate runs once, here, so the type group and the table's fields exist before any query
    // can be sent.
    FormCreate();
}

void Tfrm_JGCX::FormCreate()
{
    RadioGroup1->clear();
    // Each item carries a code and a name. BitBtn1Click sends the code of the selected item: "1"
    // for institutions, "2" for pharmacies.
    RadioGroup1->addItem(QStringLiteral("医疗机构"),
                         {QStringLiteral("1"), QStringLiteral("医疗机构")});
    RadioGroup1->addItem(QStringLiteral("零售药店"),
                         {QStringLiteral("2"), QStringLiteral("零售药店")});
    // Preselects the first type so a query works without a click. BitBtn1Click still refuses when
    // no item is selected.
    RadioGroup1->setItemIndex(0);
    ADOQuery1->setConnection(ctx().MainConnection);
    MemTableEh1->setFields({{QStringLiteral("fixmedins_code"), FieldType::String, 30},
                            {QStringLiteral("fixmedins_name"), FieldType::String, 200},
                            {QStringLiteral("uscc"), FieldType::String, 50},
                            {QStringLiteral("fixmedins_type"), FieldType::String, 50},
                            {QStringLiteral("hosp_lv"), FieldType::String, 50}});
    // The table is created only after its fields are set; the grid is bound to it next.
    MemTableEh1->createTable();
    DBGridEh1->setColumns(
        {ui::gridColumn("fixmedins_code", "机构编码", 96),
         ui::gridColumn("fixmedins_name", "机构名称", 128), ui::gridColumn("uscc", "信用代码", 157),
         ui::gridColumn("fixmedins_type", "机构类型", 103), ui::gridColumn("hosp_lv", "等级", 58)});
    DBGridEh1->setQuery(MemTableEh1);
    SetupGrid(DBGridEh1, false, true, true);
}

void Tfrm_JGCX::Edit1KeyPress()
{
    // Enter on a blank or whitespace-only name does nothing. The query button itself sends
    // whatever is typed, blank included.
    if (!Edit1->text().trimmed().isEmpty())
        BitBtn1Click();
}

void Tfrm_JGCX::BitBtn1Click()
{
    const int type = RadioGroup1->itemIndex();
    if (type < 0) {
        ShowMessageBox(QStringLiteral("请选择机构类型！"), QStringLiteral("提示"),
                       QStringLiteral("wring"), 1);
        return;
    }
    // Old rows are cleared before sending, so any failure below leaves the list empty.
    MemTableEh1->clearRows();
    ModuleContext &c = ctx();
    // Both context strings are cleared so that anything read after the call comes from this query
    // and not from an earlier one.
    c.LastErrMsg.clear();
    c.LastResponse.clear();
    const int result = Tx1201QueryFixMedIns(*ADOQuery1, c.WorkNo, RadioGroup1->itemCode(type).Code,
                                            Edit1->text(), QString());
    if (result != 0) {
        // The institution query shows nothing itself: say why the list stays empty. A gate
        // that refused has said so already and left no answer.
        const QString why = !c.LastErrMsg.isEmpty() ? c.LastErrMsg : c.LastResponse;
        if (!why.isEmpty())
            ShowMessageBox(why, QStringLiteral("提示"), QStringLiteral("error"), 1);
        return;
    }
    listAnswer();
}

void Tfrm_JGCX::listAnswer()
{
    // Parses the response stored in the context. A reply that did not succeed, or that has no
    // array at output.medinsinfo, adds no rows.
    const PlatformReply reply = parsePlatformReply(ctx().LastResponse);
    if (!reply.succeeded())
        return;
    const ordered_json &list = reply.node(QStringLiteral("output.medinsinfo"));
    if (!list.is_array())
        return;
    QVector<QVector<QVariant>> rows;
    for (const ordered_json &e : list) {
        QVector<QVariant> row;
        for (const char *f : InstitutionFields)
            row << memberText(e, f);
        rows << row;
    }
    // An empty array appends nothing and leaves the current row as it was.
    if (rows.isEmpty())
        return;
    MemTableEh1->appendRows(std::move(rows));
    // The last appended row becomes current, and it is what Select returns unless the operator
    // moves. For example, three institutions make row 2 current.
    MemTableEh1->setRecNo(MemTableEh1->recordCount() - 1);
}

void Tfrm_JGCX::BitBtn2Click()
{
    // With no rows the click is ignored and the dialog stays open.
    if (MemTableEh1->recordCount() > 0)
        done(1);
}

HTSYS_REGISTER_FORM(Tfrm_JGCX)

} // namespace htsys
