// The rows of a result as a query holds them: per row one piece of memory with the end of each
// value and the values' bytes as the database handed them over (MySQL's text of each value,
// SQLite's text, integer, real or blob), in blocks shared by many rows. A value becomes a
// QVariant only when it is asked for, so a long list costs its bytes and four more per value,
// not an object per value.
#pragma once

#include <QByteArrayView>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

namespace htsys::db {

class ResultRows
{
public:
    // How a value is held and read back.
    enum class Kind : quint32 {
        Typed = 0,   // the text MySQL sends, read as Qt's driver reads its column's type
        Null = 1,    // NULL of the column's type
        Text = 2,    // UTF-8 text (a QString)
        Integer = 3, // a 64-bit integer (qlonglong)
        Real = 4,    // a double
        Bytes = 5,   // a blob (QByteArray)
        NullText = 6 // NULL given as a null QString, as Qt's SQLite driver gives it
    };
    struct Cell
    {
        Kind kind = Kind::Null;
        const char *data = nullptr;
        size_t size = 0;
    };

    ResultRows() = default;
    ResultRows(ResultRows &&other) noexcept { *this = std::move(other); }
    ResultRows &operator=(ResultRows &&other) noexcept;
    ~ResultRows();
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;

    // Drops every row; the rows appended next have these columns (the QMetaType id each
    // column's typed values and nulls are read as).
    void reset(const QVector<int> &columnTypes);
    void clear() { reset({}); }
    void setColumnType(int column, int type) { types[column] = type; }
    int columnCount() const { return int(types.size()); }
    int rowCount() const { return int(starts.size()); }

    // Appends a row of columnCount() cells; false (nothing appended) for a row of more than
    // MaxRowBytes.
    bool append(const Cell *cells);
    static constexpr size_t MaxRowBytes = (size_t(1) << 29) - 1;

    Kind kind(int row, int column) const { return Kind(header(row)[column] >> KindShift); }
    bool isNull(int row, int column) const
    {
        const Kind k = kind(row, column);
        return k == Kind::Null || k == Kind::NullText;
    }
    // The bytes of a value as held (the eight bytes of an integer or a real).
    QByteArrayView bytes(int row, int column) const;
    QVariant value(int row, int column) const;
    // The UTF-8 text of a value whose QVariant would be a QString of that text: a SQLite text,
    // and a MySQL value of a text or an exact decimal column (read with high precision).
    bool text(int row, int column, QByteArrayView *utf8) const;
    // The text of a MySQL date-time value as dateTimeText gives it, read from the server's text
    // without making the local date-time where that text names itself (ServerDates); false for
    // any other value.
    bool serverDateTime(int row, int column, QString *out) const;

    // The memory the rows take.
    qsizetype bytesHeld() const
    {
        return qsizetype(allocated + starts.capacity() * sizeof(char *));
    }

private:
    static constexpr int KindShift = 29;
    static constexpr quint32 EndMask = (quint32(1) << KindShift) - 1;
    const quint32 *header(int row) const
    {
        return reinterpret_cast<const quint32 *>(starts[size_t(row)]);
    }
    // Room for one row of the given size in the last block, or in a new one.
    char *room(size_t size);
    // Lets the blocks go, those of the common size to the thread's blocks kept for reuse.
    void releaseBlocks();

    QVector<int> types;
    std::vector<const char *> starts;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<size_t> sizes; // of each block
    size_t blockUsed = 0, allocated = 0;
};

// The QMetaType id Qt's MySQL driver gives a column of this type and flags (its text protocol).
int mysqlColumnType(int fieldType, unsigned int flags);
// The QMetaType id Qt's SQLite driver gives a column: by its declared type, else by the
// storage class of its first value (SQLITE_INTEGER ...; SQLITE_NULL or 0 when none).
int sqliteColumnType(const char *declaredType, int firstStorageClass);

} // namespace htsys::db
