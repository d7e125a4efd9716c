/*
 * Loads the maker's catalogue text files into the database. Each import entry picks a file name, a
 * source (a local copy under txt/, or a download from the maker's download server into a temporary
 * file) and a sink that turns lines into writes. runFile first checks the whole file without
 * writing anything: its size, line lengths, web-page content, tab-separated fields and encoding.
 * It then lets the sink prepare, opens a transaction and feeds each line after the sink's header
 * lines as UTF-8 fields. It commits only when every line and the sink's finish succeeded, and
 * rolls back otherwise.
 */
#include "MakerFiles.h"

#include "AppPaths.h"
#include "DbSession.h"
#include "Dialogs.h"
#include "Gbk.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "PlatformServices.h"
#include "Query.h"
#include "Settings.h"
#include "TextRoutines.h"
#include "stores/MakerFileStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <memory>

namespace htsys {

using db::LineFields;

namespace {

const QString Caption = QStringLiteral("tarnsoft");
const QString ConfigIni = QStringLiteral("config.ini");
// Sets how often the line loop updates the wait text and calls serveLongRun.
constexpr int WaitTextEveryMs = 50;

// Shows an error box with one button; the import's result follows it.
void showFailure(const QString &text)
{
    ShowMessageBox(text, QStringLiteral("提示"), QStringLiteral("error"), 1);
}

// Lines of a file read in pieces: CR LF, CR or LF ends a line; a last line without its end
// counts, an empty file has none. A line stays valid until the next one is read. A line longer
// than maxLine ends the reading (tooLong()): no more of it is held. A decider, when given, sees
// every byte read.
class LineReader
{
public:
    LineReader(QFile &file, qint64 maxLine, gbk::EncodingDecider *decider = nullptr)
        : file(file)
        , maxLine(maxLine)
        , decider(decider)
    {}

    bool tooLong() const { return lineTooLong; }

    // A line over maxLine is reported through tooLong() instead of being returned, which ends the
    // caller's loop. The BOM is stripped after the length check, so its three bytes count toward
    // the limit.
    bool next(QByteArrayView &line)
    {
        if (!readLine(line))
            return false;
        if (line.size() > maxLine) {
            lineTooLong = true;
            return false;
        }
        return firstLineWithoutBom(line);
    }

private:
    static constexpr qsizetype Chunk = 1 << 20;

    bool readLine(QByteArrayView &line)
    {
        for (;;) {
            // A CR that ended the previous line may be followed by its LF in the next chunk;
            // skipLf carries that across reads. E.g. "a\r" then "\nb" yields "a" and "b", with no
            // empty line between them.
            if (skipLf && pos < buffer.size()) {
                if (buffer.at(pos) == '\n')
                    ++pos;
                skipLf = false;
            }
            qsizetype end = pos;
            const qsizetype size = buffer.size();
            const char *data = buffer.constData();
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
            if (end < size) {
                // The view points into buffer, which the next read may move; this is why a line
                // stays valid only until the next call.
                line = QByteArrayView(data + pos, end - pos);
                skipLf = data[end] == '\r';
                pos = end + 1;
                return true;
            }
            if (atEnd) {
                if (pos >= size)
                    return false;
                line = QByteArrayView(data + pos, size - pos);
                pos = size;
                return true;
            }
            // With no line end in sight and more than maxLine bytes buffered, the partial line is
            // returned so that next() flags it. pos does not advance, so no more of the file is
            // read.
            if (size - pos > maxLine) {
                // The line is too long already: say so without reading on.
                line = QByteArrayView(data + pos, size - pos);
                return true;
            }
            // Consumed bytes are dropped before the buffer grows by one chunk, so it holds only
            // the unfinished line plus the newly read chunk.
            buffer.remove(0, pos);
            pos = 0;
            const qsizetype kept = buffer.size();
            buffer.resize(kept + Chunk);
            const qint64 n = file.read(buffer.data() + kept, Chunk);
            // A failed read (-1) is treated as end of file, and the buffer shrinks back to what
            // was actually read.
            buffer.resize(kept + qMax<qint64>(n, 0));
            if (n > 0 && decider)
                decider->add(QByteArrayView(buffer.constData() + kept, n));
            if (n <= 0)
                atEnd = true;
        }
    }

    bool firstLineWithoutBom(QByteArrayView &line)
    {
        if (first && line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3);
        first = false;
        return true;
    }

    QFile &file;
    qint64 maxLine;
    gbk::EncodingDecider *decider;
    QByteArray buffer;
    qsizetype pos = 0;
    bool atEnd = false;
    bool skipLf = false;
    bool first = true;
    bool lineTooLong = false;
};

// A line as UTF-8, in the encoding decided for its whole file.
QByteArrayView utf8Line(QByteArrayView raw, const gbk::FileEncoding &encoding,
                        QByteArray &converted)
{
    // checkFile decided the encoding over the whole file. A GBK file is decoded line by line into
    // converted, and the returned view borrows that storage.
    if (encoding.utf8)
        return raw;
    converted = gbk::decode(raw.toByteArray()).toUtf8();
    return converted;
}

// How the wait form follows the line loop.
enum class ProgressText {
    Percent,        // "已完成 [12.34%] "
    WholePercent,   // "已完成 [12 % ]"
    PercentAndLine, // "已完成[12.34%][第5条/共100条]"
    None,           // the bar only
};

QString progressText(ProgressText kind, qint64 index, qint64 lines)
{
    // index counts from the file's first line, header lines included. E.g. index 5 of 100 lines
    // gives "5.00" with Percent, "5" with WholePercent and "[第5条/共100条]" with PercentAndLine.
    const double percent = lines > 0 ? double(index) / double(lines) * 100.0 : 0;
    switch (kind) {
    case ProgressText::Percent:
        return QStringLiteral("已完成 [%1%] ").arg(QString::asprintf("%0.2f", percent));
    case ProgressText::WholePercent:
        return QStringLiteral("已完成 [%1 % ]").arg(qint64(percent));
    case ProgressText::PercentAndLine:
        return QStringLiteral("已完成[%1%][第%2条/共%3条]")
            .arg(QString::asprintf("%0.2f", percent))
            .arg(index)
            .arg(lines);
    case ProgressText::None:
        break;
    }
    return QString();
}

// What a file entry writes, line by line, inside the frame's transaction.
class LineSink
{
public:
    virtual ~LineSink() = default;
    virtual int firstLine() const = 0;
    // After the file was checked, before the transaction (tables, statements). False after
    // the reason was shown.
    virtual bool ready() { return true; }
    // In the transaction: before the first line, each line, after the last line. False after
    // the failure was shown; the frame then undoes the run.
    virtual bool begin() { return true; }
    virtual bool line(qint64 index, QByteArrayView text, const LineFields &fields) = 0;
    virtual bool finish() { return true; }

    // Counts the lines that produced rows or writes and the bulk sends done; runFile copies both
    // into its result after the commit.
    qint64 written = 0;
    int batches = 0;
};

// A layout of column rules: rows gathered per statement, sent as one statement with arrays of
// bound values per batch of lines, or earlier when the statement would grow past the server's
// packet limit.
class PlanSink : public LineSink
{
public:
    PlanSink(db::Query &query, db::MakerLayout layout, const MakerRunOptions &options)
        : query(query)
        , layout(layout)
        , options(options)
        , plan(layout)
    {}

    int firstLine() const override { return plan.firstLine(); }

    bool ready() override
    {
        // The change files fill the change table and the temporary catalogue's merge reads it:
        // a host that never loaded a change file has none yet.
        if (layout == db::MakerLayout::ChangesLocal || layout == db::MakerLayout::ChangesServer
            || layout == db::MakerLayout::TemporaryCatalogue) {
            if (db::MakerFileStore(query).ensureChangeTable(currentDialect()) != 0)
                return false;
        }
        if (!plan.prepare(query, ctx().CatalogueSchema, currentDialect()))
            return false;
        rows.clear();
        for (int i = 0; i < plan.statementCount(); ++i)
            rows.append(db::BulkRows(plan.parameterCount(i)));
        // A packetLimit in the options wins; a value of 0 or less asks the server. When both give
        // nothing, budget stays 0 and only the batch size splits the sends. E.g. a limit of
        // 4194304 bytes gives a budget of 3145728.
        qint64 limit = options.packetLimit;
        if (limit <= 0)
            limit = db::MakerFileStore(query).packetLimit();
        // Room for the statement, the protocol's framing and the values' lengths.
        budget = limit > 0 ? limit * 3 / 4 : 0;
        return true;
    }

    bool begin() override
    {
        for (const QString &sql : plan.before())
            if (Idb::instance().Exec(query, sql) != 0)
                return false;
        return true;
    }

    bool line(qint64 index, QByteArrayView text, const LineFields &fields) override
    {
        // Only lines for which the plan appended rows count as written, but any line can still end
        // a batch.
        if (plan.appendRows(fields, rows)) {
            ++written;
            ++pendingLines;
            if (firstPending < 0)
                firstPending = index;
            lastPending = index;
            // Estimates the size roughly: the line's bytes plus 8 per field, once for each
            // statement. E.g. a 100-byte line with 10 fields and 2 statements adds 360.
            pendingBytes += (text.size() + 8 * fields.size()) * plan.statementCount();
        }
        // Batches follow the file's line index, not the number of pending lines. With a batchLines
        // of 500, sends follow the lines at index 500, 1000 and so on, whatever was skipped in
        // between.
        const bool batchEnds = index > 0 && index % plan.batchLines() == 0;
        if (pendingLines > 0 && (batchEnds || (budget > 0 && pendingBytes >= budget)))
            return send();
        return true;
    }

    bool finish() override
    {
        if (pendingLines > 0 && !send())
            return false;
        for (const QString &sql : plan.after())
            if (Idb::instance().Exec(query, sql) != 0)
                return false;
        return true;
    }

private:
    bool send()
    {
        // Each statement's rows go out in one bulk call. On a failure the SQL is written to the
        // trade log, the batch's 1-based line range is shown, and false makes runFile roll back.
        for (int i = 0; i < plan.statementCount(); ++i) {
            if (rows[i].isEmpty())
                continue;
            if (!query.execBulk(plan.statement(i), rows[i])) {
                WriteTradeLog(plan.statement(i) + QStringLiteral("\r\n") + query.lastError().text,
                              QStringLiteral("mysql"));
                showFailure(QStringLiteral("第%1至%2行数据导入失败：%3")
                                .arg(firstPending + 1)
                                .arg(lastPending + 1)
                                .arg(query.lastError().text));
                return false;
            }
        }
        // Rows are cleared only after every statement of this batch was sent.
        ++batches;
        for (db::BulkRows &r : rows)
            r.clear();
        pendingLines = 0;
        pendingBytes = 0;
        firstPending = lastPending = -1;
        return true;
    }

    db::Query &query;
    db::MakerLayout layout;
    const MakerRunOptions &options;
    db::MakerFilePlan plan;
    QList<db::BulkRows> rows;
    qint64 budget = 0, pendingBytes = 0, pendingLines = 0;
    qint64 firstPending = -1, lastPending = -1;
};

// "zhongyao.txt": a code with a price sets its price limit, a line without a code the price of
// the merged catalogue's herbal piece of that name.
class HerbalSink : public LineSink
{
public:
    HerbalSink(db::Query &query, bool downloaded)
        : store(query)
        , downloaded(downloaded)
    {}

    int firstLine() const override { return 0; }

    bool takes(const LineFields &fields) const
    {
        // A line with a code is taken only with a positive price in field 2; a line without a code
        // needs a name in field 1.
        const QByteArrayView code = db::trimmedField(field(fields, 0));
        if (!code.isEmpty())
            return db::fieldPrice(field(fields, 2)) > 0;
        // A line without a name matches nothing by name.
        return !db::trimmedField(field(fields, 1)).isEmpty();
    }

    bool line(qint64, QByteArrayView, const LineFields &fields) override
    {
        if (!takes(fields))
            return true;
        const ModuleContext &c = ctx();
        const QString code = QString::fromUtf8(field(fields, 0));
        const QByteArray price = db::shortestDecimal(db::fieldPrice(field(fields, 2)));
        int rc = 0;
        // For a line with a code, a downloaded file replaces the limit, while a local file sets it
        // along with the context's pooling area code.
        if (!db::trimmedField(field(fields, 0)).isEmpty()) {
            rc = downloaded
                     ? store.replaceHerbalLimit(c.CatalogueSchema, code, price)
                     : store.setHerbalLimit(c.CatalogueSchema, code, price, c.PoolingAreaCode);
        } else {
            const QString name = QString::fromUtf8(field(fields, 1));
            QString key = name;
            // Full-width parentheses in the name are matched as ASCII ones, e.g. "当归（片）" looks up
            // "当归(片)". The unchanged name is passed along only for a local file.
            key.replace(QStringLiteral("（"), QStringLiteral("("))
                .replace(QStringLiteral("）"), QStringLiteral(")"));
            rc = store.setHerbalPriceByName(key, price, QString::fromUtf8(field(fields, 3)),
                                            downloaded ? QString() : name);
        }
        // A non-zero store result returns false, and runFile then rolls back every line written
        // before it.
        if (rc != 0)
            return false;
        ++written;
        return true;
    }

private:
    // Missing trailing fields read as empty views, so a short line is judged by its empty fields
    // instead of failing.
    static QByteArrayView field(const LineFields &fields, int i)
    {
        return i < fields.size() ? fields[i] : QByteArrayView();
    }

    db::MakerFileStore store;
    bool downloaded;
};

// Where an entry's file comes from.
enum class Source {
    LocalFirst, // "txt/<name>" when it is there, else the download server
    LocalOnly,  // "txt/<name>"; without it the entry does nothing
    ServerOnly, // the download server
};

QString localCopy(const QString &name)
{
    return AppPaths::file(QStringLiteral("txt/") + name);
}

bool hasLocalCopy(const QString &name)
{
    return QFileInfo(localCopy(name)).isFile();
}

// The whole file checked before a line is written: within its bounds, not empty, not a web
// page, and every line with text after a header holds the tab that separates the fields of
// every layout (a message or a page cut into lines does not); its encoding is decided on the
// way. Empty when the file is sound, else the reason.
QString checkFile(const QString &path, int firstLine, const MakerRunOptions &options, qint64 &lines,
                  gbk::FileEncoding &encoding)
{
    QFile file(path);
    lines = 0;
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path);
    // The size bound is checked before any byte is read.
    if (file.size() > options.maxFileBytes)
        return QStringLiteral("文件超过%1").arg(byteSizeText(options.maxFileBytes));
    gbk::EncodingDecider decider;
    LineReader reader(file, options.maxLineBytes, &decider);
    QByteArrayView line;
    bool content = false;
    // Holds the index of the first line at or after firstLine whose text lacks a tab; blank lines
    // never count.
    qint64 junk = -1;
    while (reader.next(line)) {
        const qint64 index = lines++;
        const QByteArrayView t = db::trimmedField(line);
        if (t.isEmpty())
            continue;
        if (!content) {
            content = true;
            // Only the first non-blank line is inspected for HTML: one that starts with '<', or
            // whose first 512 bytes, lowercased, contain "<html" or "<!doctype".
            const QByteArray head = t.first(qMin<qsizetype>(t.size(), 512)).toByteArray().toLower();
            if (t.startsWith('<') || head.contains("<html") || head.contains("<!doctype"))
                return QStringLiteral("服务器返回的是网页，不是目录文件");
        }
        if (junk < 0 && index >= firstLine && !line.contains('\t'))
            junk = index;
    }
    if (reader.tooLong())
        return QStringLiteral("第%1行超过%2，不是目录文件的内容")
            .arg(lines + 1)
            .arg(byteSizeText(options.maxLineBytes));
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path);
    // The decider has seen every byte read, so the encoding covers the whole file; runFile's
    // second reading has no decider and relies on this result.
    encoding = decider.encoding();
    if (!content)
        return QStringLiteral("文件没有内容");
    if (junk >= 0)
        return QStringLiteral("第%1行不是目录文件的内容（没有以制表符分隔的字段）").arg(junk + 1);
    return QString();
}

MakerImport runFile(db::Query &query, const QString &name, Source source, LineSink &sink,
                    ProgressText text, const MakerRunOptions &options)
{
    MakerImport out;
    ModuleContext &c = ctx();
    // Writes go through the main connection: a query with no connection, or one on the query
    // connection, is moved to it.
    if (!query.connection() || query.connection() == c.QueryConnection)
        query.setConnection(c.MainConnection);
    QString path;
    // Created even for a local file; it only holds a download, which lasts as long as this object.
    QTemporaryFile downloaded(QDir::temp().filePath(QStringLiteral("htsys-maker-XXXXXX.txt")));
    const bool local = source != Source::ServerOnly && hasLocalCopy(name);
    if (local) {
        path = localCopy(name);
    } else {
        // LocalOnly without a local copy, or an operator who declines to go on without the server,
        // returns the default result and does nothing.
        if (source == Source::LocalOnly || !confirmMakerServerReachable())
            return out;
        out.downloaded = true;
        ShowWait(QStringLiteral("正在下载数据，请稍等。。。"));
        QString error;
        if (!downloaded.open()) {
            error = QStringLiteral("无法建立临时文件");
        } else {
            // Closed right after creation so DownloadToFile can write to it by name; the file
            // itself stays until the object is destroyed.
            downloaded.close();
            DownloadToFile(makerFileUrl(name), downloaded.fileName(), error, options.maxFileBytes);
        }
        if (!error.isEmpty()) {
            ShowWait(QString());
            out.result = MakerImport::Result::Failed;
            out.message = QStringLiteral("下载%1失败：%2").arg(name, error);
            showFailure(out.message);
            return out;
        }
        path = downloaded.fileName();
        ShowWait(QStringLiteral("下载完成，正在导入，请稍等。。。"));
    }

    const auto fail = [&](const QString &message) {
        ShowWait(QString());
        out.result = MakerImport::Result::Failed;
        out.message = message;
        return out;
    };
    gbk::FileEncoding encoding;
    // The whole file is checked before ready() and before the transaction, so a bad file leaves
    // the tables untouched.
    const QString problem = checkFile(path, sink.firstLine(), options, out.lines, encoding);
    if (!problem.isEmpty()) {
        showFailure(name + QStringLiteral("：") + problem + QStringLiteral("，未导入任何数据"));
        return fail(problem);
    }
    if (!sink.ready())
        return fail(QStringLiteral("导入失败，未导入任何数据"));
    // The bar's maximum is the line count from the check, clamped to int.
    options.progress.maximum(int(qMin<qint64>(out.lines, INT_MAX)));
    options.progress.position(0);

    Idb &db = Idb::instance();
    if (db.StartTransaction(query) != 0)
        return fail(QStringLiteral("导入失败，未导入任何数据"));
    // begin() runs inside the transaction, before any line is written.
    bool ok = sink.begin();
    QFile file(path);
    if (ok && !file.open(QIODevice::ReadOnly)) {
        showFailure(QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path));
        ok = false;
    }
    if (ok) {
        LineReader reader(file, options.maxLineBytes);
        QByteArrayView raw;
        QByteArray converted;
        LineFields fields;
        QElapsedTimer sinceShown;
        QString shown;
        // The file is read a second time, without a decider. Header lines are read but skipped,
        // and the loop stops at the first line the sink refuses.
        for (qint64 index = 0; ok && reader.next(raw); ++index) {
            if (index < sink.firstLine())
                continue;
            // The wait form's text and the screens (the tab's bar) follow a few times a second.
            if (!sinceShown.isValid() || sinceShown.elapsed() >= WaitTextEveryMs) {
                if (text != ProgressText::None) {
                    const QString now = progressText(text, index, out.lines);
                    if (now != shown)
                        ShowWait(now);
                    shown = now;
                }
                serveLongRun();
                sinceShown.start();
            }
            const QByteArrayView line = utf8Line(raw, encoding, converted);
            db::splitFields(line, fields);
            ok = sink.line(index, line, fields);
            options.progress.position(int(qMin<qint64>(index + 1, INT_MAX)));
        }
        if (ok && reader.tooLong()) { // the file changed since it was checked
            showFailure(QStringLiteral("%1：有一行超过%2，不是目录文件的内容")
                            .arg(name, byteSizeText(options.maxLineBytes)));
            ok = false;
        }
    }
    // finish() sends the last partial batch and runs the after-statements; it is skipped once a
    // line has failed.
    ok = ok && sink.finish();
    if (!ok) {
        db.Rollback(query);
        return fail(QStringLiteral("导入失败，已撤销本次导入，表中数据未改变"));
    }
    if (db.Commit(query) != 0)
        return fail(QStringLiteral("导入失败，已撤销本次导入，表中数据未改变"));
    ShowWait(QString());
    out.result = MakerImport::Result::Done;
    out.written = sink.written;
    out.batches = sink.batches;
    // The message names txt/<name> for a local file and the bare name for a download.
    out.message = QStringLiteral("%1：共 %2 行，导入 %3 行")
                      .arg(local ? QDir::toNativeSeparators(QStringLiteral("txt/") + name) : name)
                      .arg(out.lines)
                      .arg(out.written);
    return out;
}

MakerImport runLayout(db::Query &query, const QString &name, Source source, db::MakerLayout layout,
                      ProgressText text, const MakerRunOptions &options)
{
    PlanSink sink(query, layout, options);
    return runFile(query, name, source, sink, text, options);
}

int clearAfterQuestion(const QString &question, const std::function<int()> &clear)
{
    // Any answer other than 1 returns 1 without clearing. Otherwise the result is 0 when the clear
    // returned 0, and -1 when it did not.
    if (ShowMessageBox(question, Caption, QStringLiteral("question"), 2) != 1)
        return 1;
    ShowWait(QStringLiteral("数据清理中，请稍等…………"));
    const int rc = clear();
    ShowWait(QString());
    return rc == 0 ? 0 : -1;
}

} // namespace

QString makerWebServer()
{
    const QString configured
        = ReadIniString(QStringLiteral("maker"), QStringLiteral("web"), ConfigIni).trimmed();
    // An empty or missing maker/web entry in config.ini falls back to the local host.
    return configured.isEmpty() ? QStringLiteral("http://127.0.0.1") : configured;
}

QString makerDownloadServer()
{
    const QString configured
        = ReadIniString(QStringLiteral("maker"), QStringLiteral("download"), ConfigIni).trimmed();
    if (!configured.isEmpty())
        return configured;
    // Without its own entry, the download server is the web server on port 81 with its path
    // dropped.
    QUrl web(makerWebServer());
    web.setPort(81);
    web.setPath(QString());
    return web.toString(QUrl::StripTrailingSlash);
}

QString makerFileUrl(const QString &fileName)
{
    QString base = makerDownloadServer();
    // Trailing slashes are dropped so exactly one slash precedes upload/; the file name is
    // form-encoded from UTF-8.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/upload/") + UrlEncodeForm(fileName.toUtf8());
}

bool confirmMakerServerReachable()
{
    // Returns true without asking when the web server is reachable; otherwise the operator
    // decides, and only Yes goes on.
    if (CheckInternetConnection(makerWebServer()))
        return true;
    return ShowApiMessageBox(QStringLiteral("目录下载需要在能上网的电脑上下载,是否继续？"),
                             QStringLiteral("提示"), MB_YESNO | MB_ICONWARNING)
           == IDYES;
}

MakerImport ImportPriceLimits(db::Query &query, const MakerRunOptions &options)
{
    return runLayout(query, QStringLiteral("price.txt"), Source::ServerOnly,
                     db::MakerLayout::PriceLimits, ProgressText::Percent, options);
}

// A local price.txt fills the payment prices; without it, the server's price.txt is loaded in the
// server-prices layout.
MakerImport ImportPaymentPrices(db::Query &query, const MakerRunOptions &options)
{
    const QString name = QStringLiteral("price.txt");
    if (hasLocalCopy(name))
        return runLayout(query, name, Source::LocalOnly, db::MakerLayout::PaymentPrices,
                         ProgressText::Percent, options);
    return runLayout(query, name, Source::ServerOnly, db::MakerLayout::ServerPrices,
                     ProgressText::Percent, options);
}

// The sink's downloaded flag follows the source. A local zhongyao.txt sets limits and passes names
// along, while a server copy replaces limits.
MakerImport ImportHerbalPrices(db::Query &query, const MakerRunOptions &options)
{
    const QString name = QStringLiteral("zhongyao.txt");
    const bool local = hasLocalCopy(name);
    HerbalSink sink(query, !local);
    return runFile(query, name, local ? Source::LocalOnly : Source::ServerOnly, sink,
                   ProgressText::WholePercent, options);
}

// A local chageprice.txt and a downloaded one use different layouts; neither puts text on the wait
// form, only the bar moves.
MakerImport ImportCatalogueChanges(db::Query &query, const MakerRunOptions &options)
{
    const QString name = QStringLiteral("chageprice.txt");
    if (hasLocalCopy(name))
        return runLayout(query, name, Source::LocalOnly, db::MakerLayout::ChangesLocal,
                         ProgressText::None, options);
    return runLayout(query, name, Source::ServerOnly, db::MakerLayout::ChangesServer,
                     ProgressText::None, options);
}

// Restrictions are read from the local price.txt when it exists, else from the server.
MakerImport ImportRestrictions(db::Query &query, const MakerRunOptions &options)
{
    return runLayout(query, QStringLiteral("price.txt"), Source::LocalFirst,
                     db::MakerLayout::Restrictions, ProgressText::Percent, options);
}

// Without a local xiangmu.txt, the server's price.txt is loaded in the server-prices layout, as
// ImportPaymentPrices does without a local file.
MakerImport ImportTreatmentItems(db::Query &query, const MakerRunOptions &options)
{
    if (hasLocalCopy(QStringLiteral("xiangmu.txt")))
        return runLayout(query, QStringLiteral("xiangmu.txt"), Source::LocalOnly,
                         db::MakerLayout::TreatmentItems, ProgressText::Percent, options);
    return runLayout(query, QStringLiteral("price.txt"), Source::ServerOnly,
                     db::MakerLayout::ServerPrices, ProgressText::Percent, options);
}

// Reads only a local price.txt; without one, the import does nothing.
MakerImport ImportTemporaryCatalogue(db::Query &query, const MakerRunOptions &options)
{
    return runLayout(query, QStringLiteral("price.txt"), Source::LocalOnly,
                     db::MakerLayout::TemporaryCatalogue, ProgressText::Percent, options);
}

// fromServer chooses the download over the local yb_drug_ml.txt; the wait form shows the percent
// and the line numbers.
MakerImport ImportDrugList(db::Query &query, const MakerRunOptions &options, bool fromServer)
{
    return runLayout(query, QStringLiteral("yb_drug_ml.txt"),
                     fromServer ? Source::ServerOnly : Source::LocalOnly, db::MakerLayout::DrugList,
                     ProgressText::PercentAndLine, options);
}

int ClearPaymentPrices(db::Query &query)
{
    return clearAfterQuestion(QStringLiteral("确定清空支付价吗？"),
                              [&] { return db::MakerFileStore(query).clearPaymentPrices(); });
}

int ClearHerbalPrices(db::Query &query)
{
    return clearAfterQuestion(QStringLiteral("确定清空中药饮片支付价吗？"), [&] {
        // Clears the herbal prices in the current context's catalogue schema.
        return db::MakerFileStore(query).clearHerbalPrices(ctx().CatalogueSchema);
    });
}

} // namespace htsys
