// Wrappers of the outside libraries the module calls by name: the archive and
// pinyin library "Bundlix" and the card reader library "ReadCardInfo".
#pragma once

#include <QString>

namespace htsys {

// Results of the archive wrappers besides 0 and the library's own failure codes
// (1 to 7, see libs/bundlix/bundlix.h).
enum ZipResult {
    ZipLibraryMissing = 254, // the library (or its export "zip") cannot be loaded
    ZipCallRaised = 255,     // the call raised an error
};

// One call of the archive library's export "zip". Relative folders are taken in
// the base folder. 0 with the library's answer in message; otherwise the message
// is left as it was. An archive that would unpack to more than "config.ini" [limits]
// unzip_mb megabytes (2048 when not set) is refused with BUNDLIX_TOO_LARGE.
int CallZipLibrary(const QString &operation, const QString &name, QString &message,
                   const QString &folder);
// Packs folder/fileName into folder/<base name>.zip; archiveName receives "<base name>.zip".
int ZipFile(const QString &fileName, QString &archiveName, const QString &folder);
// Unpacks folder/archiveName into folder; unpackedName receives the unpacked file's name.
int UnzipFile(const QString &archiveName, QString &unpackedName, const QString &folder);

// Pinyin initials of the text from the archive library's export "hz2py"; empty when
// the library or the export is missing or the call fails.
QString HanziToPinyin(const QString &text);

// Size in bytes of the text buffer handed to the reader library (the library
// was written for 501 characters; it gets more room than that).
constexpr int ReadCardTextBufferSize = 8192;
constexpr int ReadCardCodeBufferSize = 64;

// One call of the reader library's export "ReadCardInfo" (text in and out, function
// code, voucher service address). The export's result with the library's answer in text;
// -1 with the reason in text when the library cannot be loaded, lacks the export or the
// call raised. The library stays loaded, except after a call that raised.
int InvokeReadCardInfo(QString &text, const QString &code);
// The same call handing over the organisation's voucher service address (VoucherUrl), as
// the card dialog reads.
int CallReadCardInfo(QString &text, const QString &code);

// Releases the libraries still loaded (module unload).
void releaseAuxLibraries();

} // namespace htsys
