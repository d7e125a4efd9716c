// The report library's exports: print preview, printing, PDF files and the
// template designer (the default template opened for editing).
#include "folioprint.h"

#include "ReportPainter.h"
#include "ReportTemplate.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <cstring>

namespace {

// Kept in a function-local static QPointer, which becomes null by itself when the widget is
// destroyed, so every dialog and message box parented to it falls back to having no parent instead
// of a dangling one. FR_InitAppHandle sets it and FR_FreeAppHandle clears it.
QPointer<QWidget> &parentWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The caller's services between FR_SetHost and FR_FreeAppHandle.
struct Host
{
    // Only true after FR_SetHost accepted a FolioHost whose size is at least sizeof(FolioHost);
    // every helper checks it before using the callbacks or the base folder.
    bool set = false;
    // A QString copy of the caller's text, so the caller's pointer need not outlive FR_SetHost.
    QString baseFolder;
    // Value-initialised, so both callback pointers are null until FR_SetHost copies a host in.
    FolioHost callbacks{};
};

// A function-local static created on first use; FR_SetHost and FR_FreeAppHandle reset it by
// assigning a fresh Host.
Host &host()
{
    static Host h;
    return h;
}

const QString Caption = QStringLiteral("系统提示");
// The Windows message box values the header names: MessageOk | IconError gives 0x10, an OK button
// with the error icon.
constexpr int MessageOk = 0x0;
constexpr int IconError = 0x10;

// The UTF-8 texts handed to showMessage are temporaries that live only for the call. The button it
// returns is not used.
void tell(const QString &text, int flags = MessageOk | IconError)
{
    const Host &h = host();
    if (h.set && h.callbacks.showMessage) {
        h.callbacks.showMessage(h.callbacks.context, text.toUtf8().constData(),
                                Caption.toUtf8().constData(), flags);
        return;
    }
    // Without a host callback, the library shows its own critical box over the parent window.
    QMessageBox::critical(parentWindow(), Caption, text);
}

// The path goes to the host in the local file-name encoding (QFile::encodeName), and the
// callback's result is ignored; without a host it goes to the desktop's handler as a file URL.
void openFile(const QString &path)
{
    const Host &h = host();
    if (h.set && h.callbacks.openFile)
        h.callbacks.openFile(h.callbacks.context, QFile::encodeName(path).constData());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString baseFolder()
{
    const Host &h = host();
    // An empty base folder from the host counts as none, so relative names are then taken from the
    // process's current folder.
    return h.set && !h.baseFolder.isEmpty() ? h.baseFolder : QDir::currentPath();
}

// A path below a folder, each component matched without regard to case where the
// spelling given does not exist (template names are written as the operator knows them).
QString findBelow(const QString &folder, const QString &relative)
{
    // Example: folder "/base" and relative "Reports/Bill.fr3" on a disk holding
    // "/base/reports/bill.fr3". "/base/Reports" does not exist, so the listing finds "reports" and
    // the walk moves to "/base/reports", then matches "bill.fr3". A part with no match is kept as
    // given, so the result names a path that does not exist.
    QString current = folder;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QDir dir(current);
        QString match = part;
        // The listing is only tried in a folder that exists, so once one component has no match,
        // every later component is taken as spelled.
        if (!QFileInfo::exists(dir.filePath(part)) && dir.exists()) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot);
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
        }
        current = dir.filePath(match);
    }
    return current;
}

// Template names are taken in the base folder unless they are absolute.
QString templatePath(const char *name)
{
    QString path = QString::fromUtf8(name ? name : "");
    // Backslashes become slashes so that names written with Windows separators split into
    // components and can be matched.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path))
        return path;
    return findBelow(baseFolder(), path);
}

// The template, or the default layout when the file does not exist. False (after
// telling the operator) when the file cannot be read as a template.
bool loadTemplate(const QString &path, const FolioDataSetList *sets, folio::ReportTemplate *out)
{
    QFile file(path);
    // A missing file is not an error: the default layout is used, titled with the file's complete
    // base name, so "门诊/日结.fr3" gives the title "日结".
    if (!file.exists()) {
        *out = folio::defaultTemplate(QFileInfo(path).completeBaseName(), sets);
        return true;
    }
    QString error;
    // A failure to open the file and a failure to parse it end in the same message; error then
    // holds either the file's error text or the parser's reason.
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (folio::parseTemplate(file.readAll(), out, &error)) {
        return true;
    }
    tell(QStringLiteral("报表模板无法读取：%1\n%2").arg(path, error));
    return false;
}

// Preview, printing and PDF output all go through this setup, so the three lay out the same page:
// A4, the orientation the painter chose, and 12 mm margins on every side.
void setUp(QPrinter &printer, const folio::ReportPainter &painter)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(painter.landscape() ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

bool paintPdf(const folio::ReportPainter &painter, const QString &templateFile,
              const QString &target);
QString pdfPath(const QString &folder, const QString &templateFile);

int printReport(const char *templateName, const FolioDataSetList *sets,
                const FolioParamList *params, bool preview)
{
    folio::ReportTemplate report;
    const QString path = templatePath(templateName);
    if (!loadTemplate(path, sets, &report))
        return 0;
    const folio::ReportPainter painter(report, sets, folio::parseParameters(params));
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path).completeBaseName());
    setUp(printer, painter);
    // Preview reports success once the dialog has been shown, whether or not the operator printed
    // from it.
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parentWindow());
        dialog.setWindowTitle(QStringLiteral("打印预览 - ") + QFileInfo(path).completeBaseName());
        // The lambda holds painter by reference, which stays valid because exec() returns before
        // painter leaves scope; the dialog may request painting more than once, and each request
        // repaints the whole report.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                         [&painter](QPrinter *p) { painter.paint(p); });
        dialog.exec();
        return 1;
    }
    // A machine without printers may name a folder that stands in for one: each printed
    // report becomes a PDF file there (demonstrations, print checks).
    const QString pdfPrinter = qEnvironmentVariable("FOLIOPRINT_PDF_PRINTER");
    // This check comes before the printer check, so the PDF folder works on a machine with no
    // printers at all.
    if (!pdfPrinter.isEmpty()) {
        const QString target = pdfPath(pdfPrinter, path);
        if (!paintPdf(painter, path, target)) {
            tell(QStringLiteral("报表文件无法写入：%1").arg(target));
            return 0;
        }
        return 1;
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        tell(QStringLiteral("没有可用的打印机！"));
        return 0;
    }
    // Without a printer name set, QPrinter prints to the system's default printer.
    return painter.paint(&printer) ? 1 : 0;
}

// A new file in the folder, named after the template and the time.
QString pdfPath(const QString &folder, const QString &templateFile)
{
    // mkpath also creates any missing parent folders.
    QDir().mkpath(folder);
    const QString base = QFileInfo(templateFile).completeBaseName() + QLatin1Char('_')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
    // Example: template "…/日结.fr3" gives "日结_<yyyyMMddHHmmss>.pdf"; a second report within the
    // same second gets "_2.pdf", the next "_3.pdf", so no file is overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(base + QStringLiteral("_%1.pdf").arg(n));
    return path;
}

// Paints the report into a PDF file under a temporary name, then renames it.
bool paintPdf(const folio::ReportPainter &painter, const QString &templateFile,
              const QString &target)
{
    // The report is painted under a ".part" name, so the target name never shows a half-written
    // file.
    const QString temp = target + QStringLiteral(".part");
    bool ok = false;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp);
        printer.setDocName(QFileInfo(templateFile).completeBaseName());
        setUp(printer, painter);
        ok = painter.paint(&printer);
    }
    // The rename only succeeds because pdfPath chose a name that did not exist yet; on any failure
    // the partial file is removed and the caller reports the error.
    if (!ok || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// The export returns nothing, so every failure is reported to the operator from here. The file
// goes into the base folder's "pdf" folder, matched without regard to case, and is opened once
// written.
void writePdf(const char *templateName, const FolioDataSetList *sets, const FolioParamList *params)
{
    folio::ReportTemplate report;
    const QString path = templatePath(templateName);
    if (!loadTemplate(path, sets, &report))
        return;
    const folio::ReportPainter painter(report, sets, folio::parseParameters(params));
    const QString target = pdfPath(findBelow(baseFolder(), QStringLiteral("pdf")), path);
    if (!paintPdf(painter, path, target)) {
        tell(QStringLiteral("报表文件无法写入：%1").arg(target));
        return;
    }
    openFile(target);
}

// Design mode: the default template is written where none exists, then opened.
void designTemplate(const char *templateName, const FolioDataSetList *sets)
{
    const QString path = templatePath(templateName);
    // An existing template is never overwritten, only opened.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and only replaces the path on commit(), so a failed
        // or short write leaves no partial template behind.
        QSaveFile file(path);
        const QByteArray xml = folio::writeTemplate(
            folio::defaultTemplate(QFileInfo(path).completeBaseName(), sets));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
            tell(QStringLiteral("报表模板无法写入：%1").arg(path));
            return;
        }
    }
    openFile(path);
}

} // namespace

extern "C" {

FOLIOPRINT_API void FR_InitAppHandle(void *parent)
{
    // Unchecked cast: the caller must hand in a QWidget* or null.
    parentWindow() = static_cast<QWidget *>(parent);
}

FOLIOPRINT_API int FR_PrintRpt(const char *templateName, const FolioDataSetList *dataSets,
                               const FolioParamList *params, int flag)
{
    // No C++ exception crosses the C boundary; any exception reports failure as 0.
    try {
        return printReport(templateName, dataSets, params, flag != 0);
    } catch (...) {
        return 0;
    }
}

FOLIOPRINT_API void FR_FileReport(const char *templateName, const FolioDataSetList *dataSets,
                                  const FolioParamList *params, int flag)
{
    try {
        // Any non-zero flag selects design mode, not only 1.
        if (flag)
            designTemplate(templateName, dataSets);
        else
            writePdf(templateName, dataSets, params);
    } catch (...) {
    }
}

FOLIOPRINT_API void FR_SetHost(const FolioHost *given)
{
    Host &h = host();
    // The host is reset first, so a null or too small FolioHost leaves the library with no host
    // and forgets any earlier one.
    h = Host();
    // The size check keeps a caller built with a shorter FolioHost from having its struct read
    // past its end.
    if (!given || given->size < int(sizeof(FolioHost)))
        return;
    h.set = true;
    std::memcpy(&h.callbacks, given, sizeof(FolioHost));
    h.baseFolder = QString::fromUtf8(given->baseFolder ? given->baseFolder : "");
    // memcpy copied size and context along with the callbacks, so the caller's base-folder pointer
    // is dropped and only the QString copy is kept.
    h.callbacks.baseFolder = nullptr; // the caller's text is not kept
}

FOLIOPRINT_API void FR_FreeAppHandle(void)
{
    parentWindow() = nullptr;
    host() = Host();
}
}
