// The one codec unit for GBK text that peers read (platform requests in the
// plain character mode, gateway buffers, log files).
#pragma once

#include <QByteArray>
#include <QString>

namespace htsys::gbk {

// Encodes text as GBK. Characters GBK cannot hold become '?' unless
// unencodable is given, which then receives whether any occurred.
QByteArray encode(const QString &text, bool *unencodable = nullptr);
QString decode(const QByteArray &bytes);
// Whether GBK can hold the code point.
bool canEncode(char32_t codePoint);

} // namespace htsys::gbk
