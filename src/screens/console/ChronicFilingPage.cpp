/*
 * Handles outpatient chronic and special disease filings: it reads the insured person, uploads a
 * material file (7011) for a file number, files the disease with that number (7012) and revokes
 * the filing chosen in the grid (7013). The steps run in order, since reading the person enables
 * the upload and a returned file number enables the filing. Each accepted filing is also kept
 * locally, and each revocation deletes it there. `queryMTB` is the grid's own query, and `listed`
 * remembers how its current list was opened so a revocation can reopen the same list. Platform
 * answers to failed transactions are appended to `Memo2`.
 */
#include "console/ChronicFilingPage.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "console/ServiceQueryTab.h"
#include "stores/ChronicFilingStore.h"
#include "transactions/RecordUploads.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Grid column spec of sixteen "caption~width" entries, applied only after a list opens
// successfully.
const QString FilingColumns = QStringLiteral(
    "人员编号~100%1$险种类型~100%1$病种代码~100%1$病种名称~100%1$联系电话~100%1$"
    "联系地址~100%1$机构区划~100%1$医药机构编号~100%1$医药机构名称~100%1$鉴定日期~100%1$"
    "医师编码~100%1$医师姓名~100%1$开始日期~100%1$结束日期~100%1$文件编号~100%1$"
    "申报流水号~100%1");

// Dates travel to the platform in this form, e.g. a picker on 2 March gives "yyyy-03-02" with the
// year in front.
QString dayText(const QDateEdit *picker)
{
    return picker->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Binary megabytes with one decimal, e.g. 5242880 bytes gives 5242880 / 1048576 = 5.0, shown as
// "5.0MB".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral("MB");
}

void warn(const QString &text)
{
    ShowMessageBox(text, messageCaption(), QStringLiteral("wring"), 1);
}

} // namespace

// The page owns `queryMTB`, and the query is parented to the page. `build` then puts the page into
// the given sheet.
ChronicFilingPage::ChronicFilingPage(QWidget *sheet, db::Query *query1, db::Query *query3,
                                     QPlainTextEdit *memo)
    : QWidget(sheet)
    , ADOQuery1(query1)
    , ADOQuery3(query3)
    , Memo2(memo)
{
    setObjectName(QStringLiteral("ChronicFilingPage"));
    queryMTB = new db::Query(nullptr, this);
    queryMTB->setObjectName(QStringLiteral("queryMTB"));
    build(sheet);
}

void ChronicFilingPage::build(QWidget *sheet)
{
    // An existing layout on the sheet is taken as a vertical layout; a sheet without one gets a
    // new vertical layout.
    auto *sheetLayout
        = sheet->layout() ? static_cast<QVBoxLayout *>(sheet->layout()) : new QVBoxLayout(sheet);
    sheetLayout->addWidget(this, 1);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    auto label = [this](const char *name, const char *caption) {
        return ui::makeLabel(this, QString::fromLatin1(name), QString::fromUtf8(caption));
    };
    BitBtn72 = ui::makeButton(this, QStringLiteral("BitBtn72"), QStringLiteral("获取人员信息"));
    Edit12 = ui::makeEdit(this, QStringLiteral("Edit12"));
    Edit13 = ui::makeEdit(this, QStringLiteral("Edit13"));
    Edit14 = ui::makeEdit(this, QStringLiteral("Edit14"));
    // These three only show the person that `BitBtn72Click` read.
    for (QLineEdit *e : {Edit12, Edit13, Edit14})
        e->setReadOnly(true);
    form->addWidget(BitBtn72, 0, 0);
    form->addWidget(label("Label101", "个人编号："), 0, 1);
    form->addWidget(Edit12, 0, 2);
    form->addWidget(label("Label102", "身份证号："), 0, 3);
    form->addWidget(Edit13, 0, 4);
    form->addWidget(label("Label103", "姓名："), 0, 5);
    form->addWidget(Edit14, 0, 6);

    ComboBox19 = ui::makeDropDown(this, QStringLiteral("ComboBox19"));
    DateTimePicker14 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker14"));
    ComboBox20 = ui::makeDropDown(this, QStringLiteral("ComboBox20"));
    ComboBox17 = ui::makeDropDown(this, QStringLiteral("ComboBox17"));
    ComboBox17->setMinimumWidth(240);
    form->addWidget(label("Label104", "慢特病代码："), 1, 1);
    form->addWidget(ComboBox19, 1, 2);
    form->addWidget(label("Label105", "鉴定日期："), 1, 3);
    form->addWidget(DateTimePicker14, 1, 4);
    form->addWidget(label("Label106", "诊断医师编码："), 1, 5);
    form->addWidget(ComboBox20, 1, 6);
    form->addWidget(label("Label107", "险种："), 1, 7);
    form->addWidget(ComboBox17, 1, 8);

    DateTimePicker15 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker15"));
    DateTimePicker16 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker16"));
    Edit19 = ui::makeEdit(this, QStringLiteral("Edit19"), QStringLiteral("0000"));
    Edit20 = ui::makeEdit(this, QStringLiteral("Edit20"), QStringLiteral("000"));
    form->addWidget(label("Label108", "开始日期："), 2, 1);
    form->addWidget(DateTimePicker15, 2, 2);
    form->addWidget(label("Label109", "结束日期："), 2, 3);
    form->addWidget(DateTimePicker16, 2, 4);
    form->addWidget(label("Label110", "联系电话："), 2, 5);
    form->addWidget(Edit19, 2, 6);
    form->addWidget(label("Label111", "联系地址："), 2, 7);
    form->addWidget(Edit20, 2, 8);

    Edit10 = ui::makeEdit(this, QStringLiteral("Edit10"));
    Edit10->setReadOnly(true);
    BitBtn71 = ui::makeButton(this, QStringLiteral("BitBtn71"), QStringLiteral("先上传材料"));
    // The upload waits for a person.
    BitBtn71->setEnabled(false);
    Edit11 = ui::makeEdit(this, QStringLiteral("Edit11"));
    Edit11->setReadOnly(true);
    BitBtn73 = ui::makeButton(this, QStringLiteral("BitBtn73"), QStringLiteral("开始备案"));
    // Filing waits for a file number from a successful upload.
    BitBtn73->setEnabled(false);
    form->addWidget(label("Label112", "上传材料："), 3, 1);
    form->addWidget(Edit10, 3, 2, 1, 3);
    form->addWidget(BitBtn71, 3, 5);
    form->addWidget(label("Label113", "返回的文件号："), 3, 6);
    form->addWidget(Edit11, 3, 7);
    form->addWidget(BitBtn73, 3, 8);

    Edit15 = ui::makeEdit(this, QStringLiteral("Edit15"));
    BitBtn74 = ui::makeButton(this, QStringLiteral("BitBtn74"), QStringLiteral("撤消备案"));
    form->addWidget(label("Label114", "取消备案理由："), 4, 1);
    form->addWidget(Edit15, 4, 2, 1, 3);
    form->addWidget(BitBtn74, 4, 5);
    // Shows the pending requests of the three transactions this page sends.
    form->addWidget(
        makePendingRequestsButton(this, QStringLiteral("BitBtn120"), {"7011", "7012", "7013"}), 4,
        8);
    layout->addLayout(form);

    auto *filed = new QGroupBox(QStringLiteral("已备案信息"), this);
    filed->setObjectName(QStringLiteral("GroupBox12"));
    auto *filedLayout = new QVBoxLayout(filed);
    gridMTB = new ui::DataGrid(filed);
    gridMTB->setObjectName(QStringLiteral("gridMTB"));
    gridMTB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    filedLayout->addWidget(gridMTB);
    layout->addWidget(filed, 2);
    // An empty holder with no margins, given stretch 1 against the grid's 2.
    memoSlot = new QWidget(this);
    memoSlot->setObjectName(QStringLiteral("MemoPlace"));
    (new QVBoxLayout(memoSlot))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoSlot, 1);

    connect(BitBtn72, &QPushButton::clicked, this, &ChronicFilingPage::BitBtn72Click);
    connect(BitBtn71, &QPushButton::clicked, this, &ChronicFilingPage::BitBtn71Click);
    connect(BitBtn73, &QPushButton::clicked, this, &ChronicFilingPage::BitBtn73Click);
    connect(BitBtn74, &QPushButton::clicked, this, &ChronicFilingPage::BitBtn74Click);
}

// Called after a failed transaction. An empty last response adds nothing.
void ChronicFilingPage::addAnswer()
{
    if (!ctx().LastResponse.isEmpty())
        Memo2->appendPlainText(ctx().LastResponse);
}

// The opener is kept before it runs, so a revocation can reopen the same list. The connection is
// set on every call, the grid is rebound only when it shows another query, and the columns are
// applied only when the opener returns 0.
void ChronicFilingPage::showFilings(std::function<int(db::Query &)> open)
{
    listed = std::move(open);
    queryMTB->setConnection(ctx().MainConnection);
    if (gridMTB->query() != queryMTB)
        gridMTB->setQuery(queryMTB);
    if (listed(*queryMTB) == 0)
        ApplyGridColumnSpec(gridMTB, FilingColumns);
}

// ---- entering the page --------------------------------------------------------------

void ChronicFilingPage::enterPage()
{
    // Only dates earlier than today are raised to today; a later date chosen before stays.
    const QDate today = QDate::currentDate();
    for (QDateEdit *picker : {DateTimePicker14, DateTimePicker15, DateTimePicker16})
        if (picker->date() < today)
            picker->setDate(today);
    const ModuleContext &c = ctx();
    // Each list is loaded once, while its combo is empty, and only when its query opened with 0.
    if (ComboBox19->count() == 0 && stores::openChronicDiseases(*ADOQuery3, c.CatalogueSchema) == 0)
        FillComboFromQuery(*ADOQuery3, ComboBox19);
    if (ComboBox20->count() == 0
        && stores::openLicensedPractitioners(*ADOQuery3, c.UserInfo.orgid) == 0)
        FillComboFromQuery(*ADOQuery3, ComboBox20);
    // On entry the grid shows the filings in force, before any person is read.
    showFilings(stores::openFilingsInForce);
}

// ---- the person ---------------------------------------------------------------------

void ChronicFilingPage::BitBtn72Click()
{
    // Without a person nothing changes, and the upload stays as it was.
    if (!readInsuredPerson())
        return;
    const TYBGRXX &person = ctx().InsuredPerson;
    fillInsuranceTypes(ComboBox17, *ADOQuery3, person.psn_no);
    // One type is the person's: it is sent without asking.
    ComboBox17->setVisible(ComboBox17->count() != 1);
    Edit12->setText(person.psn_no);
    Edit13->setText(person.certno);
    Edit14->setText(person.psn_name);
    BitBtn71->setEnabled(true);
    // The number is copied, so the kept opener still lists this person after `InsuredPerson`
    // changes.
    const QString psnNo = person.psn_no;
    showFilings([psnNo](db::Query &q) { return stores::openFilingsOfPerson(q, psnNo); });
}

// ---- the material file --------------------------------------------------------------

void ChronicFilingPage::BitBtn71Click()
{
    const QString path = ChooseOpenFile(QStringLiteral("打开"), QStringLiteral("所有文件 (*.*)"),
                                        AppPaths::file(QStringLiteral("rar")));
    if (path.isEmpty())
        return;
    Edit10->setText(path);
    const QFileInfo info(path);
    // A path that does not exist stays shown but nothing is uploaded.
    if (!info.exists())
        return;
    // Only a regular file (or a link to one) is opened: a named pipe would hold the screen until
    // something wrote to it, and a device has no size to check.
    if (!info.isFile()) {
        warn(QStringLiteral("材料文件不是普通文件，无法上传：") + path);
        return;
    }
    // The bytes travel as numbers in one request: a file beyond the limit is refused here.
    if (info.size() > MaterialLimitBytes) {
        warn(QStringLiteral("材料文件不能超过%1，该文件为%2，请压缩后再上传！")
                 .arg(megabytes(MaterialLimitBytes), megabytes(info.size())));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(QStringLiteral("无法读取材料文件：") + path);
        return;
    }
    // A file may hold more than its size said (it grew, or the system fills it as it is read):
    // it is read no further than the limit.
    const QByteArray bytes = file.read(MaterialLimitBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        warn(QStringLiteral("无法读取材料文件：") + path
             + QStringLiteral("（%1）").arg(file.errorString()));
        return;
    }
    if (bytes.size() > MaterialLimitBytes) {
        warn(QStringLiteral("材料文件不能超过%1，该文件超过了这一大小，请压缩后再上传！")
                 .arg(megabytes(MaterialLimitBytes)));
        return;
    }
    // Checked after the read, since a file that reported a size may still yield no bytes.
    if (bytes.isEmpty()) {
        warn(QStringLiteral("材料文件为空，无法上传：") + path);
        return;
    }
    const ModuleContext &c = ctx();
    // Only the file's name, not its path, is sent with the bytes. On failure the platform's answer
    // goes to the memo.
    if (Tx7011Opsp(*ADOQuery3, c.WorkNo, bytes, c.InstitutionCode, info.fileName()) != 0) {
        addAnswer();
        return;
    }
    const QString fileNo
        = parsePlatformReply(c.LastResponse).text(QStringLiteral("output.data.file_no"));
    // A blank or whitespace-only number is treated as missing, and the filing button stays as it
    // was.
    if (fileNo.trimmed().isEmpty()) {
        // Without the number the filing cannot name its material.
        Memo2->appendPlainText(QStringLiteral("医保平台没有返回文件号：") + c.LastResponse);
        return;
    }
    Edit11->setText(fileNo);
    BitBtn73->setEnabled(true);
}

// ---- the filing ---------------------------------------------------------------------

void ChronicFilingPage::BitBtn73Click()
{
    // Only a start and end on the same day are refused here.
    if (DateTimePicker15->date() == DateTimePicker16->date()) {
        warn(QStringLiteral("备案开始日期不能跟结束日期相同"));
        return;
    }
    // Stops at the first of the three, in this order, that `chosenItem` rejects.
    if (!chosenItem(ComboBox17, QStringLiteral("险种"))
        || !chosenItem(ComboBox19, QStringLiteral("慢特病代码"))
        || !chosenItem(ComboBox20, QStringLiteral("诊断医师")))
        return;
    const ModuleContext &c = ctx();
    // The row holds what is sent. Dates are stored as dates but sent as `dayText` strings.
    stores::FilingRow row;
    row.psn_no = Edit12->text();
    row.insutype = ui::currentCode(ComboBox17);
    row.opsp_dise_code = ui::currentCode(ComboBox19);
    row.opsp_dise_name = ComboBox19->currentText();
    row.tel = Edit19->text();
    row.addr = Edit20->text();
    row.insu_optins = c.PoolingAreaCode;
    row.ide_fixmedins_no = c.InstitutionCode;
    row.ide_fixmedins_name = c.UnitName;
    row.hosp_ide_date = DateTimePicker14->date();
    row.diag_dr_codg = ui::currentCode(ComboBox20);
    row.diag_dr_name = ComboBox20->currentText();
    row.begndate = DateTimePicker15->date();
    row.enddate = DateTimePicker16->date();
    row.file_no = Edit11->text();
    // The filing goes out on `ADOQuery1`, while the local store works on `ADOQuery3`.
    if (Tx7012Opsp(*ADOQuery1, c.WorkNo, row.psn_no, row.insutype, row.opsp_dise_code,
                   row.opsp_dise_name, row.tel, row.addr, row.insu_optins, row.ide_fixmedins_no,
                   row.ide_fixmedins_name, dayText(DateTimePicker14), row.diag_dr_codg,
                   row.diag_dr_name, dayText(DateTimePicker15), dayText(DateTimePicker16),
                   row.file_no)
        != 0) {
        addAnswer();
        return;
    }
    row.trt_dcla_detl_sn
        = parsePlatformReply(c.LastResponse).text(QStringLiteral("output.result.trt_dcla_detl_sn"));
    if (row.trt_dcla_detl_sn.trimmed().isEmpty()) {
        // A filing without its serial number could never be revoked from here.
        Memo2->appendPlainText(QStringLiteral("医保平台没有返回申报流水号：") + c.LastResponse);
        return;
    }
    // A failed local save does not undo the platform's filing; it is only noted in the memo. The
    // list then shows the filing by its serial.
    if (stores::addFilingOnce(*ADOQuery3, row) != 0)
        Memo2->appendPlainText(QStringLiteral("备案成功（申报流水号") + row.trt_dcla_detl_sn
                               + QStringLiteral("），但本地备案记录未能保存"));
    const QString serial = row.trt_dcla_detl_sn;
    showFilings([serial](db::Query &q) { return stores::openFiling(q, serial); });
}

// ---- the revocation -----------------------------------------------------------------

void ChronicFilingPage::BitBtn74Click()
{
    // Revocation needs the grid to show this page's query with a current row.
    if (gridMTB->query() != queryMTB || !queryMTB->isOpen() || queryMTB->isEmpty()
        || queryMTB->eof())
        return;
    // The reason must hold more than spaces, and the focus is returned to its edit.
    if (Edit15->text().trimmed().isEmpty()) {
        warn(QStringLiteral("请输入取消备案理由"));
        Edit15->setFocus();
        return;
    }
    if (ShowApiMessageBox(QStringLiteral("确定要撤消吗？"), messageCaption(),
                          MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    // The filing and its person are the chosen row's: the list may hold other persons' filings.
    const QString serial = queryMTB->field(QStringLiteral("trt_dcla_detl_sn")).asString();
    const QString psnNo = queryMTB->field(QStringLiteral("psn_no")).asString();
    if (Tx7013Opsp(*ADOQuery1, ctx().WorkNo, serial, psnNo, Edit15->text()) != 0) {
        addAnswer();
        return;
    }
    // A failed local delete is only noted; the platform's revocation stands.
    if (stores::deleteFiling(*ADOQuery3, serial) != 0)
        Memo2->appendPlainText(QStringLiteral("已撤消备案（申报流水号") + serial
                               + QStringLiteral("），但本地备案记录未能删除"));
    // Reopens the list the revoked row was chosen from, with the same opener.
    showFilings(listed);
}

} // namespace htsys
