/*
 * Writes minimal .xlsx archives with libzip. The sheet rows, and the shared string items when
 * given, are wrapped in their XML roots and added as members. The cell helpers build the cell
 * elements that a test puts into the rows.
 */
#include "support/SheetFiles.h"

#include <QFile>

#include <zip.h>

namespace htsys::test {

namespace {

// Adds a member holding content, which is read when the archive is closed.
bool addMember(zip_t *archive, const char *name, const QByteArray &content)
{
    // libzip neither copies nor frees the buffer (freep 0), so content must live until zip_close;
    // after a failed add, the source is still the caller's to free.
    zip_source_t *source = zip_source_buffer(archive, content.constData(), content.size(), 0);
    if (source && zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) >= 0)
        return true;
    zip_source_free(source);
    return false;
}

} // namespace

QString writeXlsxSheet(const QString &folder, const QByteArray &rowsXml, const QString &name,
                       const QByteArray &sharedItemsXml)
{
    const QByteArray sheet
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<sheetData>"
          + rowsXml + "</sheetData></worksheet>";
    const QByteArray shared
        = sharedItemsXml.isNull()
              ? QByteArray()
              : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    + sharedItemsXml + "</sst>";
    const QString path = folder + QLatin1Char('/') + name;
    // Removed first because ZIP_CREATE would open an archive already there and add to it.
    QFile::remove(path);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &code);
    if (!archive)
        return QString();
    if (!addMember(archive, "xl/worksheets/sheet1.xml", sheet)
        || (!shared.isNull() && !addMember(archive, "xl/sharedStrings.xml", shared))) {
        // Discarding writes nothing, so a failed member leaves no archive behind.
        zip_discard(archive);
        return QString();
    }
    return zip_close(archive) == 0 ? path : QString();
}

QByteArray xlsxNumberCell(const char *reference, int value)
{
    return QByteArray("<c r=\"") + reference + "\"><v>" + QByteArray::number(value) + "</v></c>";
}

QByteArray xlsxTextCell(const char *reference, const QString &text)
{
    // Escaped so that &, < and > in the text keep the XML well formed.
    return QByteArray("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>"
           + text.toHtmlEscaped().toUtf8() + "</t></is></c>";
}

QByteArray xlsxSharedTextCell(const char *reference, int index)
{
    return QByteArray("<c r=\"") + reference + "\" t=\"s\"><v>" + QByteArray::number(index)
           + "</v></c>";
}

} // namespace htsys::test
