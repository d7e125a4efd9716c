/*
 * Runs a three-tab screen for sending clinical reports to the provincial service. The tabs are
 * record front pages (ADOQuery3 in DBGridEh3), examinations (ADOQuery1 in DBGridEh1, with an edit
 * panel under the grid) and laboratory reports (read through ADOQuery2, then copied into
 * MemTableEh1 for DBGridEh2). FormShow picks the starting tab from the window title and binds its
 * grid. After that, each tab change rebinds the grid and reads the list again through
 * bitbtn1click. Double clicks open dialogs created by class name, preloaded from the current row
 * and freed afterwards; a dialog result of 1 either rereads the list or saves the report date.
 * Uploads go through one ProvincialReportUploads object that shares qtemp and writes its log lines
 * into Memo2: "单条上传" sends the current row, while "全部上传" sends the grid's batch rows with
 * batchMode set.
 */
#include "uploads/Jgbg.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "Options.h"
#include "PendingRequests.h"
#include "RunGuard.h"
#include "records/BingLi.h"
#include "stores/ProvincialReportStore.h"
#include "transactions/ProvincialReports.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace htsys {

using db::ReportList;
using db::UploadLogKind;

namespace {

// This is the title of every message box this screen shows.
const QString Prompt = QStringLiteral("提示");
// The dialogs of the clinical records the lists open.
const QString ExamDialogClass = QStringLiteral("TfrmJCJLWH");
const QString LabDialogClass = QStringLiteral("tfrmjywh");

// The values match the order in which the sheets are added in the constructor: TabSheet3, then
// TabSheet1, then TabSheet2.
enum Page { RecordPage = 0, ExaminationPage = 1, LaboratoryPage = 2 };

// Each field becomes a column that uses the field name as its caption and has a width of 80.
QVector<ui::GridColumn> columnsOf(const QStringList &fields)
{
    QVector<ui::GridColumn> columns;
    for (const QString &f : fields)
        columns << ui::gridColumn(f, f, 80);
    return columns;
}

QVector<ui::GridColumn> recordPageColumns()
{
    QVector<ui::GridColumn> columns = columnsOf({"就诊流水号",
                                                 "个人编号",
                                                 "姓名",
                                                 "性别",
                                                 "出生日期",
                                                 "身份证号",
                                                 "行政区划代码",
                                                 "单位名称",
                                                 "家族住址",
                                                 "联系方式",
                                                 "就诊地统筹区编码",
                                                 "异地就医标识",
                                                 "医疗机构编码",
                                                 "医疗机构名称",
                                                 "入院时间",
                                                 "出院时间",
                                                 "入院诊断编码",
                                                 "出院诊断编码",
                                                 "ABO血型",
                                                 "RH血型",
                                                 "主诉",
                                                 "医师服务编码",
                                                 "医师姓名",
                                                 "婚姻史",
                                                 "出院诊断医生编码"});
    // Index 3 is "性别". The stored codes 1, 2 and 9 are shown as 男, 女 and 未知.
    columns[3].valueNames
        = {{"1", QStringLiteral("男")}, {"2", QStringLiteral("女")}, {"9", QStringLiteral("未知")}};
    // The upload date is appended after the Chinese-named fields, so it is the last column.
    columns << ui::gridColumn(QStringLiteral("scrq"), QStringLiteral("上传日期"), 80);
    return columns;
}

QVector<ui::GridColumn> examinationColumns()
{
    QVector<ui::GridColumn> columns = columnsOf({"姓名",
                                                 "就诊流水号",
                                                 "检查单号",
                                                 "个人编号",
                                                 "医疗机构编码",
                                                 "门诊号",
                                                 "诊断编码",
                                                 "医院收费项目编码",
                                                 "医院收费项目名称",
                                                 "中心收费项目编码",
                                                 "中心收费项目名称",
                                                 "科室编码",
                                                 "医师服务编码",
                                                 "医师姓名",
                                                 "检查日期",
                                                 "报告日期",
                                                 "检查部位",
                                                 "报告结果",
                                                 "异常提示",
                                                 "上传状态"});
    // For the last column, "上传状态", 0 is shown blank and 1 is shown as 已传.
    columns.last().valueNames = {{"0", QString()}, {"1", QStringLiteral("已传")}};
    return columns;
}

QVector<ui::GridColumn> laboratoryColumns()
{
    QVector<ui::GridColumn> columns
        = columnsOf({"姓名", "就诊流水号", "检查单号", "个人编号", "医疗机构编码", "诊断编码",
                     "诊断名称", "医院收费项目名称", "中心收费项目编码", "科室编码", "医师服务编码",
                     "医师姓名", "检查日期", "报告日期", "标本代码", "标本名称", "主上传状态"});
    columns.last().valueNames = {{"1", QStringLiteral("已传")}};
    return columns;
}

// The items of a drop-down as a column's pick list (names shown for stored codes).
QVector<ui::PickItem> pickItemsOf(const QComboBox *combo)
{
    // The items keep the combo's order; each pairs the item's code with its shown text.
    QVector<ui::PickItem> items;
    for (int i = 0; i < combo->count(); ++i)
        items.append({comboCodeItem(combo, i).Code, combo->itemText(i)});
    return items;
}

void copyCodeItems(const QComboBox *from, QComboBox *to)
{
    // The target is null when the dialog has no such combo, and then nothing is copied.
    if (!to)
        return;
    // The target is cleared first, so its items are replaced by the source's items rather than
    // appended to them.
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        addComboCodeItem(to, from->itemText(i), comboCodeItem(from, i));
}

// Any type not listed here, for example QMetaType::QTime or a byte array, becomes a String field
// in the in-memory table.
ui::FieldType memFieldType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return ui::FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ui::FieldType::Float;
    case QMetaType::QDate:
        return ui::FieldType::Date;
    case QMetaType::QDateTime:
        return ui::FieldType::DateTime;
    case QMetaType::Bool:
        return ui::FieldType::Boolean;
    default:
        return ui::FieldType::String;
    }
}

// A screen of the clinical records by its class name, owned by owner; null after saying that
// this build does not have it yet.
QWidget *createRegistered(const QString &className, QWidget *owner)
{
    const FormFactory make = findFormClass(className);
    if (!make) {
        ui::ShowNotProvided(className);
        return nullptr;
    }
    return make(owner);
}

// A control of a dialog by its name, whatever its case: the dialogs' callers and the dialogs
// themselves write the names of the lab dialog's controls in either case.
template<typename T>
T *childNamed(QObject *dialog, const QString &name)
{
    // findChildren searches recursively, so controls nested in the dialog's panels are found; the
    // first match in that order is returned.
    for (T *child : dialog->findChildren<T *>())
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// Ends a modal run when the form it shows is hidden.
class HideWatcher : public QObject
{
public:
    // Only a reference to the loop is held, so the loop must outlive the watcher. In showModally
    // both are locals of the same call.
    explicit HideWatcher(QEventLoop &loop)
        : loop(loop)
    {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false lets the hide event still reach the form itself.
        if (event->type() == QEvent::Hide)
            loop.quit();
        return false;
    }

private:
    QEventLoop &loop;
};

// Shows a form modally: its result (a dialog's, else its "ModalResult"). The form stays for
// its caller to read (a ModalForm frees it).
int showModally(QWidget *form)
{
    // The QPointer becomes null if the form is deleted while the loop runs, which the check after
    // the loop relies on.
    QPointer<QWidget> shown(form);
    // With delete-on-close off, closing the form only hides it, so the HideWatcher ends the loop
    // and "ModalResult" can still be read.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    if (auto *dialog = qobject_cast<QDialog *>(form))
        return execScreenDialog(dialog, plainClassName(dialog));
    // Changing the window flags hides the widget, and the show call below then opens it again as a
    // separate dialog window.
    form->setWindowFlags(Qt::Dialog);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(loop);
    form->installEventFilter(&watcher);
    // If the form is deleted instead of hidden, the loop still ends.
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    // If the form hid itself while being shown, the loop is skipped so that the call cannot wait
    // forever.
    if (form->isVisible())
        loop.exec(QEventLoop::DialogExec);
    // A form destroyed during the loop counts as result 0.
    if (!shown)
        return 0;
    shown->removeEventFilter(&watcher);
    // A form without the "ModalResult" property yields 0, because an invalid QVariant converts to
    // 0.
    return shown->property("ModalResult").toInt();
}

// A dialog a list opens, freed when its handler is done with it (unless it went already).
class ModalForm
{
public:
    explicit ModalForm(QWidget *form)
        : form(form)
    {}
    // Deleting a null pointer does nothing, so a form that was already destroyed is not freed
    // twice.
    ~ModalForm() { delete form.data(); }
    ModalForm(const ModalForm &) = delete;
    ModalForm &operator=(const ModalForm &) = delete;
    QWidget *get() const { return form; }
    // A null form yields 0. Callers only act on 1, so a missing dialog counts as not accepted.
    int exec() const { return form ? showModally(form) : 0; }

private:
    QPointer<QWidget> form;
};

} // namespace

tfrm_jgbg::tfrm_jgbg(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_jgbg"));
    setWindowTitle(QStringLiteral("检查检验结果报告"));
    // The queries start without a connection; FormCreate connects them all.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery3 = new db::Query(nullptr, this);
    qtemp = new db::Query(nullptr, this);
    qtemp2 = new db::Query(nullptr, this);
    MemTableEh1 = new ui::MemTable(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    ADOQuery3->setObjectName(QStringLiteral("ADOQuery3"));
    MemTableEh1->setObjectName(QStringLiteral("MemTableEh1"));
    qtemp->setObjectName(QStringLiteral("qtemp"));
    qtemp2->setObjectName(QStringLiteral("qtemp2"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *top = new QHBoxLayout(GroupBox1);
    DateTimePicker1 = ui::makeDatePicker(GroupBox1, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(GroupBox1, QStringLiteral("DateTimePicker2"));
    BitBtn1 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn1"), QStringLiteral("检索数据"));
    BitBtn2 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn2"), QStringLiteral("单条上传"));
    BitBtn3 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn3"), QStringLiteral("全部上传"));
    BitBtn5 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn5"), QStringLiteral("关闭"));
    QLabel *hint = ui::makeLabel(GroupBox1, QStringLiteral("Label3"),
                                 QStringLiteral("需要修改的记录，只要双击会弹出修改页面。"));
    hint->setStyleSheet(QStringLiteral("color: red;"));
    top->addWidget(
        ui::makeLabel(GroupBox1, QStringLiteral("Label1"), QStringLiteral("开始日期：")));
    // The list type is spelled out because the entries are different widget pointer types.
    for (QWidget *w : std::initializer_list<QWidget *>{DateTimePicker1, DateTimePicker2, BitBtn1,
                                                       BitBtn2, BitBtn3, BitBtn5})
        top->addWidget(w);
    top->addWidget(makePendingRequestsButton(GroupBox1, QStringLiteral("BitBtn120"),
                                             {"3240", "3260", "3210", "3220", "3230"}));
    top->addWidget(hint);
    top->addStretch();
    layout->addWidget(GroupBox1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet3
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet3"), QStringLiteral("病案首页信息"));
    TabSheet1
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("检查记录上传"));
    TabSheet2
        = ui::addSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("检验记录上传"));
    // Each grid is read-only, selects whole rows and fills its page. The examination page's panel
    // is added below it later.
    const auto gridOn
        = [](QWidget *page, const QString &name, const QVector<ui::GridColumn> &columns) {
              auto *grid = new ui::DataGrid(page);
              grid->setObjectName(name);
              grid->setColumns(columns);
              grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
              grid->setSelectionBehavior(QAbstractItemView::SelectRows);
              auto *l = new QVBoxLayout(page);
              l->setContentsMargins(2, 2, 2, 2);
              l->addWidget(grid, 1);
              return grid;
          };
    DBGridEh3 = gridOn(TabSheet3, QStringLiteral("DBGridEh3"), recordPageColumns());
    DBGridEh1 = gridOn(TabSheet1, QStringLiteral("DBGridEh1"), examinationColumns());
    DBGridEh2 = gridOn(TabSheet2, QStringLiteral("DBGridEh2"), laboratoryColumns());
    // The report panel is built only on the examination page, under that page's grid.
    buildReportPanel(TabSheet1);
    layout->addWidget(PageControl1, 1);

    Memo2 = ui::makeMemo(this, QStringLiteral("Memo2"), true);
    Memo2->setMaximumHeight(120);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo2);

    // The uploader shares qtemp with this screen and writes each of its log lines into Memo2. It
    // is freed in the destructor.
    uploads = new ProvincialReportUploads(*qtemp, [this](const QString &line) { memoLine(line); });

    connect(PageControl1, &QTabWidget::currentChanged, this, &tfrm_jgbg::pagecontrol1change);
    connect(BitBtn1, &QPushButton::clicked, this, &tfrm_jgbg::bitbtn1click);
    connect(BitBtn2, &QPushButton::clicked, this, &tfrm_jgbg::bitbtn2click);
    connect(BitBtn3, &QPushButton::clicked, this, &tfrm_jgbg::bitbtn3click);
    connect(BitBtn5, &QPushButton::clicked, this, &tfrm_jgbg::bitbtn5click);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &tfrm_jgbg::dbgrideh1cellclick);
    // The panel follows the current row both on a grid click and whenever ADOQuery1's current
    // record moves.
    connect(ADOQuery1, &db::Query::currentChanged, this, &tfrm_jgbg::dbgrideh1cellclick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &tfrm_jgbg::dbgrideh1dblclick);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &tfrm_jgbg::dbgrideh2dblclick);
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, &tfrm_jgbg::dbgrideh3dblclick);
    FormCreate();
}

tfrm_jgbg::~tfrm_jgbg()
{
    delete uploads;
}

void tfrm_jgbg::buildReportPanel(QWidget *page)
{
    GroupBox2 = new QGroupBox(page);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *grid = new QGridLayout(GroupBox2);
    ComboBox1 = ui::makeDropDown(GroupBox2, QStringLiteral("ComboBox1"));
    ComboBox2 = ui::makeDropDown(GroupBox2, QStringLiteral("ComboBox2"));
    DateTimePicker3 = ui::makeDatePicker(GroupBox2, QStringLiteral("DateTimePicker3"));
    DateTimePicker4 = new QTimeEdit(GroupBox2);
    DateTimePicker4->setObjectName(QStringLiteral("DateTimePicker4"));
    DateTimePicker4->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Memo1 = ui::makeMemo(GroupBox2, QStringLiteral("Memo1"), false);
    Memo1->setMaximumHeight(70);
    grid->addWidget(ui::makeLabel(GroupBox2, "Label4", "检查部位："), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(ui::makeLabel(GroupBox2, "Label5", "报告日期："), 0, 2);
    grid->addWidget(DateTimePicker3, 0, 3);
    grid->addWidget(DateTimePicker4, 0, 4);
    grid->addWidget(ui::makeLabel(GroupBox2, "Label7", "异常提示："), 0, 5);
    grid->addWidget(ComboBox2, 0, 6);
    grid->addWidget(ui::makeLabel(GroupBox2, "Label6", "报告结果："), 1, 0);
    grid->addWidget(Memo1, 1, 1, 1, 6);
    grid->setColumnStretch(7, 1);
    page->layout()->addWidget(GroupBox2);
}

void tfrm_jgbg::FormCreate()
{
    Tf_base::FormCreate();
    // Option 267 is read once here; bitbtn1click uses it to decide which rows the operator may
    // see.
    doctorOption = ReadDisplayOption(267);
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    // Every query gets the main connection before any store uses them.
    for (db::Query *q : {ADOQuery1, ADOQuery2, ADOQuery3, qtemp, qtemp2})
        q->setConnection(ctx().MainConnection);
    // The body parts and the abnormal flags, in the drop-downs and as the grid's names.
    db::ProvincialReportStore codes(*qtemp);
    const struct
    {
        const char *kind;
        QComboBox *combo;
        const char *column;
    } lists[] = {{"0126", ComboBox1, "检查部位"}, {"0125", ComboBox2, "异常提示"}};
    for (const auto &l : lists) {
        l.combo->clear();
        // If the codes cannot be read, the combo stays empty, and the grid's pick list built from
        // it is empty too.
        if (codes.openCodes(QString::fromLatin1(l.kind)) == 0)
            FillComboFromQuery(*qtemp, l.combo);
        qtemp->close();
        const int column = DBGridEh1->columnOfField(QString::fromUtf8(l.column));
        // A pick list is set only when the grid has that column.
        if (column >= 0)
            DBGridEh1->column(column).setPickList(pickItemsOf(l.combo));
    }
    DBGridEh1->applyColumns();
}

void tfrm_jgbg::FormShow()
{
    Tf_base::FormShow();
    const QString caption = windowTitle();
    // The title chooses the page: a title containing 病案首页 gives 0 and one containing 检查单 gives 1.
    // The default title "检查检验结果报告" contains neither, so it opens the laboratory page.
    const int page = caption.contains(QStringLiteral("病案首页")) ? RecordPage
                     : caption.contains(QStringLiteral("检查单")) ? ExaminationPage
                                                                  : LaboratoryPage;
    // Choosing the first page reads nothing: the list opens with "检索数据".
    {
        // The blocker stops currentChanged from reaching pagecontrol1change, and it lifts signals
        // again at the closing brace.
        const QSignalBlocker quiet(PageControl1);
        PageControl1->setCurrentIndex(page);
    }
    bindPage(page);
}

void tfrm_jgbg::bindPage(int page)
{
    // The laboratory grid is bound to MemTableEh1, not to ADOQuery2, because ADOQuery2 is closed
    // once its rows are copied.
    ui::DataGrid *grid = page == RecordPage        ? DBGridEh3
                         : page == ExaminationPage ? DBGridEh1
                                                   : DBGridEh2;
    db::Query *query = page == RecordPage        ? ADOQuery3
                       : page == ExaminationPage ? ADOQuery1
                                                 : static_cast<db::Query *>(MemTableEh1);
    ADOQuery2->setConnection(ctx().MainConnection);
    grid->setQuery(query);
    SetupGrid(grid, false, true, true);
}

void tfrm_jgbg::pagecontrol1change()
{
    bindPage(PageControl1->currentIndex());
    // A tab change rebinds that page's grid first, then reads its list again.
    bitbtn1click();
}

// ---- the lists -------------------------------------------------------------------------

bool tfrm_jgbg::listed(const db::Query *list) const
{
    // A row can be used only when the list is open, not empty and not past its end.
    return list->isOpen() && !list->isEmpty() && !list->eof();
}

QString tfrm_jgbg::text(const db::Query *list, const char *field) const
{
    return list->field(QString::fromUtf8(field)).asString();
}

void tfrm_jgbg::memoLine(const QString &line)
{
    Memo2->appendPlainText(line);
}

void tfrm_jgbg::bitbtn1click()
{
    db::ProvincialReportStore store(*qtemp);
    bool found = false, licensed = false;
    QString school;
    // If the operator cannot be read, the current lists are left as they are.
    if (store.readOperator(ctx().UserInfo.pid, found, licensed, school) != 0)
        return;
    // A licensed doctor sees his own rows unless option 267 is 0; anyone else sees every row
    // unless it is 1, and then none.
    const bool filtered = licensed && doctorOption != 0;
    if (!licensed && doctorOption == 1)
        return;
    // A null pointer means no doctor filter; otherwise rows are filtered by the school string that
    // readOperator returns.
    const QString *doctor = filtered ? &school : nullptr;
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    switch (PageControl1->currentIndex()) {
    case RecordPage:
        db::ProvincialReportStore(*ADOQuery3).openList(ReportList::RecordPages, from, to, doctor);
        break;
    case ExaminationPage:
        // After a successful open, every column except the last is clamped to a width of 30 to 90.
        // For example, 120 becomes 90, 20 becomes 30 and 80 stays 80.
        if (db::ProvincialReportStore(*ADOQuery1)
                .openList(ReportList::Examinations, from, to, doctor)
            == 0)
            for (int c = 0; c + 1 < DBGridEh1->columnCount(); ++c)
                DBGridEh1->column(c).width = std::clamp(DBGridEh1->column(c).width, 30, 90);
        DBGridEh1->applyColumns();
        dbgrideh1cellclick(); // the panel shows the first row of the new list
        break;
    case LaboratoryPage: {
        // If the open fails, the in-memory copy keeps its previous rows.
        if (db::ProvincialReportStore(*ADOQuery2).openList(ReportList::Laboratory, from, to, doctor)
            != 0)
            return;
        // The grid shows an in-memory copy, so that an upload marks a row without reading
        // the list again.
        if (!MemTableEh1->isOpen() || MemTableEh1->fields().isEmpty()) {
            // The field layout is built only once, from the first successful read. Later reads
            // append their rows into that same layout.
            QList<ui::MemField> fields;
            const QStringList names = ADOQuery2->fieldNames();
            for (int i = 0; i < names.size(); ++i)
                fields.append({names.at(i), memFieldType(ADOQuery2->fieldTypeId(i)), 0});
            MemTableEh1->setFields(fields);
            MemTableEh1->createTable();
        }
        // Each read replaces all the rows of the copy.
        MemTableEh1->clearRows();
        MemTableEh1->appendRows(ADOQuery2->rows());
        MemTableEh1->first();
        // ADOQuery2 is closed after the copy, so the laboratory grid depends only on MemTableEh1.
        ADOQuery2->close();
        break;
    }
    }
}

void tfrm_jgbg::dbgrideh1cellclick()
{
    if (!listed(ADOQuery1))
        return;
    // The row's stored codes are turned into combo indices by IndexOfComboCode, and the report
    // date is split across the date and time pickers.
    ComboBox1->setCurrentIndex(IndexOfComboCode(ComboBox1, text(ADOQuery1, "检查部位")));
    Memo1->setPlainText(text(ADOQuery1, "报告结果"));
    ComboBox2->setCurrentIndex(IndexOfComboCode(ComboBox2, text(ADOQuery1, "异常提示")));
    const QDateTime reported = ADOQuery1->field(QStringLiteral("报告日期")).asDateTime();
    DateTimePicker3->setDate(reported.date());
    DateTimePicker4->setTime(reported.time());
}

// ---- the dialogs -----------------------------------------------------------------------

void tfrm_jgbg::dbgrideh1dblclick()
{
    if (!listed(ADOQuery1))
        return;
    // ModalForm frees the dialog when this function returns, including on the early returns below.
    const ModalForm form(createRegistered(ExamDialogClass, this));
    QWidget *dialog = form.get();
    if (!dialog)
        return;
    // The code lists are copied into the dialog before its selection is set, so the row's codes
    // can be found among the copied items.
    copyCodeItems(ComboBox1, childNamed<QComboBox>(dialog, QStringLiteral("ComboBox1")));
    copyCodeItems(ComboBox2, childNamed<QComboBox>(dialog, QStringLiteral("ComboBox2")));
    if (auto *c = childNamed<QComboBox>(dialog, QStringLiteral("ComboBox1")))
        c->setCurrentIndex(IndexOfComboCode(c, text(ADOQuery1, "检查部位")));
    if (auto *c = childNamed<QComboBox>(dialog, QStringLiteral("ComboBox2")))
        c->setCurrentIndex(IndexOfComboCode(c, text(ADOQuery1, "异常提示")));
    if (auto *m = childNamed<QPlainTextEdit>(dialog, QStringLiteral("Memo1")))
        m->setPlainText(text(ADOQuery1, "报告结果"));
    const QDateTime reported = ADOQuery1->field(QStringLiteral("报告日期")).asDateTime();
    if (auto *d = childNamed<QDateEdit>(dialog, QStringLiteral("DateTimePicker3")))
        d->setDate(reported.date());
    if (auto *t = childNamed<QTimeEdit>(dialog, QStringLiteral("DateTimePicker4")))
        t->setTime(reported.time());
    // The dialog receives the visit and the examination number as properties.
    dialog->setProperty("VisitNo", text(ADOQuery1, "就诊流水号"));
    dialog->setProperty("DetailNo", text(ADOQuery1, "检查单号"));
    // When the row was already uploaded, the dialog's "取消" button is disabled.
    if (text(ADOQuery1, "上传状态").trimmed() == QLatin1String("1"))
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("取消"))
                b->setEnabled(false);
    // Only a result of 1 reads the list again.
    if (form.exec() == 1)
        bitbtn1click();
}

void tfrm_jgbg::dbgrideh2dblclick()
{
    if (!listed(MemTableEh1))
        return;
    // The row and its keys are taken before the dialog runs, and the row is used afterwards to
    // update the in-memory copy.
    const int row = MemTableEh1->recNo();
    const QString visit = text(MemTableEh1, "就诊流水号");
    const QString number = text(MemTableEh1, "检查单号");
    const bool sent = text(MemTableEh1, "主上传状态").trimmed() == QLatin1String("1");
    const ModalForm form(createRegistered(LabDialogClass, this));
    QWidget *dialog = form.get();
    if (!dialog)
        return;
    // The abnormal flags are picked in the lines' YCTS column, names shown for the codes.
    if (auto *grid = childNamed<ui::DataGrid>(dialog, QStringLiteral("dbgrideh1"))) {
        const int flags = grid->columnOfField(QStringLiteral("YCTS"));
        if (flags >= 0) {
            grid->column(flags).setPickList(pickItemsOf(ComboBox2));
            grid->applyColumns();
        }
    }
    const QVariant stored = MemTableEh1->field(QStringLiteral("报告日期")).value();
    // A row without a report date starts the dialog at the current date and time.
    const QDateTime reported = stored.isNull() ? QDateTime::currentDateTime() : stored.toDateTime();
    // QPointer guards keep the pickers from being read after they are destroyed while the dialog
    // runs; a missing picker falls back to the start value.
    const QPointer<QDateEdit> date
        = childNamed<QDateEdit>(dialog, QStringLiteral("datetimepicker1"));
    const QPointer<QTimeEdit> time
        = childNamed<QTimeEdit>(dialog, QStringLiteral("datetimepicker2"));
    if (date) {
        date->setDate(reported.date());
        date->setEnabled(!sent);
    }
    if (time)
        time->setTime(reported.time());
    // The saved lines, or those proposed from the laboratory catalogue, numbered 1, 2, ...
    if (auto *lines = childNamed<ui::MemTable>(dialog, QStringLiteral("memtableeh1"))) {
        // If the lines cannot be read, the dialog's table is left untouched, but qtemp is still
        // closed.
        if (db::ProvincialReportStore(*qtemp).openLaboratoryDialogLines(visit, number) == 0) {
            lines->clearRows();
            for (qtemp->first(); !qtemp->eof(); qtemp->next()) {
                QVariantMap values;
                for (int c = 0; c < qtemp->fieldCount(); ++c)
                    values.insert(qtemp->fieldNames().at(c), qtemp->value(c));
                // A line without a jylsh is numbered by its position, so the third row (recNo 2)
                // gets "3".
                if (values.value(QStringLiteral("jylsh")).toString().isEmpty())
                    values.insert(QStringLiteral("jylsh"), QString::number(qtemp->recNo() + 1));
                lines->appendRow(values);
            }
        }
        qtemp->close();
    }
    dialog->setProperty("VisitId", visit);
    dialog->setProperty("ExamNo", number);
    // Only a result of 1 saves a date.
    if (form.exec() != 1)
        return;
    // The pickers are read while the dialog still stands.
    const QDateTime chosen(date ? date->date() : reported.date(),
                           time ? time->time() : reported.time());
    // The in-memory row is updated and the grid refreshed, so the date shows without a reread; the
    // date is then saved to the database.
    MemTableEh1->setValue(row, QStringLiteral("报告日期"), chosen);
    DBGridEh2->refresh();
    db::ProvincialReportStore(*qtemp).saveLaboratoryReportDate(visit, number, chosen);
}

void tfrm_jgbg::dbgrideh3dblclick()
{
    if (!listed(ADOQuery3))
        return;
    QString cardNo;
    // If no card number is found for the personal number, no record is shown.
    if (db::ProvincialReportStore(*qtemp).patientCardNo(text(ADOQuery3, "个人编号"), cardNo) != 0)
        return;
    // Kind 1 (outpatient), first visit; the list is not read again.
    ShowBingLiVisit(this, text(ADOQuery3, "就诊流水号"), cardNo, text(ADOQuery3, "医师姓名"),
                    text(ADOQuery3, "姓名"));
}

// ---- the uploads -----------------------------------------------------------------------

void tfrm_jgbg::bitbtn2click()
{
    // A single upload always runs outside batch mode.
    uploads->batchMode = false;
    switch (PageControl1->currentIndex()) {
    case RecordPage:
        if (listed(ADOQuery3))
            uploads->sendMedicalRecordPage(text(ADOQuery3, "就诊流水号"));
        break;
    case ExaminationPage:
        if (!listed(ADOQuery1))
            break;
        // An examination is sent only after its visit has a front-page upload log.
        if (!uploads->hasUploadLog(text(ADOQuery1, "就诊流水号"), UploadLogKind::FrontPage)) {
            ShowMessageBox(QStringLiteral("请先上传病案记录！"), Prompt, QStringLiteral("wring"),
                           1);
            break;
        }
        uploads->sendExamReport(text(ADOQuery1, "就诊流水号"), text(ADOQuery1, "检查单号"));
        break;
    case LaboratoryPage: {
        if (!listed(MemTableEh1))
            break;
        // A laboratory report needs a report date before the log check and the send.
        if (MemTableEh1->field(QStringLiteral("报告日期")).isNull()) {
            ShowMessageBox(QStringLiteral("请填写报告日期"), Prompt, QStringLiteral("wring"), 1);
            break;
        }
        if (!uploads->hasUploadLog(text(MemTableEh1, "就诊流水号"), UploadLogKind::FrontPage)) {
            ShowMessageBox(QStringLiteral("请先上传病案记录！"), Prompt, QStringLiteral("wring"),
                           1);
            break;
        }
        const int row = MemTableEh1->recNo();
        const LabUploadOutcome outcome = uploads->sendLabReport(text(MemTableEh1, "就诊流水号"),
                                                                text(MemTableEh1, "检查单号"));
        // Only a sent head marks the in-memory row, which the grid then shows as 已传.
        if (outcome.headSent) {
            MemTableEh1->setValue(row, QStringLiteral("主上传状态"), 1);
            DBGridEh2->refresh();
        }
        break;
    }
    }
}

void tfrm_jgbg::bitbtn3click()
{
    // The page is noted first, and the list is read again so that the batch works on fresh rows.
    const int page = PageControl1->currentIndex();
    bitbtn1click();
    ui::RunGuard guard(this, QStringLiteral("全部上传"));
    // Batch mode is set only for the length of uploadAll and is reset after it.
    uploads->batchMode = true;
    uploadAll(page);
    uploads->batchMode = false;
}

void tfrm_jgbg::uploadAll(int page)
{
    switch (page) {
    case RecordPage: {
        if (!listed(ADOQuery3))
            return;
        // The grid stays frozen while the loop walks its batch rows.
        const ui::FrozenGrid frozen(DBGridEh3);
        // The column index is looked up once and then used for every batch row.
        const int visit = ADOQuery3->fieldIndex(QStringLiteral("就诊流水号"));
        for (int row : DBGridEh3->batchRows()) {
            uploads->sendMedicalRecordPage(ADOQuery3->valueAt(row, visit).toString());
            // The loop pauses 5 ms after each front page and then calls serveLongRun.
            QThread::msleep(5);
            serveLongRun();
        }
        return;
    }
    case ExaminationPage: {
        if (!listed(ADOQuery1))
            return;
        const int visitColumn = ADOQuery1->fieldIndex(QStringLiteral("就诊流水号"));
        const int numberColumn = ADOQuery1->fieldIndex(QStringLiteral("检查单号"));
        const QVector<int> rows = DBGridEh1->batchRows();
        int sent = 0, skipped = 0;
        for (int row : rows) {
            const QString visit = ADOQuery1->valueAt(row, visitColumn).toString();
            if (!uploads->hasUploadLog(visit, UploadLogKind::FrontPage)) {
                ShowMessageBox(visit + QStringLiteral("未上传，请先上传病案记录！"), Prompt,
                               QStringLiteral("wring"), 1);
                // The first visit without a front-page log stops the whole batch; later rows are
                // not sent, but the counts below are still written.
                break;
            }
            bool uploaded = false;
            if (uploads->sendExamReport(visit, ADOQuery1->valueAt(row, numberColumn).toString(),
                                        &uploaded)
                == 0)
                ++sent;
            // With 10 rows where 7 sends return 0 and 2 are flagged as uploaded before, the memo
            // reads 已上传7条，共10条 and 有2条此前已上传.
            skipped += uploaded ? 1 : 0;
            serveLongRun();
        }
        memoLine(QStringLiteral("检查报告已上传%1条，共%2条").arg(sent).arg(rows.size()));
        if (skipped > 0)
            memoLine(QStringLiteral("检查报告有%1条此前已上传，本次未再上传").arg(skipped));
        return;
    }
    case LaboratoryPage:
        // The laboratory batch works on the in-memory copy, so it only needs that copy to be open.
        if (!MemTableEh1->isOpen())
            return;
        const ui::FrozenGrid frozen(DBGridEh2);
        // The batch also receives the date range from the two top pickers.
        uploads->sendLabReportBatch(*MemTableEh1, DBGridEh2->batchRows(), DateTimePicker1->date(),
                                    DateTimePicker2->date());
        return;
    }
}

void tfrm_jgbg::bitbtn5click()
{
    close();
}

HTSYS_REGISTER_HOST_FORM(tfrm_jgbg)

} // namespace htsys
