// INI routines over the settings files of the base folder and the trade log files.
#pragma once

#include <QDate>
#include <QString>

namespace htsys {

// Every call reads (or writes) the named file in the base folder anew.
QString ReadIniString(const QString &section, const QString &key, const QString &fileName);
int ReadIniInteger(const QString &section, const QString &key, const QString &fileName);
bool ReadIniBool(const QString &section, const QString &key, const QString &fileName);
void WriteIniString(const QString &section, const QString &key, const QString &value,
                    const QString &fileName);
void WriteIniInteger(const QString &section, const QString &key, int value,
                     const QString &fileName);

// Appends one entry to LOG/<prefix>_yyMMdd.log (GBK, CR LF). Never throws; false
// when the entry could not be written.
bool WriteTradeLog(const QString &input, const QString &prefix, const QString &output = QString(),
                   const QString &transactionNo = QString());
// The day file of a prefix.
QString tradeLogPath(const QString &prefix, const QDate &day);

} // namespace htsys
