// Multipart upload of a file with form fields (the log upload to the maker's server).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace htsys {

// POSTs multipart/form-data: the fields in order, then the file under fileField (its
// name and content). True when the server answered 2xx; Answer holds its body, Error
// the reason of a failure. Bounded connect and total timeouts.
bool PostMultipartFile(const QString &Url, const QList<QPair<QString, QString>> &Fields,
                       const QString &FileField, const QString &FilePath, QString &Answer,
                       QString &Error);

} // namespace htsys
