// The report library's exports: print preview, printing, PDF files and the
// template designer (the default template opened for editing).
#include "folioprint.h"

#include "ReportPainter.h"
#include "ReportTemplate.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "os/OsServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

namespace {

QPointer<QWidget> &parentWindow()
{
    static QPointer<QWidget> window;
    return window;
}

const QString Caption = QStringLiteral("系统提示");

// Template names are taken in the base folder unless they are absolute.
QString templatePath(const char *name)
{
    QString path = QString::fromUtf8(name ? name : "");
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path))
        return path;
    return htsys::AppPaths::file(path);
}

// The template, or the default layout when the file does not exist. False (after
// telling the operator) when the file cannot be read as a template.
bool loadTemplate(const QString &path, const FolioDataSetList *sets, folio::ReportTemplate *out)
{
    QFile file(path);
    if (!file.exists()) {
        *out = folio::defaultTemplate(QFileInfo(path).completeBaseName(), sets);
        return true;
    }
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (folio::parseTemplate(file.readAll(), out, &error)) {
        return true;
    }
    htsys::ShowApiMessageBox(QStringLiteral("报表模板无法读取：%1\n%2").arg(path, error), Caption,
                             htsys::MB_OK | htsys::MB_ICONERROR);
    return false;
}

void setUp(QPrinter &printer, const folio::ReportPainter &painter)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(painter.landscape() ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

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
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parentWindow());
        dialog.setWindowTitle(QStringLiteral("打印预览 - ") + QFileInfo(path).completeBaseName());
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                         [&painter](QPrinter *p) { painter.paint(p); });
        dialog.exec();
        return 1;
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        htsys::ShowApiMessageBox(QStringLiteral("没有可用的打印机！"), Caption,
                                 htsys::MB_OK | htsys::MB_ICONERROR);
        return 0;
    }
    return painter.paint(&printer) ? 1 : 0;
}

// A new file in the base folder's "pdf" folder, named after the template and the time.
QString pdfPath(const QString &templateFile)
{
    const QString dir = htsys::AppPaths::file(QStringLiteral("pdf"));
    QDir().mkpath(dir);
    const QString base = QFileInfo(templateFile).completeBaseName() + QLatin1Char('_')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString path = QDir(dir).filePath(base + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(base + QStringLiteral("_%1.pdf").arg(n));
    return path;
}

void writePdf(const char *templateName, const FolioDataSetList *sets, const FolioParamList *params)
{
    folio::ReportTemplate report;
    const QString path = templatePath(templateName);
    if (!loadTemplate(path, sets, &report))
        return;
    const folio::ReportPainter painter(report, sets, folio::parseParameters(params));
    const QString target = pdfPath(path);
    const QString temp = target + QStringLiteral(".part");
    bool ok = false;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp);
        printer.setDocName(QFileInfo(path).completeBaseName());
        setUp(printer, painter);
        ok = painter.paint(&printer);
    }
    if (!ok || !QFile::rename(temp, target)) {
        QFile::remove(temp);
        htsys::ShowApiMessageBox(QStringLiteral("报表文件无法写入：%1").arg(target), Caption,
                                 htsys::MB_OK | htsys::MB_ICONERROR);
        return;
    }
    htsys::os::services().openUrl(target);
}

// Design mode: the default template is written where none exists, then opened.
void designTemplate(const char *templateName, const FolioDataSetList *sets)
{
    const QString path = templatePath(templateName);
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        const QByteArray xml = folio::writeTemplate(
            folio::defaultTemplate(QFileInfo(path).completeBaseName(), sets));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
            htsys::ShowApiMessageBox(QStringLiteral("报表模板无法写入：%1").arg(path), Caption,
                                     htsys::MB_OK | htsys::MB_ICONERROR);
            return;
        }
    }
    htsys::os::services().openUrl(path);
}

} // namespace

extern "C" {

FOLIOPRINT_API void FR_InitAppHandle(void *parent)
{
    parentWindow() = static_cast<QWidget *>(parent);
}

FOLIOPRINT_API int FR_PrintRpt(const char *templateName, const FolioDataSetList *dataSets,
                               const FolioParamList *params, int flag)
{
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
        if (flag)
            designTemplate(templateName, dataSets);
        else
            writePdf(templateName, dataSets, params);
    } catch (...) {
    }
}

FOLIOPRINT_API void FR_FreeAppHandle(void)
{
    parentWindow() = nullptr;
}

}
