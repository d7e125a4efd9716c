/*
 * Holds query result rows packed into shared memory blocks and turns each held value into a
 * QVariant only when it is read. append lays out each row as a header of one 32-bit word per
 * column, followed by the values' bytes. Each header word packs the value's Kind in its top three
 * bits and the running end offset of its bytes in the low 29. bytes, value, text and
 * serverDateTime decode that header for one cell. Blocks of the common size go back to a
 * process-wide pool when rows are dropped, and room takes them from there again. mysqlColumnType
 * and sqliteColumnType pick the column types that reset expects.
 */
#include "ResultRows.h"

#include "ServerDates.h"

#include <QDate>
#include <QDateTime>

#include <mysql.h>
#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace htsys::db {

namespace {

// A result starts in a small block (most results are a few rows) and goes on in blocks of one
// size, which a result let go leaves to the next one read: a list read again
// writes into memory it has used before instead of the system handing out (and the process
// touching for the first time) its size in new pages each time.
constexpr size_t FirstBlockSize = 16 * 1024;
constexpr size_t BlockSize = 256 * 1024;
// The blocks kept for reuse: beyond them a result's memory goes back to the allocator.
constexpr size_t KeptBlocks = 64;

// Shared by every ResultRows and guarded by its mutex. Every block it holds is BlockSize bytes,
// because releaseBlocks only gives back blocks of that size, and it holds at most KeptBlocks of
// them.
struct BlockPool
{
    std::mutex lock;
    std::vector<std::unique_ptr<char[]>> blocks;
};

// Made once and never destroyed: a query may let its rows go after the other statics are gone.
BlockPool &pool()
{
    static BlockPool *const kept = new BlockPool;
    return *kept;
}

// A MySQL value as Qt's driver gives it: exact decimals as their text (the module reads with
// high precision), dates and date-times parsed, integers as numbers, texts from UTF-8.
QVariant typedValue(int type, QByteArrayView raw)
{
    // The case is chosen by the column's QMetaType id from mysqlColumnType. Exact and floating
    // columns (Double) stay as their text in a QString and are not parsed to a double. An empty
    // date or date-time text gives a null QDate or QDateTime.
    switch (type) {
    case QMetaType::LongLong:
        return QVariant(raw.toLongLong());
    case QMetaType::ULongLong:
        return QVariant(raw.toULongLong());
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
        return QVariant(raw.toInt());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QVariant(raw.toUInt());
    case QMetaType::Double:
        return QVariant(QString::fromLatin1(raw));
    case QMetaType::QDate:
        return raw.isEmpty() ? QVariant(QDate()) : QVariant(readDate(raw));
    case QMetaType::QDateTime:
        return raw.isEmpty() ? QVariant(QDateTime()) : QVariant(readDateTime(raw));
    case QMetaType::QByteArray:
        return QVariant(raw.toByteArray());
    default:
        return QVariant(QString::fromUtf8(raw));
    }
}

} // namespace

ResultRows::~ResultRows()
{
    releaseBlocks();
}

ResultRows &ResultRows::operator=(ResultRows &&other) noexcept
{
    // The rows held here are released first, so their blocks reach the pool. The vectors of other
    // are then cleared so that other's destructor has nothing left to release.
    if (this != &other) {
        releaseBlocks();
        types = std::move(other.types);
        starts = std::move(other.starts);
        blocks = std::move(other.blocks);
        sizes = std::move(other.sizes);
        blockUsed = other.blockUsed;
        allocated = other.allocated;
        other.blocks.clear();
        other.sizes.clear();
        other.starts.clear();
        other.blockUsed = other.allocated = 0;
    }
    return *this;
}

void ResultRows::releaseBlocks()
{
    // The lock is taken once for the whole loop. Blocks that are not moved into the pool are freed
    // when blocks.clear() destroys them, and the moved ones are null by then.
    if (!blocks.empty()) {
        BlockPool &kept = pool();
        const std::lock_guard<std::mutex> hold(kept.lock);
        for (size_t i = 0; i < blocks.size(); ++i)
            if (sizes[i] == BlockSize && kept.blocks.size() < KeptBlocks)
                kept.blocks.push_back(std::move(blocks[i]));
    }
    blocks.clear();
    sizes.clear();
    blockUsed = allocated = 0;
}

void ResultRows::reset(const QVector<int> &columnTypes)
{
    types = columnTypes;
    starts.clear();
    // Shrinking starts lets bytesHeld fall after a large result, instead of keeping its row table.
    starts.shrink_to_fit();
    releaseBlocks();
}

char *ResultRows::room(size_t size)
{
    // A row never spans two blocks. When the last block lacks room, what is left of it stays
    // unused and a new block is started. The first block is the small one, and later ones are
    // BlockSize or exactly the row's size.
    if (blocks.empty() || sizes.back() - blockUsed < size) {
        size_t next = blocks.empty() ? FirstBlockSize : BlockSize;
        if (next < size)
            next = size; // a row longer than a block has one of its own
        std::unique_ptr<char[]> block;
        // Only blocks of the common size come from the pool, because that is the only size it
        // holds.
        if (next == BlockSize) {
            BlockPool &kept = pool();
            const std::lock_guard<std::mutex> hold(kept.lock);
            if (!kept.blocks.empty()) {
                block = std::move(kept.blocks.back());
                kept.blocks.pop_back();
            }
        }
        blocks.push_back(block ? std::move(block) : std::unique_ptr<char[]>(new char[next]));
        sizes.push_back(next);
        blockUsed = 0;
        allocated += next;
    }
    char *at = blocks.back().get() + blockUsed;
    blockUsed += size;
    return at;
}

bool ResultRows::append(const Cell *cells)
{
    const size_t columns = size_t(types.size());
    size_t text = 0;
    // The running total is checked after each column, so the sum cannot overflow before the 29-bit
    // end limit is hit. A row too long is refused before any memory is taken.
    for (size_t c = 0; c < columns; ++c) {
        text += cells[c].size;
        if (text > EndMask)
            return false;
    }
    const size_t head = columns * sizeof(quint32);
    // The next row's ends stay aligned.
    char *row = room((head + text + 3) & ~size_t(3));
    auto *ends = reinterpret_cast<quint32 *>(row);
    char *bytes = row + head;
    quint32 end = 0;
    for (size_t c = 0; c < columns; ++c) {
        if (cells[c].size)
            std::memcpy(bytes + end, cells[c].data, cells[c].size);
        end += quint32(cells[c].size);
        // The end is cumulative. For cells of 3 and 5 bytes, ends[0] holds 3 and ends[1] holds 8,
        // each with the cell's kind in bits 29 to 31.
        ends[c] = (quint32(cells[c].kind) << KindShift) | end;
    }
    starts.push_back(row);
    return true;
}

QByteArrayView ResultRows::bytes(int row, int column) const
{
    const quint32 *ends = header(row);
    // A value starts where the previous one ends, and column 0 starts at 0. The kind bits are
    // masked off both ends.
    const quint32 begin = column > 0 ? ends[column - 1] & EndMask : 0;
    const char *values = reinterpret_cast<const char *>(ends + types.size());
    return QByteArrayView(values + begin, qsizetype((ends[column] & EndMask) - begin));
}

QVariant ResultRows::value(int row, int column) const
{
    const QByteArrayView raw = bytes(row, column);
    switch (kind(row, column)) {
    case Kind::Typed:
        return typedValue(types[column], raw);
    case Kind::Null:
        // A null QVariant of the column's type, not an invalid QVariant.
        return QVariant(QMetaType(types[column]));
    case Kind::NullText:
        return QVariant(QMetaType::fromType<QString>());
    case Kind::Text:
        return QVariant(QString::fromUtf8(raw));
    // Integer and Real cells hold eight bytes. memcpy reads them without needing the bytes to be
    // aligned.
    case Kind::Integer: {
        qlonglong v = 0;
        std::memcpy(&v, raw.data(), sizeof v);
        return QVariant(v);
    }
    case Kind::Real: {
        double v = 0;
        std::memcpy(&v, raw.data(), sizeof v);
        return QVariant(v);
    }
    case Kind::Bytes:
        return QVariant(raw.toByteArray());
    }
    return QVariant();
}

bool ResultRows::text(int row, int column, QByteArrayView *utf8) const
{
    const Kind k = kind(row, column);
    // Only cells whose value() would be a QString of exactly these bytes qualify. Double is
    // included because typedValue keeps it as text.
    if (k != Kind::Text
        && (k != Kind::Typed
            || (types[column] != QMetaType::QString && types[column] != QMetaType::Double)))
        return false;
    *utf8 = bytes(row, column);
    return true;
}

bool ResultRows::serverDateTime(int row, int column, QString *out) const
{
    if (kind(row, column) != Kind::Typed || types[column] != QMetaType::QDateTime)
        return false;
    const QByteArrayView raw = bytes(row, column);
    *out = raw.isEmpty() ? QString() : dateTimeTextOfServer(raw);
    return true;
}

int mysqlColumnType(int fieldType, unsigned int flags)
{
    // The flag is ignored for YEAR, which is always Int.
    const bool isUnsigned = flags & UNSIGNED_FLAG;
    switch (enum_field_types(fieldType)) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_YEAR:
        return QMetaType::Int;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        // BINARY_FLAG separates binary strings and blobs (QByteArray) from character ones
        // (QString).
        return (flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString;
    default:
        return QMetaType::QString; // TIME (it may pass 24 hours), BIT, ENUM, SET and the rest
    }
}

int sqliteColumnType(const char *declaredType, int firstStorageClass)
{
    if (declaredType && *declaredType) {
        // The declared type is compared without regard to case. Only exact names match, apart from
        // the "numeric" prefix, so a type such as "varchar(20)" or "datetime" falls through to
        // QString.
        const QByteArray name = QByteArray(declaredType).toLower();
        if (name == "integer" || name == "int")
            return QMetaType::Int;
        if (name == "double" || name == "float" || name == "real" || name.startsWith("numeric"))
            return QMetaType::Double;
        if (name == "blob")
            return QMetaType::QByteArray;
        if (name == "boolean" || name == "bool")
            return QMetaType::Bool;
        return QMetaType::QString;
    }
    // Without a declared type, the storage class of the first value decides. SQLITE_NULL, or any
    // unknown class, gives UnknownType.
    switch (firstStorageClass) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_TEXT:
        return QMetaType::QString;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    default:
        return QMetaType::UnknownType;
    }
}

} // namespace htsys::db
