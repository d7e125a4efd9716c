#include "UploadEngine.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "ModuleContext.h"
#include "PlatformCall.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const QString Caption = QStringLiteral("tarnsoft");

// Adds one to a string of decimal digits.
QString incremented(QString digits)
{
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

bool isFloating(QMetaType type, const QVariant &value)
{
    const int id = type.isValid() ? type.id() : value.typeId();
    return id == QMetaType::Double || id == QMetaType::Float;
}

} // namespace

QString formatDecimal(const QVariant &value, int decimals)
{
    decimals = qMax(0, decimals);
    if (!value.isValid() || value.isNull())
        return decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0'))
                        : QStringLiteral("0");
    const int id = value.typeId();
    if (id == QMetaType::Double || id == QMetaType::Float)
        return formatDecimal(QString::number(value.toDouble(), 'f', 17), decimals);
    // Exact text of a decimal: rounded digit by digit, half away from zero.
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QString text = value.toString().trimmed();
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return QString::number(text.toDouble(), 'f', decimals);
    const bool negative = m.captured(1) == QLatin1String("-");
    QString whole = m.captured(2);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const QString fraction = m.captured(3) + QString(decimals + 1, QLatin1Char('0'));
    QString digits = whole + fraction.left(decimals);
    if (fraction.at(decimals) >= QLatin1Char('5'))
        digits = incremented(digits);
    while (digits.size() > decimals + 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    QString out = decimals ? digits.left(digits.size() - decimals) + QLatin1Char('.')
                                 + digits.right(decimals)
                           : digits;
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('0'));
    const bool zero
        = std::all_of(digits.begin(), digits.end(), [](QChar d) { return d == QLatin1Char('0'); });
    return negative && !zero ? QLatin1Char('-') + out : out;
}

namespace {

// The columns of a statement, read once for all its rows.
class RowObjectBuilder
{
public:
    RowObjectBuilder(const db::Query &rows, int decimals)
        : decimals(decimals)
    {
        const QStringList fields = rows.fieldNames();
        for (int i = 0; i < fields.size(); ++i)
            columns.push_back({fields[i].toStdString(), rows.fieldType(i)});
    }
    ordered_json build(const db::Query &row) const
    {
        ordered_json object = ordered_json::object();
        for (size_t i = 0; i < columns.size(); ++i) {
            const int c = int(i);
            const QVariant value = row.value(c);
            const QString text = isFloating(columns[i].type, value) ? formatDecimal(value, decimals)
                                                                    : row.field(c).asString();
            object[columns[i].name] = text.toStdString();
        }
        return object;
    }

private:
    struct Column
    {
        std::string name;
        QMetaType type;
    };
    std::vector<Column> columns;
    int decimals;
};

} // namespace

ordered_json RowToUploadObject(const db::Query &row, int decimals)
{
    return RowObjectBuilder(row, decimals).build(row);
}

UploadReply judgeUploadReply(int result, bool requestMade, const QString &reply)
{
    const PlatformReply answer = parsePlatformReply(reply);
    if (result == 0 && answer.succeeded())
        return {UploadVerdict::Accepted, QString(), true};
    if (!requestMade) // nothing went out: the reason was shown, or the operator chose it
        return {UploadVerdict::NotConfirmed, reply, true};
    if (answer.refused())
        return {UploadVerdict::Refused, answer.errMsg, true};
    return {UploadVerdict::NotConfirmed,
            reply.isEmpty() ? QStringLiteral("平台没有返回任何内容") : reply, false};
}

UploadOutcome RunUpload(db::Query &lines, const UploadJob &job)
{
    UploadOutcome out;
    out.total = lines.recordCount();
    if (job.progress)
        job.progress(0, out.total);
    const RowObjectBuilder rowObject(lines, 4);
    int index = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        ++index;
        ServeEventsDuringUpload();
        const ordered_json object = job.build ? job.build(lines) : rowObject.build(lines);
        const QString msgIdBefore = ctx().LastMsgId;
        const int result = job.send(object);
        const UploadReply reply
            = judgeUploadReply(result, ctx().LastMsgId != msgIdBefore, ctx().LastResponse);
        if (reply.verdict != UploadVerdict::Accepted) {
            out.status = reply.verdict == UploadVerdict::Refused ? UploadOutcome::Refused
                                                                 : UploadOutcome::Failed;
            out.failedLine = index;
            out.text = reply.text;
            if (!reply.shown) {
                // Not marked: the line and the ones after it stay pending; nothing is resent
                // by itself, since the platform may have taken a line it did not confirm.
                WritePlatformLog(QStringLiteral("G"),
                                 QStringLiteral("%1 第%2条明细未得到平台确认，本单据停止上传：%3")
                                     .arg(job.transaction)
                                     .arg(index)
                                     .arg(reply.text),
                                 QDateTime::currentDateTime());
            }
            if (job.onStop)
                job.onStop(out);
            else if (!reply.shown)
                ShowMessageBox(QStringLiteral("第%1条明细上传未得到平台确认，本单据已停止上传，"
                                              "该条及以后的明细仍为待上传：\r\n\r\n%2")
                                   .arg(index)
                                   .arg(reply.text),
                               Caption, QStringLiteral("error"), 1);
            return out;
        }
        if (!job.mark || job.mark(lines) != 0) {
            // The platform has the line; a later run would send it a second time.
            out.status = UploadOutcome::MarkFailed;
            out.failedLine = index;
            out.text
                = QStringLiteral("平台已接收第%1条明细，但上传标志未能写入，本单据已停止上传。"
                                 "请先排除数据库的错误，再上传其余明细，以免该条明细被重复上传。")
                      .arg(index);
            WritePlatformLog(QStringLiteral("G"), job.transaction + QLatin1Char(' ') + out.text,
                             QDateTime::currentDateTime());
            ShowMessageBox(out.text, Caption, QStringLiteral("error"), 1);
            return out;
        }
        ++out.marked;
        if (job.progress)
            job.progress(out.marked, out.total);
    }
    return out;
}

namespace {

int sessionDepth = 0;
bool servingEvents = false;

} // namespace

UploadSession::UploadSession()
{
    if (sessionDepth > 0 && servingEvents)
        return;
    ++sessionDepth;
    owns = true;
}

UploadSession::~UploadSession()
{
    if (owns)
        --sessionDepth;
}

bool UploadRunning()
{
    return sessionDepth > 0;
}

void ServeEventsDuringUpload()
{
    const bool was = servingEvents;
    servingEvents = true;
    QCoreApplication::processEvents();
    servingEvents = was;
}

void ShowUploadBusy()
{
    ShowMessageBox(QStringLiteral("正在上传数据，请等待本次上传完成"), Caption,
                   QStringLiteral("wring"), 1);
}

} // namespace htsys
