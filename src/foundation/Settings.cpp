/*
 * Thin wrappers that open one settings file of the base folder per call through IniFile, plus the
 * appender of the daily trade logs. A log entry is built as text first, framed by transaction
 * lines when a transaction number is given, then appended as GBK bytes to the file of its prefix
 * and day.
 */
#include "Settings.h"

#include "AppPaths.h"
#include "Gbk.h"
#include "IniFile.h"
#include "os/PrivateFiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

namespace htsys {

QString ReadIniString(const QString &section, const QString &key, const QString &fileName)
{
    // A missing file or key gives the empty string here, 0 for integers and false for booleans.
    return IniFile(AppPaths::file(fileName)).readString(section, key);
}

int ReadIniInteger(const QString &section, const QString &key, const QString &fileName)
{
    return IniFile(AppPaths::file(fileName)).readInteger(section, key, 0);
}

bool ReadIniBool(const QString &section, const QString &key, const QString &fileName)
{
    return IniFile(AppPaths::file(fileName)).readBool(section, key, false);
}

void WriteIniString(const QString &section, const QString &key, const QString &value,
                    const QString &fileName)
{
    // The whole file is read, one key is changed and the whole file is rewritten as UTF-8, so
    // other sections and keys are kept.
    IniFile ini(AppPaths::file(fileName));
    ini.writeString(section, key, value);
    ini.save();
}

void WriteIniInteger(const QString &section, const QString &key, int value, const QString &fileName)
{
    WriteIniString(section, key, QString::number(value), fileName);
}

QString tradeLogPath(const QString &prefix, const QDate &day)
{
    // The file name is the prefix, an underscore, then the two-digit year, month and day.
    return AppPaths::file(QStringLiteral("LOG")) + QLatin1Char('/') + prefix + QLatin1Char('_')
           + day.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".log");
}

namespace {
bool isBlank(const QString &s)
{
    // True for an empty text too; blanks and control characters both count as blank.
    for (QChar c : s)
        if (c > QLatin1Char(' '))
            return false;
    return true;
}
} // namespace

bool WriteTradeLog(const QString &input, const QString &prefix, const QString &output,
                   const QString &transactionNo)
{
    const QString dir = AppPaths::file(QStringLiteral("LOG"));
    if (!QDir().mkpath(dir))
        return false;
    const QDate today = QDate::currentDate();
    const QString path = tradeLogPath(prefix, today);
    QString text;
    // Only a new day file gets the date heading, so the heading is always that file's first line.
    if (!QFileInfo::exists(path)) {
        // The statement log keeps the values written to the host's tables.
        if (!os::ensurePrivateFile(path))
            return false;
        text += today.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("\r\n");
    }
    // One time stamp serves both lines, so the input and output of one call show the same second.
    const QString now = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (!isBlank(transactionNo))
        text += QStringLiteral("==================交易号") + transactionNo
                + QStringLiteral("=========================\r\n");
    if (!isBlank(input))
        text += now + QStringLiteral("输入参数=====>") + input + QStringLiteral("\r\n");
    if (!isBlank(output))
        text += now + QStringLiteral("输出参数=====>") + output + QStringLiteral("\r\n");
    if (!isBlank(transactionNo))
        text += QStringLiteral("==================交易结束=============================\r\n");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Characters GBK cannot hold become '?'; the result is true only when every byte was written.
    const QByteArray bytes = gbk::encode(text);
    return f.write(bytes) == bytes.size();
}

} // namespace htsys
