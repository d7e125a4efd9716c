/*
 * Downloads catalogue version files from the national platform and imports them into host tables.
 * DownloadCatalogueFile checks the sign-in, asks the platform for the file after a given version,
 * and fetches it into the "dl" folder with transaction 9102. It then calls importFile, which
 * resolves the text file (unpacking an archive when needed), counts its lines, prepares a
 * CatalogueImportPlan and runs a FileImport. FileImport splits each line into fields and lets the
 * plan append a row, then executes the rows in batches. The module context's LastResponse and
 * LastImportVersion are shared across these steps, and each import clears LastImportVersion before
 * it starts.
 */
#include "CatalogueFiles.h"

#include "AppPaths.h"
#include "AuxLibraries.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Query.h"
#include "Settings.h"
#include "stores/CatalogueFileStore.h"
#include "transactions/CatalogueQueries.h"
#include "transactions/SignIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace htsys {

using nlohmann::ordered_json;
using Target = db::CatalogueImportPlan::Target;

namespace {

// Errors go through the API message box with the error icon, captioned with the module's message
// caption.
void showError(const QString &text)
{
    ShowApiMessageBox(text, messageCaption(), MB_ICONERROR);
}

QString downloadFolder()
{
    return AppPaths::file(QStringLiteral("dl"));
}

// The text file of an import in "dl": the file itself for ".txt", else the file its archive
// unpacks to, which must lie inside "dl" as a plain file (no link). Empty after the reason
// was shown.
QString textFileOf(const QString &fileName)
{
    const QString folder = downloadFolder();
    const QFileInfo package(QDir(folder).filePath(fileName));
    // The name must be bare and must name an existing regular file in "dl" that is not a symbolic
    // link. Otherwise the same "package missing" text is shown as for an absent file.
    if (!isBareFileName(fileName) || !package.exists() || !package.isFile()
        || package.isSymLink()) {
        showError(QStringLiteral("数据包不存在，请重新下载！"));
        return QString();
    }
    // A ".txt" name, in any letter case, is imported in place; any other name is treated as an
    // archive.
    if (fileName.toUpper().endsWith(QLatin1String(".TXT")))
        return package.filePath();
    QString unpacked;
    if (UnzipFile(fileName, unpacked, QStringLiteral("dl")) != 0 || unpacked.trimmed().isEmpty()) {
        showError(QStringLiteral("数据包解压失败，请重新下载！"));
        return QString();
    }
    const QFileInfo text(QDir(folder).filePath(unpacked));
    // The root ends in a separator, so a sibling folder whose name starts with "dl" (such as
    // "dl2") does not pass the prefix test.
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // The unpacked name is rejected if it is absolute, has a ".." part under either separator, is
    // not a regular file, is a link, or resolves outside "dl".
    if (QDir::isAbsolutePath(unpacked) || unpacked.split(separators).contains(QStringLiteral(".."))
        || !text.isFile() || text.isSymLink() || !text.canonicalFilePath().startsWith(root)) {
        showError(QStringLiteral("数据包解压失败，请重新下载！"));
        return QString();
    }
    return text.filePath();
}

// Lines as a text list counts them: a last line without its end counts, an empty file has
// none.
bool countLines(const QString &path, qint64 &count)
{
    count = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // last starts as a newline, so an empty file counts 0. Example: "a\nb" holds one newline and
    // an unterminated last line, giving 2; "a\nb\n" also gives 2.
    char last = '\n';
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // A read error fails the count; the caller then shows the "package missing" text.
        if (n < 0)
            return false;
        if (n == 0)
            break;
        count += QByteArrayView(chunk.constData(), n).count('\n');
        last = chunk.at(n - 1);
    }
    if (last != '\n')
        ++count;
    return true;
}

// One import of a version file into the plan's table.
class FileImport
{
public:
    // Only references are kept, so the query, the progress and the plan must outlive the import.
    // Each FileImport is built for one run.
    FileImport(db::Query &query, const Progress &progress, const db::CatalogueImportPlan &plan)
        : query(query)
        , progress(progress)
        , plan(plan)
    {}

    // Reads the file line by line from the plan's first line and writes it batch by batch.
    // In one transaction (stopping at the first failed batch) when transactional.
    int run(const QString &path, qint64 lineCount, bool transactional, bool replaceTable);

private:
    bool send(bool final);

    db::Query &query;
    const Progress &progress;
    const db::CatalogueImportPlan &plan;
    // The bound values of the batch being gathered; send empties it after each execution, whatever
    // the result.
    db::BulkRows gathered;
    // 0-based file line numbers of the batch's first and last rows, −1 while the batch is empty;
    // they go into the failure and log texts.
    qint64 batchFirstLine = -1, batchLastLine = -1;
    qint64 batchLines = 0;
    // The first and last non-empty versions seen in the current batch, read through the plan.
    QString batchFirstVersion, batchLastVersion;
    // Totals over failed batches, reported in LastResponse when a non-transactional import leaves
    // rows out.
    qint64 failedLines = 0;
    int failedBatches = 0;
};

// On success, LastImportVersion is updated by the plan's rule. If the plan wants a version for
// every line, it becomes the batch's last version, so after the run it holds the last version of
// the last batch that succeeded. Otherwise it is set once, to the first batch's first version. The
// batch state is reset whether or not the execution worked.
bool FileImport::send(bool final)
{
    ModuleContext &c = ctx();
    const QString sql = plan.statement();
    // Only the final batch's statement is written to the platform log, and only when the plan asks
    // for it, with its row count and line range.
    if (final && plan.logsFinalStatement())
        WritePlatformLog(QStringLiteral("I"),
                         sql
                             + QStringLiteral("\r\n-- %1 行，第%2至%3行")
                                   .arg(batchLines)
                                   .arg(batchFirstLine)
                                   .arg(batchLastLine),
                         QDateTime::currentDateTime());
    const bool ok = query.execBulk(sql, gathered);
    if (!ok)
        WriteTradeLog(sql + QStringLiteral("\r\n") + query.lastError().text,
                      QStringLiteral("mysql"));
    // A failed batch leaves LastImportVersion as it was.
    if (ok) {
        if (plan.versionOfEveryLine()) {
            if (!batchLastVersion.isEmpty())
                c.LastImportVersion = batchLastVersion;
        } else if (c.LastImportVersion.trimmed().isEmpty()) {
            c.LastImportVersion = batchFirstVersion;
        }
    } else {
        // The first failure is shown with its reason; the count of all of them is reported.
        if (failedBatches == 0)
            ShowMessageBox(QStringLiteral("第%1至%2行数据导入失败：%3")
                               .arg(batchFirstLine)
                               .arg(batchLastLine)
                               .arg(query.lastError().text),
                           QStringLiteral("提示"), QStringLiteral("error"), 1);
        ++failedBatches;
        failedLines += batchLines;
    }
    gathered.clear();
    batchFirstLine = batchLastLine = -1;
    batchLines = 0;
    batchFirstVersion.clear();
    batchLastVersion.clear();
    return ok;
}

int FileImport::run(const QString &path, qint64 lineCount, bool transactional, bool replaceTable)
{
    ModuleContext &c = ctx();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("数据包不存在，请重新下载！"));
        return -1;
    }
    Idb &db = Idb::instance();
    // The table is emptied inside the transaction, so a rollback restores its old rows together
    // with the rejected new ones.
    if (transactional) {
        if (db.StartTransaction(query) != 0)
            return -1;
        if (replaceTable && db.Exec(query, plan.emptyingStatement()) != 0) {
            db.Rollback(query);
            return -1;
        }
    }
    // Progress works in int, so line counts and positions above INT_MAX are clamped.
    progress.maximum(int(qMin<qint64>(lineCount, INT_MAX)));
    // The plan decides the first line to import from the configured start line; earlier lines are
    // read and numbered but not imported.
    const qint64 first = plan.firstLine(c.ImportStartLine);
    const int batch = plan.batchSize();
    gathered.setColumns(plan.parameterCount());
    // Space is reserved for batch + 1 rows, the most one batch can hold.
    gathered.reserve(qsizetype(batch + 1) * 1024, qsizetype(batch + 1) * plan.parameterCount());
    db::LineFields fields;
    QByteArray bytes;
    qint64 lineNo = -1;
    while (!file.atEnd()) {
        bytes = file.readLine();
        ++lineNo;
        if (lineNo < first)
            continue;
        progress.position(int(qMin<qint64>(lineNo, INT_MAX)));
        QByteArrayView line(bytes);
        // Both CR and LF are stripped, so files with Windows and Unix line ends read the same.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A UTF-8 byte-order mark is dropped only from the file's first line.
        if (lineNo == 0 && line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3);
        // A line that is not valid UTF-8 is read with its bad bytes replaced.
        QByteArray repaired;
        // Converting through QString and back replaces invalid byte sequences with replacement
        // characters, so the import still gets valid UTF-8.
        if (!line.isValidUtf8()) {
            repaired = QString::fromUtf8(line).toUtf8();
            line = repaired;
        }
        db::splitFields(line, fields);
        // A line the plan rejects is not counted in the batch and leaves its line range unchanged.
        if (!plan.appendRow(fields, gathered))
            continue;
        if (batchFirstLine < 0)
            batchFirstLine = lineNo;
        batchLastLine = lineNo;
        ++batchLines;
        const QString version = plan.versionOf(fields);
        if (!version.isEmpty()) {
            if (batchFirstVersion.isEmpty())
                batchFirstVersion = version;
            batchLastVersion = version;
        }
        if (lineNo != 0 && lineNo % batch == 0 && !send(false) && transactional)
            break;
    }
    // After a failure inside a transaction, the leftover rows are not sent, because the
    // transaction will be rolled back anyway.
    if (!gathered.isEmpty() && (failedBatches == 0 || !transactional))
        send(true);
    progress.position(int(qMin<qint64>(lineCount, INT_MAX)));

    if (transactional) {
        // A failed commit or rollback also makes the import fail.
        if (failedBatches > 0 ? db.Rollback(query) != 0 : db.Commit(query) != 0)
            failedBatches = qMax(failedBatches, 1);
    }
    if (failedBatches == 0)
        return 0;
    // LastResponse already holds the line count set by importFile; the failure text is appended to
    // it.
    c.LastImportVersion.clear();
    c.LastResponse += transactional ? QStringLiteral("；导入失败，已撤销本次导入，表中数据未改变")
                                    : QStringLiteral("；%1 批共 %2 条数据未能导入，请重新导入")
                                          .arg(failedBatches)
                                          .arg(failedLines);
    return -1;
}

// Runs one import of one downloaded file and returns 0 or −1. When the plan has no layout for this
// target and number, the count is reported and 0 is returned without importing anything. The query
// is moved to the main connection when it has no connection or sits on the query connection.
// ReplaceTable mode makes the import transactional and empties the table first; Upsert mode does
// neither.
int importFile(db::Query &query, const Progress &progress, Target target, const QString &infNo,
               const QString &fileName, ImportMode mode)
{
    ModuleContext &c = ctx();
    c.LastImportVersion.clear();
    const QString path = textFileOf(fileName);
    if (path.isEmpty())
        return -1;
    qint64 lineCount = 0;
    if (!countLines(path, lineCount)) {
        showError(QStringLiteral("数据包不存在，请重新下载！"));
        return -1;
    }
    c.LastResponse = QStringLiteral("共下载到数据条数：%1 条").arg(lineCount);
    if (!db::CatalogueImportPlan::hasLayout(target, infNo))
        return 0;
    if (!query.connection() || query.connection() == c.QueryConnection)
        query.setConnection(c.MainConnection);
    db::CatalogueImportPlan plan;
    if (!plan.prepare(query, target, infNo, c.CatalogueSchema, currentDialect()))
        return -1;
    const bool replace = mode == ImportMode::ReplaceTable;
    return FileImport(query, progress, plan).run(path, lineCount, replace, replace);
}

} // namespace

// Accepts names such as "ver_1.zip" and rejects "a/b.zip", "C:x", ".", "..", blank names, and any
// name containing a backslash or NUL.
bool isBareFileName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:\\x00]"));
    return !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(unsafe);
}

// Closes the query before running the new statement. On failure, the statement is written to the
// trade log as Base64 of its UTF-8 bytes, and −1 is returned.
int ExecImportStatement(db::Query &Query, const QString &Sql)
{
    Query.close();
    Query.setSql(Sql);
    if (Query.exec())
        return 0;
    WriteTradeLog(QString::fromLatin1(Sql.toUtf8().toBase64()), QStringLiteral("mysql"));
    return -1;
}

int ImportCatalogueFile(db::Query &Query, const Progress &Progress, const QString &InfNo,
                        const QString &FileName, ImportMode Mode)
{
    return importFile(Query, Progress, Target::CatalogueTable, InfNo, FileName, Mode);
}

int ImportHilistFile(db::Query &Query, const Progress &Progress, const QString &InfNo,
                     const QString &FileName)
{
    return importFile(Query, Progress, Target::MergedCatalogue, InfNo, FileName,
                      ImportMode::Upsert);
}

int ImportDownloadedCatalogue(db::Query &Query, const Progress &Progress, const QString &InfNo,
                              const QString &FileName)
{
    return ImportCatalogueFile(Query, Progress, InfNo, FileName);
}

int ImportDownloadedHilist(db::Query &Query, const Progress &Progress, const QString &InfNo,
                           const QString &FileName)
{
    return ImportHilistFile(Query, Progress, InfNo, FileName);
}

// A CheckSignIn failure stops the download before anything is sent to the platform.
int DownloadCatalogueFile(db::Query &Query, const Progress &Progress, const QString &OpterNo,
                          const QString &InfNo, const QString &Ver, bool SkipImport,
                          bool UseHilistImport, ImportMode Mode)
{
    ModuleContext &c = ctx();
    c.LastImportVersion.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    c.InsuredPerson.insuplc_admdvs.clear();
    const PlatformOutcome sent
        = callPlatform(InfNo, OpterNo, {{"data", {{"ver", Ver.toStdString()}}}});
    const QString &answer = sent.reply;
    // A failed call keeps any LastResponse text already set during the call, and falls back to the
    // raw answer only when none was set.
    if (sent.code != 0) {
        if (c.LastResponse.isEmpty())
            c.LastResponse = answer;
        return -1;
    }
    c.LastResponse = answer;
    const PlatformReply &reply = sent.answer;
    // A refused answer shows the platform's error message, or the whole answer when that message
    // is empty.
    if (reply.refused()) {
        showError(reply.errMsg.isEmpty() ? answer : reply.errMsg);
        return -1;
    }
    // An answer that is neither refused nor successful returns −1 without showing anything.
    if (!reply.succeeded())
        return -1;
    const ordered_json &output = reply.node(QStringLiteral("output"));
    if (!output.is_object()) {
        showError(answer);
        return -1;
    }
    const QString fileQueryNo = jsonText(output.value("file_qury_no", ordered_json()));
    const QString fileName = jsonText(output.value("filename", ordered_json()));
    // An empty file name means there is nothing newer than Ver. This counts as success, and
    // nothing is fetched.
    if (fileName.trimmed().isEmpty()) {
        // Nothing newer than the version asked: the catalogue is up to date.
        c.LastResponse = QStringLiteral("版本号【%1】之后没有新的数据").arg(Ver);
        return 0;
    }
    // The platform's file name is checked before it is used as the download target in "dl".
    if (!isBareFileName(fileName)) {
        c.LastResponse = QStringLiteral("平台返回的文件名不能使用：") + fileName;
        showError(c.LastResponse);
        return -1;
    }
    const ordered_json input = {{"fsdownloadin",
                                 {{"file_qury_no", fileQueryNo.toStdString()},
                                  {"filename", "plc"},
                                  {"fixmedins_code", c.InstitutionCode.toStdString()}}},
                                {"fs", fileName.toStdString()}};
    // fileAnswer starts as the file name, and after the call it is the text that LastResponse
    // receives.
    QString fileAnswer = fileName;
    const int fetched = CallPlatformPost2(QStringLiteral("9102"), OpterNo, input, fileAnswer);
    if (fetched != 0) {
        if (c.LastResponse.isEmpty())
            c.LastResponse = fileAnswer;
        return fetched;
    }
    c.LastResponse = fileAnswer;
    // With SkipImport set, the file stays in "dl" and nothing is imported.
    if (SkipImport)
        return 0;
    // The merged-catalogue import always upserts; Mode applies only to the catalogue-table import.
    return UseHilistImport ? ImportDownloadedHilist(Query, Progress, InfNo, fileName)
                           : ImportCatalogueFile(Query, Progress, InfNo, fileName, Mode);
}

} // namespace htsys
