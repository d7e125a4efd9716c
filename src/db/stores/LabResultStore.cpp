/*
 * Builds the laboratory result and reference limit statements, and saves a dialog's lines. save
 * rejects duplicate keys first, then, inside Idb::InTransaction, deletes the removed lines through
 * execByKey and passes each kept line to writeLine. writeLine looks the row up with FindLine, then
 * updates or inserts it. All steps share the one Query, which writeLine closes between the lookup
 * and the write.
 */
#include "stores/LabResultStore.h"

#include "Dialogs.h"
#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

#include <QSet>

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The item (visit and detail number) names a line's rows; the line number narrows them to
// one and may be blank: the lines proposed from the laboratory catalogue have none.
stores::RowKey lineKey(const LabLine &line)
{
    return {.identifying = {{s(":visit"), stores::boundText(line.visit)},
                            {s(":detail"), stores::boundText(line.detail)}},
            .further = {{s(":line"), stores::boundText(line.line)}}};
}

Bindings boundKey(const LabLine &line)
{
    // The same key as one flat list, for the lookup and the insert, which bind the line number as
    // a plain value.
    const stores::RowKey key = lineKey(line);
    return key.identifying + key.further;
}

// Two lines of one key would be written into one row, the later over the earlier (the
// server compares the texts without their trailing blanks). Shows which and gives true.
bool sharedKey(const QList<LabLine> &lines)
{
    // Only trailing blanks are dropped, so "1 " and "1" collide, but " 1" and "1" stay distinct
    // keys.
    const auto unpadded = [](const QString &text) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        return text.left(end);
    };
    QSet<QString> seen;
    for (const LabLine &line : lines) {
        const QString visit = unpadded(line.visit), detail = unpadded(line.detail),
                      number = unpadded(line.line);
        // The NUL separator keeps the parts apart: visit "1" with detail "23" and visit "12" with
        // detail "3" give different keys.
        const QString key = QStringList{visit, detail, number}.join(QChar(0));
        if (seen.contains(key)) {
            ShowApiMessageBox(s("检验结果中有两行的流水号相同（就诊号%1，明细号%2，流水号“%3”），"
                                "一个流水号只能保存一行，未保存任何数据。")
                                  .arg(visit, detail, number),
                              s("错误"), MB_ICONERROR);
            return true;
        }
        seen.insert(key);
    }
    return false;
}

} // namespace

QString LabResultStore::statement(Statement which, int dbKind)
{
    QString text;
    switch (which) {
    case FindLine:
        text = s("select * from out_jymx where [jiuzhenid]=:visit and [mxxh]=:detail "
                 "and [jylsh]=:line");
        break;
    case InsertLine:
        text = s("insert into out_jymx([jiuzhenid],[mxxh],[jylsh],[jybm],[jymc],[jyjg],[ycts])"
                 "values(:visit,:detail,:line,:code,:name,:result,:flag)");
        break;
    case UpdateLine:
        text = s("update out_jymx set [jybm]=:code,[jymc]=:name,[jyjg]=:result,[ycts]=:flag "
                 "where [jiuzhenid]=:visit and [mxxh]=:detail and [jylsh]=:line");
        break;
    case DeleteLine:
        // An uploaded line stays: the platform has it.
        text = s("delete from out_jymx where [jiuzhenid]=:visit and [mxxh]=:detail "
                 "and [jylsh]=:line and ([scflag] is null or [scflag]<>1)");
        break;
    case UpperLimit:
        return s("update yb_dmzd_new set cksx=:value where dmlb='0130' and dmsb=:code");
    case LowerLimit:
        return s("update yb_dmzd_new set ckxx=:value where dmlb='0130' and dmsb=:code");
    }
    // The limit statements returned early because they have no brackets. Here other dialects turn
    // "[mxxh]=:detail" into "mxxh=:detail".
    if (dialectOfKind(dbKind) != Dialect::SqlServer)
        text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return text;
}

bool LabResultStore::writeLine(const LabLine &line)
{
    if (Idb::instance().Open(query, statement(FindLine, dbKind), boundKey(line)) != 0)
        return false;
    // Closing frees the shared query for the UPDATE or INSERT that follows.
    const bool stored = !query.isEmpty();
    query.close();
    Bindings values;
    values << std::pair{s(":code"), stores::boundText(line.code)}
           << std::pair{s(":name"), stores::boundText(line.name)}
           << std::pair{s(":result"), stores::boundText(line.result)}
           << std::pair{s(":flag"), stores::boundText(line.flag)};
    if (stored)
        return stores::execByKey(query, statement(UpdateLine, dbKind), lineKey(line), values) == 0;
    return Idb::instance().Exec(query, statement(InsertLine, dbKind), boundKey(line) + values) == 0;
}

int LabResultStore::save(const QList<LabLine> &lines, const QList<LabLine> &removed)
{
    if (sharedKey(lines))
        return -1;
    return Idb::instance().InTransaction(query, [&] {
        // Deletes run before writes, and the first failing statement returns false, which stops
        // the remaining lines.
        for (const LabLine &line : removed)
            if (stores::execByKey(query, statement(DeleteLine, dbKind), lineKey(line)) != 0)
                return false;
        for (const LabLine &line : lines)
            if (!writeLine(line))
                return false;
        return true;
    });
}

int LabResultStore::setLimit(const QString &itemCode, bool upper, const QString &value)
{
    return stores::execByKey(query, statement(upper ? UpperLimit : LowerLimit, dbKind),
                             {{s(":code"), stores::boundText(itemCode)}},
                             {{s(":value"), stores::boundText(value)}});
}

} // namespace htsys::db
