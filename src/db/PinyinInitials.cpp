#include "PinyinInitials.h"

#include "DbSession.h"
#include "Idb.h"
#include "ModuleHooks.h"

#include <QHash>

#include <memory>
#include <optional>

namespace htsys {

namespace {

// The spelling rows of tc_spellcode, read once and kept until unload.
struct PinyinCache
{
    std::unique_ptr<db::Query> query;
    QHash<QString, QString> initials; // character -> its capital initial(s)
    // After a failed read: when it failed. Until the pause has passed the table is not
    // read again, and a later failure is not shown again, so an import of thousands
    // of rows reports an unreadable table once.
    std::optional<std::chrono::steady_clock::time_point> failedAt;
    std::chrono::milliseconds retryPause = std::chrono::minutes(1);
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
    const auto now = std::chrono::steady_clock::now();
    if (cache.failedAt && now - *cache.failedAt < cache.retryPause)
        return false;
    cache.query = std::make_unique<db::Query>(dbSession().MainConnection);
    cache.initials.clear();
    const QString sql
        = QStringLiteral("select trim(name) as name,trim(uppercase) as uppercase,"
                         "trim(lowcase) as lowcase,trim(wubi) as wubi from tc_spellcode");
    // The first failure is shown; a retry after it fails quietly.
    const int rc = cache.failedAt ? OpenQueryReconnect(*cache.query, sql)
                                  : Idb::instance().Open(*cache.query, sql);
    if (rc != 0 || !cache.query->isOpen()) {
        cache.query.reset();
        cache.failedAt = now;
        return false;
    }
    cache.failedAt.reset();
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

void setPinyinRetryPause(std::chrono::milliseconds pause)
{
    pinyinCache().retryPause = pause;
}

void releasePinyinCache()
{
    pinyinCache().query.reset();
    pinyinCache().initials.clear();
    pinyinCache().failedAt.reset();
}

} // namespace htsys
