/*
 * Runs the catalogue downloads of the console's catalogue tab and the download button of the
 * matching page. Every run starts with the running check, then beginRun disables all buttons in
 * runButtons and shows the progress bar. The work goes to DownloadCatalogueFile, the local import
 * functions, RunPagedDownload, DiseaseStore or SendTransaction, and endRun enables the buttons
 * again. Settings for a run are passed through the shared ModuleContext: AreaMode, ImportStartLine
 * and WorkNo go in, and LastResponse, LastErrMsg and LastImportVersion come back. The options
 * dialog and the dictionary dialog are made on first use and then kept.
 */
#include "console/CatalogueTab.h"

#include "AppPaths.h"
#include "CatalogueFiles.h"
#include "DialogForms.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PagedDownload.h"
#include "PlatformServices.h"
#include "ProgressReporter.h"
#include "RunGuard.h"
#include "catalogue/MLXZOpt.h"
#include "catalogue/SctVer.h"
#include "catalogue/ZDXX.h"
#include "stores/CataloguePageStore.h"
#include "stores/DiseaseStore.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::makeButton;
using ui::makeLabel;

namespace {

// Title of every message box this tab shows.
const QString Caption = QStringLiteral("tarnsoft");
// Logged at the start of each download; kept as UTF-8 bytes, so each use converts it with
// QString::fromUtf8.
const char *const StartNote = "下载开始，请稍等，下载完成后会自动导入到系统，不需要手工导入";
// A merged catalogue is brought up to date one version file after another; a platform that
// keeps naming new versions still ends here.
constexpr int MaxVersionPasses = 100;

// Catalogues that are reloaded whole: a download from version "0" may empty them first.
bool reloadedWhole(const QString &infNo)
{
    // Only these transaction numbers make runVersionFile offer ImportMode::ReplaceTable, and only
    // for a non-merged download.
    static const QStringList numbers = {"1307", "1313", "1314", "1315"};
    return numbers.contains(infNo);
}

// Formats the date zero-padded as year-month-day, the form put into the paged and dictionary
// request fields.
QString dateText(const QDateEdit *edit)
{
    return edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The three queries come from the owner and are not created here. ADOQuery1 serves the version
// files, the paged runs and the disease rebuild. ADOQuery3 serves the dictionary and the
// institution query.
CatalogueTab::CatalogueTab(QWidget *parent, db::Query *query1, db::Query *query2, db::Query *query3)
    : QWidget(parent)
    , ADOQuery1(query1)
    , ADOQuery2(query2)
    , ADOQuery3(query3)
{
    setObjectName(QStringLiteral("CatalogueTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Every button that starts a run is added to runButtons, so that one run disables all the
    // others.
    Label1 = makeLabel(this, "Label1", "国家大目录库：");
    layout->addWidget(Label1);
    auto *versions = new QGridLayout;
    // The last two arguments are the transaction number and the catalogue index that
    // runVersionFile reads back from the button. BitBtn100 to BitBtn102 repeat the numbers of
    // BitBtn5, BitBtn6 and BitBtn8, but they are wired to the merged path.
    BitBtn5 = versionButton("BitBtn5", QStringLiteral("1301西成药国家库"), "1301", 1);
    BitBtn6 = versionButton("BitBtn6", QStringLiteral("1302饮片国家库"), "1302", 2);
    BitBtn69 = versionButton("BitBtn69", QStringLiteral("1303制剂"), "1303", 3);
    BitBtn8 = versionButton("BitBtn8", QStringLiteral("1305服务项目国家库"), "1305", 5);
    BitBtn9 = versionButton("BitBtn9", QStringLiteral("1306医用耗材国家库"), "1306", 6);
    BitBtn10 = versionButton("BitBtn10", QStringLiteral("1307疾病与诊断国家库"), "1307", 7);
    BitBtn11 = versionButton("BitBtn11", QStringLiteral("1308手术操作目录"), "1308", 8);
    BitBtn12 = versionButton("BitBtn12", QStringLiteral("1309门诊慢特病目录"), "1309", 9);
    BitBtn13 = versionButton("BitBtn13", QStringLiteral("1310按病种付费目录"), "1310", 10);
    BitBtn14 = versionButton("BitBtn14", QStringLiteral("1311日间手术治疗病种目录"), "1311", 11);
    BitBtn15 = versionButton("BitBtn15", QStringLiteral("1313肿瘤形态学目录"), "1313", 13);
    BitBtn16 = versionButton("BitBtn16", QStringLiteral("1314中医疾病目录"), "1314", 14);
    BitBtn17 = versionButton("BitBtn17", QStringLiteral("1315中医证候目录"), "1315", 15);
    BitBtn100 = versionButton("BitBtn100", QStringLiteral("1301新"), "1301", 1);
    BitBtn101 = versionButton("BitBtn101", QStringLiteral("1302新"), "1302", 2);
    BitBtn102 = versionButton("BitBtn102", QStringLiteral("1305新"), "1305", 5);
    BitBtn84 = makeButton(this, "BitBtn84", "下载的疾病导入");
    runButtons << BitBtn84;
    const QList<QPushButton *> versionButtons = {
        BitBtn5,  BitBtn6,  BitBtn69, BitBtn8,  BitBtn9,   BitBtn10,  BitBtn11,  BitBtn12, BitBtn13,
        BitBtn14, BitBtn15, BitBtn16, BitBtn17, BitBtn100, BitBtn101, BitBtn102, BitBtn84};
    // The buttons are laid out six per row: index i goes to row i/6 and column i%6, so BitBtn84,
    // at index 16, lands in row 2, column 4.
    for (int i = 0; i < versionButtons.size(); ++i)
        versions->addWidget(versionButtons[i], i / 6, i % 6);
    layout->addLayout(versions);

    auto *options = new QHBoxLayout;
    CheckBox2 = ui::makeCheckBox(this, "CheckBox2", QStringLiteral("导入"));
    Label65 = makeLabel(this, "Label65", "起始行：");
    // The start line for a local import; text that is not a number is read as 0 by
    // importLocalFile.
    Edit24 = ui::makeEdit(this, "Edit24", QStringLiteral("0"));
    Edit24->setMaximumWidth(80);
    CheckBox3 = ui::makeCheckBox(this, "CheckBox3", QStringLiteral("测试不导入数据"));
    // Hidden with index 0, so areaMode(ComboBox35) gives 1 unless code elsewhere shows the combo
    // or changes it.
    ComboBox35 = ui::makeDropDown(this, "ComboBox35",
                                  {QStringLiteral("市医保"), QStringLiteral("省医保")});
    ComboBox35->setCurrentIndex(0);
    ComboBox35->setVisible(false);
    for (QWidget *w :
         std::initializer_list<QWidget *>{CheckBox2, Label65, Edit24, CheckBox3, ComboBox35})
        options->addWidget(w);
    options->addStretch();
    layout->addLayout(options);

    Label2 = makeLabel(this, "Label2", "本地结算使用的目录：");
    layout->addWidget(Label2);
    auto *paged = new QGridLayout;
    BitBtn18 = makeButton(this, "BitBtn18", "1312下载本地医保目录库");
    BitBtn109 = makeButton(this, "BitBtn109", "1312新");
    BitBtn37 = makeButton(this, "BitBtn37", "1316医保目录与医疗目录关系");
    BitBtn20 = makeButton(this, "BitBtn20", "1318下载医保目录限价信息");
    BitBtn21 = makeButton(this, "BitBtn21", "1319下载自理比例");
    BitBtn7 = makeButton(this, "BitBtn7", "1304民族药国家库");
    BitBtn36 = makeButton(this, "BitBtn36", "1901下载字典");
    BitBtn19 = makeButton(this, "BitBtn19", "1317下载已上传的匹配医保目录");
    const QList<QPushButton *> pagedButtons
        = {BitBtn18, BitBtn109, BitBtn37, BitBtn20, BitBtn21, BitBtn7, BitBtn36, BitBtn19};
    // Four per row, so the eight buttons fill two rows.
    for (int i = 0; i < pagedButtons.size(); ++i)
        paged->addWidget(pagedButtons[i], i / 4, i % 4);
    layout->addLayout(paged);
    runButtons << pagedButtons;

    auto *institutions = new QHBoxLayout;
    ComboBox14 = ui::makeDropDown(
        this, "ComboBox14",
        {QString(), QStringLiteral("1  定点医疗机构"), QStringLiteral("2\t定点零售药店"),
         QStringLiteral("3\t工伤定点康复机构"), QStringLiteral("4\t辅助器具配置机构"),
         QStringLiteral("5\t计划生育服务机构")});
    ComboBox14->setCurrentIndex(1);
    Edit21 = ui::makeEdit(this, "Edit21");
    BitBtn67 = makeButton(this, "BitBtn67", "1201定点查询");
    runButtons << BitBtn67;
    institutions->addWidget(ComboBox14);
    institutions->addWidget(Edit21);
    institutions->addWidget(BitBtn67);
    institutions->addStretch();
    layout->addLayout(institutions);

    auto *progressRow = new QHBoxLayout;
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    // A range of 0 to 0 shows the bar as a busy indicator until a progress reporter sets a real
    // range.
    PB->setRange(0, 0);
    PB->setValue(0);
    PB->setVisible(false);
    PBCounts = makeLabel(this, "PBCounts", QString());
    stopRun = makeButton(this, "stopRun", "停止");
    stopRun->setVisible(false);
    progressRow->addWidget(PB, 1);
    progressRow->addWidget(PBCounts);
    progressRow->addWidget(stopRun);
    layout->addLayout(progressRow);

    Memo10 = ui::makeMemo(this, "Memo10", true);
    layout->addWidget(Memo10, 1);

    Label18
        = makeLabel(this, "Label18",
                    "1、下载说明：首先下载【国家大目录】一般药店和诊所下载 【西成药国家目录】【饮片"
                    "国家目录】【民族药国家目录】【耗材国家目录】，诊所还在下载【服务项目国家库】，"
                    "其它如【疾病与诊断国家库】【门诊慢特病目录】【中医疾病目录】【中医证候目录】"
                    "等有更新或有通知需要下载。");
    Label19
        = makeLabel(this, "Label19",
                    "2、下载本地医保目录库，此目录库是当地医保局维护，每月应该至少下载更新一次。");
    Label20 = makeLabel(this, "Label20",
                        "3、医保 目录限价信息和自理比例同目录库一样，下载完目录后还需要下载这两项，"
                        "否则系统看不到限价和自理比例。");
    Label21 = makeLabel(this, "Label21", "4、下载字典，此项一般情况不需要下载。特殊情况看通知。");
    for (QLabel *l : {Label18, Label19, Label20, Label21}) {
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
        layout->addWidget(l);
    }

    // All thirteen buttons share one slot. The slot finds the clicked button through sender() and
    // reads the number and index stored on it.
    for (QPushButton *b : {BitBtn5, BitBtn6, BitBtn69, BitBtn8, BitBtn9, BitBtn10, BitBtn11,
                           BitBtn12, BitBtn13, BitBtn14, BitBtn15, BitBtn16, BitBtn17})
        connect(b, &QPushButton::clicked, this, &CatalogueTab::BitBtn5Click);
    for (QPushButton *b : {BitBtn100, BitBtn101, BitBtn102})
        connect(b, &QPushButton::clicked, this, &CatalogueTab::BitBtn100Click);
    connect(BitBtn84, &QPushButton::clicked, this, &CatalogueTab::BitBtn84Click);
    connect(BitBtn18, &QPushButton::clicked, this, &CatalogueTab::BitBtn18Click);
    connect(BitBtn109, &QPushButton::clicked, this, &CatalogueTab::BitBtn109Click);
    connect(BitBtn37, &QPushButton::clicked, this, &CatalogueTab::BitBtn37Click);
    connect(BitBtn20, &QPushButton::clicked, this, &CatalogueTab::BitBtn20Click);
    connect(BitBtn21, &QPushButton::clicked, this, &CatalogueTab::BitBtn21Click);
    connect(BitBtn7, &QPushButton::clicked, this, &CatalogueTab::BitBtn7Click);
    connect(BitBtn36, &QPushButton::clicked, this, &CatalogueTab::BitBtn36Click);
    connect(BitBtn19, &QPushButton::clicked, this, &CatalogueTab::BitBtn19Click);
    connect(BitBtn67, &QPushButton::clicked, this, &CatalogueTab::BitBtn67Click);
}

// Stores the transaction number as helpKeyword and the catalogue index as tag, then registers the
// button in runButtons.
QPushButton *CatalogueTab::versionButton(const char *name, const QString &caption,
                                         const QString &infNo, int tag)
{
    QPushButton *b = makeButton(this, QString::fromLatin1(name), caption);
    // The transaction number and the catalogue index travel with the button.
    b->setProperty("helpKeyword", infNo);
    b->setProperty("tag", tag);
    runButtons << b;
    return b;
}

// Adds the download row and the match grid to a sheet owned by another tab. The grid's query is
// created without a connection here; showTodaysMatches connects it on first use.
void CatalogueTab::buildMatchPage(QWidget *sheet)
{
    QLayout *layout = sheet->layout();
    if (!layout)
        layout = new QVBoxLayout(sheet);
    auto *row = new QHBoxLayout;
    BitBtn62 = makeButton(sheet, "BitBtn62", "下载");
    ComboBox32 = ui::makeDropDown(sheet, "ComboBox32",
                                  {QStringLiteral("市医保"), QStringLiteral("省医保")});
    ComboBox32->setCurrentIndex(0);
    // Hidden like ComboBox35. runPaged reads its index for the MedListMap download.
    ComboBox32->setVisible(false);
    row->addWidget(BitBtn62);
    row->addWidget(ComboBox32);
    row->addStretch();
    static_cast<QVBoxLayout *>(layout)->addLayout(row);
    grid_ppml = new ui::DataGrid(sheet);
    grid_ppml->setObjectName(QStringLiteral("grid_ppml"));
    layout->addWidget(grid_ppml);
    // The query is parented to the sheet, so it is destroyed with the sheet, not with this tab.
    ado_ppml = new db::Query(nullptr, sheet);
    runButtons << BitBtn62;
    connect(BitBtn62, &QPushButton::clicked, this, &CatalogueTab::BitBtn62Click);
}

// ---- runs ---------------------------------------------------------------------------

void CatalogueTab::log(const QString &line)
{
    Memo10->appendPlainText(line);
}

int CatalogueTab::areaMode(const QComboBox *combo) const
{
    // Index 0, or a missing combo, gives area mode 1 and any later index gives 2. A null combo is
    // possible when ComboBox32 is read before buildMatchPage has run.
    return combo && combo->currentIndex() > 0 ? 2 : 1;
}

void CatalogueTab::beginRun(QPushButton *button)
{
    // Set before anything else, so a click that arrives during the run returns at the running
    // check of each slot.
    running = true;
    guard = std::make_unique<ui::RunGuard>(this, QStringLiteral("目录下载"));
    for (QPushButton *b : std::as_const(runButtons))
        if (b)
            b->setEnabled(false);
    if (button)
        button->setCursor(Qt::WaitCursor);
    // Resets the bar to busy and clears the counts of the previous run.
    PB->setRange(0, 0);
    PB->setValue(0);
    PB->setVisible(true);
    PBCounts->clear();
}

void CatalogueTab::endRun(QPushButton *button)
{
    // The bar keeps its last position and counts: the result stays readable.
    guard.reset();
    if (button)
        button->unsetCursor();
    for (QPushButton *b : std::as_const(runButtons))
        if (b)
            b->setEnabled(true);
    running = false;
}

// ---- version files -------------------------------------------------------------------

void CatalogueTab::BitBtn5Click()
{
    if (auto *b = qobject_cast<QPushButton *>(sender()))
        runVersionFile(b, false);
}

void CatalogueTab::BitBtn100Click()
{
    if (auto *b = qobject_cast<QPushButton *>(sender()))
        runVersionFile(b, true);
}

void CatalogueTab::runVersionFile(QPushButton *button, bool merged)
{
    // A second click while a run is in progress is ignored.
    if (running)
        return;
    ModuleContext &c = ctx();
    // With CheckBox2 ticked, the button imports a file the user picks instead of downloading one.
    if (CheckBox2->isChecked()) {
        importLocalFile(button, merged);
        return;
    }
    const QString infNo = button->property("helpKeyword").toString();
    c.ImportStartLine = 0;
    QString version;
    {
        // The chooser lives only inside this block. Anything but a result of 1 cancels the whole
        // run before any button is disabled.
        Tfrm_sct_ver chooser(this);
        chooser.CatalogueTag = button->property("tag").toInt();
        chooser.UseHilist = merged ? 1 : 0;
        if (execScreenDialog(&chooser, QStringLiteral("Tfrm_sct_ver")) != 1)
            return;
        version = chooser.chosenVersion();
    }
    // The chosen version can still be edited, and cancelling the prompt ends the run here too.
    if (!ShowInputQuery(QStringLiteral("输入下载的版本号，默认不需要修改！"),
                        QStringLiteral("数据下载   "), version))
        return;
    ImportMode mode = ImportMode::Upsert;
    // Emptying the old data needs all of these: version "0" or empty, a non-merged download, a
    // number listed in reloadedWhole, and the user's OK. In every other case rows are upserted.
    if ((version == QLatin1String("0") || version.isEmpty()) && !merged && reloadedWhole(infNo)
        && ShowApiMessageBox(QStringLiteral("版本号为0或空时需要清空老数据吗？"), Caption,
                             MB_OKCANCEL | MB_ICONWARNING)
               == IDOK)
        mode = ImportMode::ReplaceTable;

    beginRun(button);
    log(button->text() + QLatin1Char('\t') + QStringLiteral("版本号【") + version
        + QStringLiteral("】") + QString::fromUtf8(StartNote));
    // With the test box ticked, the download goes ahead but is not imported, and the merged loop
    // stops after its first pass.
    const bool skipImport = CheckBox3->isChecked();
    const Progress progress = ui::progressOn(PB, PBCounts, QStringLiteral("行"));
    // Collects every version already requested, so a platform that names an earlier version again
    // cannot cause a loop.
    QSet<QString> asked;
    for (int pass = 1;; ++pass) {
        // Set again on every pass, since the download itself may change the shared context.
        c.AreaMode = areaMode(ComboBox35);
        asked.insert(version);
        const int rc = DownloadCatalogueFile(*ADOQuery1, progress, c.WorkNo, infNo, version,
                                             skipImport, merged, mode);
        // A failed download logs the reply and ends the loop, and the run then ends normally
        // through endRun.
        if (rc != 0) {
            log(c.LastResponse);
            break;
        }
        log(button->text() + QLatin1Char('\t') + version + QLatin1Char('\t') + c.LastResponse);
        // Only the merged catalogue goes on, from the version its import recorded.
        if (!merged || skipImport || parsePlatformReply(c.LastResponse).refused())
            break;
        // Example: a first pass with version "A" records "B", so pass 2 asks for "B". If "B" then
        // records "A", the loop stops because "A" is in asked. An empty recorded version also
        // stops it.
        const QString next = c.LastImportVersion.trimmed();
        if (next.isEmpty())
            break;
        if (asked.contains(next)) {
            log(QStringLiteral("版本号【%1】已下载过，停止继续下载").arg(next));
            break;
        }
        if (pass >= MaxVersionPasses) {
            log(QStringLiteral("已连续下载%1个版本，停止继续下载").arg(MaxVersionPasses));
            break;
        }
        version = next;
        // ReplaceTable applies only to the first pass; every later version is upserted on top of
        // it.
        mode = ImportMode::Upsert;
    }
    endRun(button);
}

void CatalogueTab::importLocalFile(QPushButton *button, bool merged)
{
    ModuleContext &c = ctx();
    bool ok = false;
    // A start line that is not a number falls back to 0.
    const int start = Edit24->text().trimmed().toInt(&ok);
    c.ImportStartLine = ok ? start : 0;
    const QString folder = AppPaths::file(QStringLiteral("dl"));
    // Creates the "dl" folder if needed, so the file dialog can open in it.
    QDir().mkpath(folder);
    const QString picked = ChooseOpenFile(QStringLiteral("打开"), QStringLiteral("*.*"), folder);
    if (picked.isEmpty())
        return;
    // The picked file is the one imported: it replaces an older file of its name in "dl".
    const QFileInfo source(picked);
    const QString name = source.fileName();
    const QString target = QDir(folder).filePath(name);
    // The name must pass isBareFileName and the picked path must be a regular file; otherwise
    // nothing is copied or imported.
    if (!isBareFileName(name) || !source.isFile()) {
        ShowApiMessageBox(QStringLiteral("数据包不存在，请重新下载！"), Caption, MB_ICONERROR);
        return;
    }
    // A file picked from inside "dl" itself is not copied. A target that does not exist has an
    // empty canonical path, so it never matches and the copy goes ahead.
    if (source.canonicalFilePath() != QFileInfo(target).canonicalFilePath()) {
        // Copies to a ".part" file first, then removes the old target and renames, so a failed
        // copy does not replace the old file with a partial one. On any failure the temporary file
        // is deleted and nothing is imported.
        const QString temp = target + QStringLiteral(".part");
        QFile::remove(temp);
        if (!QFile::copy(picked, temp) || (QFile::exists(target) && !QFile::remove(target))
            || !QFile::rename(temp, target)) {
            QFile::remove(temp);
            ShowApiMessageBox(QStringLiteral("无法复制文件到：") + QDir::toNativeSeparators(target),
                              Caption, MB_ICONERROR);
            return;
        }
    }
    const QString infNo = button->property("helpKeyword").toString();
    beginRun(button);
    const Progress progress = ui::progressOn(PB, PBCounts, QStringLiteral("行"));
    // The import takes only the file name and reads the copy in "dl". The merged path uses the
    // hilist import, the other path the plain catalogue import.
    const int rc = merged ? ImportDownloadedHilist(*ADOQuery1, progress, infNo, name)
                          : ImportDownloadedCatalogue(*ADOQuery1, progress, infNo, name);
    log(button->text() + QLatin1Char('\t') + name + QLatin1Char('\t') + c.LastResponse
        + (rc == 0 ? QString() : QStringLiteral("\t导入失败")));
    endRun(button);
}

void CatalogueTab::BitBtn84Click()
{
    if (running)
        return;
    ModuleContext &c = ctx();
    // Unlike the other runs, this one has no dialog. Its source counts are read before beginRun,
    // and a nonzero result from countSources ends it without a message.
    db::DiseaseStore store(*ADOQuery1);
    int western = 0, tcmDiseases = 0, tcmSyndromes = 0;
    if (store.countSources(western, tcmDiseases, tcmSyndromes) != 0)
        return;
    // Without the downloaded disease catalogue the rebuild would empty the local tables.
    if (western == 0) {
        ShowApiMessageBox(QStringLiteral("没有已下载的疾病与诊断目录（1307），请先下载再导入"),
                          Caption, MB_ICONWARNING);
        return;
    }
    // The question is asked only when the institution code starts with 'H', and its default button
    // is No, so pressing Enter leaves the TCM lists out.
    const bool addTcm
        = c.InstitutionCode.startsWith(QLatin1Char('H'))
          && ShowApiMessageBox(QStringLiteral("中医科的对这条信息注意，西医的可以忽略掉，是否将中医"
                                              "疾病和中医证候添加到本地使用的目录里？"),
                               Caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                 == IDYES;
    // The outcome is logged after endRun, so the message appears once the buttons are enabled
    // again.
    beginRun(BitBtn84);
    const int rc = store.rebuild(addTcm);
    endRun(BitBtn84);
    log(rc == 0 ? QStringLiteral("导入成功") : QStringLiteral("导入失败，疾病目录未改变"));
}

// ---- paged downloads -----------------------------------------------------------------

void CatalogueTab::BitBtn18Click()
{
    runPaged(BitBtn18, CatalogueQuery::Hilist);
}

void CatalogueTab::BitBtn109Click()
{
    runPaged(BitBtn109, CatalogueQuery::HilistUpdateYbml);
}

void CatalogueTab::BitBtn37Click()
{
    runPaged(BitBtn37, CatalogueQuery::MedinsHilistMap);
}

void CatalogueTab::BitBtn20Click()
{
    runPaged(BitBtn20, CatalogueQuery::Lmtprc);
}

void CatalogueTab::BitBtn21Click()
{
    runPaged(BitBtn21, CatalogueQuery::Selfpay);
}

void CatalogueTab::BitBtn7Click()
{
    runPaged(BitBtn7, CatalogueQuery::NatyPrepared);
}

void CatalogueTab::BitBtn36Click()
{
    runDictionary(BitBtn36);
}

void CatalogueTab::BitBtn62Click()
{
    runPaged(BitBtn62, CatalogueQuery::MedListMap);
}

// Shows a notice only; this button starts no download.
void CatalogueTab::BitBtn19Click()
{
    ShowMessageBox(QStringLiteral("此功能已经移到【医保目录对照与上传】"), Caption,
                   QStringLiteral("wring"), 1);
}

// Builds the request fields of a paged download from the options dialog, so runPaged must have
// created and shown mlxzOptions first.
QueryFields CatalogueTab::pagedFields(CatalogueQuery which) const
{
    const TfrmMLXZOpt *d = mlxzOptions;
    // query_date is sent empty unless CheckBox1 is ticked. updt_time always carries the date of
    // DateTimePicker2.
    const QString queryDate = d->CheckBox1->isChecked() ? dateText(d->DateTimePicker1) : QString();
    const QString updated = dateText(d->DateTimePicker2);
    const QString area = d->Edit2->text();
    const QString validity = ui::currentCode(d->ComboBox5);
    switch (which) {
    case CatalogueQuery::Hilist:
    case CatalogueQuery::HilistUpdateYbml:
        return {{"query_date", queryDate},
                {"hilist_code", d->Edit1->text()},
                {"insu_admdvs", area},
                {"hilist_name", d->Edit3->text()},
                {"pinyin", d->Edit4->text()},
                {"med_chrgitm_type", ui::currentCode(d->ComboBox1)},
                {"chrgitm_lv", ui::currentCode(d->ComboBox2)},
                {"lmt_used_flag", ui::currentCode(d->ComboBox3)},
                {"list_type", ui::currentCode(d->ComboBox4)},
                {"vali_flag", validity},
                {"updt_time", updated}};
    case CatalogueQuery::MedinsHilistMap:
        return {{"query_date", queryDate},
                {"insu_admdvs", area},
                {"list_type", ui::currentCode(d->ComboBox4)},
                {"med_list_codg", d->Edit1->text()},
                {"vali_flag", validity},
                {"updt_time", updated}};
    case CatalogueQuery::MedListMap:
        // The only field set that carries the institution code, taken from the context rather than
        // the dialog.
        return {{"query_date", queryDate},
                {"fixmedins_code", ctx().InstitutionCode},
                {"medins_list_name", d->Edit4->text()},
                {"insu_admdvs", area},
                {"list_type", ui::currentCode(d->ComboBox4)},
                {"med_list_codg", d->Edit1->text()},
                {"vali_flag", validity},
                {"updt_time", updated}};
    case CatalogueQuery::Lmtprc:
        return {{"hilist_code", d->Edit1->text()},
                {"hilist_lmtpric_type", ui::currentCode(d->ComboBox8)},
                {"overlmt_dspo_way", ui::currentCode(d->ComboBox9)},
                {"insu_admdvs", area},
                {"query_date", queryDate},
                {"vali_flag", validity},
                {"updt_time", updated}};
    case CatalogueQuery::Selfpay:
        return {{"hilist_code", d->Edit1->text()},
                {"query_date", queryDate},
                {"selfpay_prop_psn_type", ui::currentCode(d->ComboBox6)},
                {"selfpay_prop_type", ui::currentCode(d->ComboBox7)},
                {"insu_admdvs", area},
                {"vali_flag", validity},
                {"updt_time", updated}};
    case CatalogueQuery::NatyPrepared:
        // NatyPrepared filters on the update time alone.
        return {{"updt_time", updated}};
    case CatalogueQuery::DataDic:
        // The dictionary fields are built in runDictionary, so this case returns an empty set.
        break;
    }
    return {};
}

void CatalogueTab::runPaged(QPushButton *button, CatalogueQuery which)
{
    if (running)
        return;
    ModuleContext &c = ctx();
    // Called before the dialog is shown, even when the user then cancels.
    EnsureInsuranceConfig(c.WorkNo);
    // The dialog is made once and kept. Its text fields, area, query date and the first five
    // combos are reset on every run, while ComboBox6 to ComboBox9 keep their last choice.
    if (!mlxzOptions)
        mlxzOptions = new TfrmMLXZOpt(this);
    const PagedMember &member = pagedMember(which);
    // The update date starts from what pagedSinceDate gives for this query.
    mlxzOptions->DateTimePicker2->setDate(pagedSinceDate(which));
    for (QLineEdit *e : {mlxzOptions->Edit1, mlxzOptions->Edit3, mlxzOptions->Edit4})
        e->clear();
    mlxzOptions->Edit2->setText(c.PoolingAreaCode);
    mlxzOptions->DateTimePicker1->setDate(QDate::currentDate());
    for (QComboBox *combo : {mlxzOptions->ComboBox1, mlxzOptions->ComboBox2, mlxzOptions->ComboBox3,
                             mlxzOptions->ComboBox4, mlxzOptions->ComboBox5})
        combo->setCurrentIndex(0);
    // Lmtprc shows page "1318", Selfpay and NatyPrepared show page "1319", and all other queries
    // show page "1317".
    mlxzOptions->showPage(which == CatalogueQuery::Lmtprc ? QStringLiteral("1318")
                          : which == CatalogueQuery::Selfpay
                                  || which == CatalogueQuery::NatyPrepared
                              ? QStringLiteral("1319")
                              : QStringLiteral("1317"));
    // The page-size box is filled with the default only when the member has no fixed page size.
    // pagedPageSize then reads the box, or uses the fixed size.
    if (member.fixedPageSize == 0)
        mlxzOptions->Edit6->setText(QString::number(member.defaultPageSize));
    if (execScreenDialog(mlxzOptions, QStringLiteral("TfrmMLXZOpt")) != 1)
        return;

    PagedRun run;
    run.query = which;
    run.fields = pagedFields(which);
    run.pageSize = pagedPageSize(which, mlxzOptions->Edit6->text());
    run.firstPage = pagedFirstPage(which, mlxzOptions->Edit5->text());
    // With CheckBox2 of the dialog ticked, the run stops after its first page.
    run.stopAfterFirstPage = mlxzOptions->CheckBox2->isChecked();

    beginRun(button);
    log(button->text() + QLatin1Char('\t') + QString::fromUtf8(StartNote));
    // The matching-page download takes its area mode from ComboBox32 and every other query from
    // ComboBox35.
    c.AreaMode = areaMode(which == CatalogueQuery::MedListMap ? ComboBox32 : ComboBox35);
    const PagedResult result = RunPagedDownload(*ADOQuery1, c.WorkNo, run,
                                                ui::progressOn(PB, PBCounts, QStringLiteral("页")),
                                                [this](const QString &line) { log(line); });
    // Only a successful match download refreshes the grid of today's matches.
    if (which == CatalogueQuery::MedListMap && result.result == 0)
        showTodaysMatches();
    endRun(button);
}

void CatalogueTab::runDictionary(QPushButton *button)
{
    if (running)
        return;
    ModuleContext &c = ctx();
    EnsureInsuranceConfig(c.WorkNo);
    // Unlike mlxzOptions, the dictionary dialog sets its date and area only when it is first
    // created. Later runs keep what the user last entered.
    if (!dictionary) {
        dictionary = new TfrmZDXX(this);
        dictionary->DateTimePicker1->setDate(pagedSinceDate(CatalogueQuery::DataDic));
        dictionary->Edit1->setText(c.PoolingAreaCode);
    }
    if (execScreenDialog(dictionary, QStringLiteral("TfrmZDXX")) != 1)
        return;
    const QString type = ui::currentCode(dictionary->ComboBox1);
    // An empty dictionary type is logged and ends the run before any button is disabled.
    if (type.isEmpty()) {
        log(QStringLiteral("请选择字典类型！"));
        return;
    }
    PagedRun run;
    run.query = CatalogueQuery::DataDic;
    run.fields = {{"type", type},
                  {"admdvs", dictionary->Edit1->text()},
                  {"date", dateText(dictionary->DateTimePicker1)},
                  {"vali_flag", ui::currentCode(dictionary->ComboBox2)}};
    run.pageSize = pagedPageSize(CatalogueQuery::DataDic, QString());
    run.firstPage = 1;
    beginRun(button);
    log(button->text() + QLatin1Char('\t') + QString::fromUtf8(StartNote));
    c.AreaMode = areaMode(ComboBox35);
    // The result of the run is not checked; the log callback is the only report.
    RunPagedDownload(*ADOQuery3, c.WorkNo, run, ui::progressOn(PB, PBCounts, QStringLiteral("页")),
                     [this](const QString &line) { log(line); });
    endRun(button);
}

void CatalogueTab::showTodaysMatches()
{
    // The grid is connected to the main connection and set up only the first time it is shown.
    if (!matchGridReady) {
        matchGridReady = true;
        ado_ppml->setConnection(ctx().MainConnection);
        grid_ppml->setQuery(ado_ppml);
        SetupGrid(grid_ppml, false, true, true);
        grid_ppml->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    // A nonzero result from the store leaves the grid showing its previous contents.
    if (db::CataloguePageStore(*ado_ppml, ctx().CatalogueSchema)
            .openTodaysMatches(ctx().InstitutionCode)
        != 0)
        return;
    static const QStringList titles
        = {"本院编码", "机构编码",   "商品内码", "药品名称", "区划码",   "目录类别", "医保编码",
           "开始日期", "结束日期",   "批准文号", "剂型",     "计价单位", "规格",     "包装规格",
           "备注",     "有效标志",   "更新时间", "创建人ID", "创建人",   "创建时间", "创建人机构",
           "操作员ID", "操作员姓名", "操作时间", "操作机构"};
    static const QList<int> widths = {100, 100, 50, 160, 60, 70, 150, 100, 100, 140, 100, 80};
    QStringList spec;
    // Each column becomes title~width followed by the literal text "%1", and the columns are
    // joined with '$'. Columns past the twelfth listed width get 100, so the first column yields
    // "本院编码~100%1".
    for (int i = 0; i < titles.size(); ++i)
        spec << titles[i] + QLatin1Char('~') + QString::number(widths.value(i, 100))
                    + QStringLiteral("%1");
    ApplyGridColumnSpec(grid_ppml, spec.join(QLatin1Char('$')));
}

// ---- institution query ---------------------------------------------------------------

void CatalogueTab::BitBtn67Click()
{
    if (running)
        return;
    ModuleContext &c = ctx();
    const int type = ComboBox14->currentIndex();
    // Rejects the empty entry at index 0.
    if (type <= 0) {
        log(QStringLiteral("请选择机构类型！"));
        return;
    }
    c.AreaMode = areaMode(ComboBox35);
    // The insured area is cleared before the sign-in check and the 1201 request.
    c.InsuredPerson.insuplc_admdvs.clear();
    // A failed sign-in check ends the query silently here.
    if (CheckSignIn(*ADOQuery3, c.WorkNo) != 0)
        return;
    ordered_json info = {{"fixmedins_type", QString::number(type).toStdString()}};
    if (!Edit21->text().trimmed().isEmpty())
        info["fixmedins_name"] = Edit21->text().toStdString();
    const int rc
        = SendTransaction(*ADOQuery3, c.WorkNo, {{"medinsinfo", info}}, QStringLiteral("1201"));
    // Result -1 with an error message logs only the message. Any other nonzero result logs the raw
    // reply.
    if (rc == -1 && !c.LastErrMsg.isEmpty()) {
        log(c.LastErrMsg);
        return;
    }
    if (rc != 0) {
        log(c.LastResponse);
        return;
    }
    log(c.LastResponse);
    const PlatformReply reply = parsePlatformReply(c.LastResponse);
    const ordered_json &output = reply.node(QStringLiteral("output"));
    // A reply with no output object, or no medinsinfo in it, gives an empty list, so only the raw
    // reply is logged.
    const ordered_json list = output.is_object() ? output.value("medinsinfo", ordered_json::array())
                                                 : ordered_json::array();
    if (!list.is_array())
        return;
    // Logs one tab-separated line per institution with its code, name, uscc, type and level, in
    // that order.
    for (const ordered_json &item : list) {
        QStringList parts;
        for (const char *name :
             {"fixmedins_code", "fixmedins_name", "uscc", "fixmedins_type", "hosp_lv"})
            parts << jsonText(item.value(name, ordered_json()));
        log(parts.join(QLatin1Char('\t')));
    }
}

} // namespace htsys
