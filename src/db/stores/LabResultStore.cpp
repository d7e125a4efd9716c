#include "stores/LabResultStore.h"

#include "Idb.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::db {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

Bindings lineKey(const LabLine &line)
{
    return {{s(":visit"), stores::boundText(line.visit)},
            {s(":detail"), stores::boundText(line.detail)},
            {s(":line"), stores::boundText(line.line)}};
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
    if (dialectOfKind(dbKind) != Dialect::SqlServer)
        text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return text;
}

bool LabResultStore::writeLine(const LabLine &line)
{
    if (Idb::instance().Open(query, statement(FindLine, dbKind), lineKey(line)) != 0)
        return false;
    const bool stored = !query.isEmpty();
    query.close();
    Bindings values;
    values << std::pair{s(":code"), stores::boundText(line.code)}
           << std::pair{s(":name"), stores::boundText(line.name)}
           << std::pair{s(":result"), stores::boundText(line.result)}
           << std::pair{s(":flag"), stores::boundText(line.flag)};
    if (stored)
        return stores::execByKey(query, statement(UpdateLine, dbKind), lineKey(line), values) == 0;
    return Idb::instance().Exec(query, statement(InsertLine, dbKind), lineKey(line) + values) == 0;
}

int LabResultStore::save(const QList<LabLine> &lines, const QList<LabLine> &removed)
{
    return Idb::instance().InTransaction(query, [&] {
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
