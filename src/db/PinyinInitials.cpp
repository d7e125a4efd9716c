#include "PinyinInitials.h"

#include "DbSession.h"
#include "Idb.h"
#include "ModuleHooks.h"

#include <QHash>

#include <memory>

namespace htsys {

namespace {

// The spelling rows of tc_spellcode, read once and kept until unload.
struct PinyinCache
{
    std::unique_ptr<db::Query> query;
    QHash<QString, QString> initials; // character -> its capital initial(s)
};

PinyinCache &pinyinCache()
{
    static PinyinCache cache;
    return cache;
}

const bool hooked = [] {
    addModuleLoadHook(nullptr, releasePinyinCache);
    return true;
}();

bool loadPinyinCache()
{
    PinyinCache &cache = pinyinCache();
    if (cache.query && cache.query->isOpen())
        return true;
    cache.query = std::make_unique<db::Query>(dbSession().MainConnection);
    cache.initials.clear();
    const int rc = Idb::instance().Open(
        *cache.query,
        QStringLiteral("select trim(name) as name,trim(uppercase) as uppercase,"
                       "trim(lowcase) as lowcase,trim(wubi) as wubi from tc_spellcode"));
    if (rc != 0) {
        cache.query.reset();
        return false;
    }
    const int nameCol = cache.query->fieldIndex(QStringLiteral("name"));
    const int upperCol = cache.query->fieldIndex(QStringLiteral("uppercase"));
    for (int r = 0; r < cache.query->recordCount(); ++r) {
        const QString name = cache.query->valueAt(r, nameCol).toString();
        // The first row of a character wins, as a locate from the top would find it.
        if (!cache.initials.contains(name))
            cache.initials.insert(name, cache.query->valueAt(r, upperCol).toString());
    }
    return true;
}

} // namespace

QString GetPinyinInitials(const QString &text, int maximum)
{
    if (text.trimmed().isEmpty())
        return QString();
    const bool haveTable = loadPinyinCache();
    const QHash<QString, QString> &initials = pinyinCache().initials;
    QString result;
    int taken = 0;
    for (int i = 0; i < text.size() && (maximum <= 0 || taken < maximum); ++taken) {
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, width);
        i += width;
        const auto it = haveTable ? initials.constFind(ch) : initials.constEnd();
        result += it != initials.constEnd() ? it.value() : ch;
    }
    return result;
}

void releasePinyinCache()
{
    pinyinCache().query.reset();
    pinyinCache().initials.clear();
}

} // namespace htsys
