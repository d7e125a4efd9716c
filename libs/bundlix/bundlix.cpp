// The archive and pinyin library: zip and unzip with libzip, pinyin initials
// with ICU's Han-Latin transliterator.
#include "bundlix.h"

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path toPath(std::string text)
{
#ifndef _WIN32
    for (char &c : text)
        if (c == '\\')
            c = '/';
#endif
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path &path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// The file a name refers to: the name itself when absolute, else below the folder.
fs::path resolve(const fs::path &folder, const fs::path &name)
{
    if (name.is_absolute() || folder.empty())
        return name;
    return folder / name;
}

bool putMessage(char *message, const std::string &text)
{
    if (text.size() + 1 > BUNDLIX_MESSAGE_SIZE)
        return false;
    std::memcpy(message, text.c_str(), text.size() + 1);
    return true;
}

int packFile(const fs::path &folder, const fs::path &name, char *message)
{
    const fs::path source = resolve(folder, name);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return BUNDLIX_OPEN_FAILED;
    const fs::path archiveName = fs::path(source.stem()).concat(".zip");
    const fs::path archive = (folder.empty() ? source.parent_path() : folder) / archiveName;
    const std::string reply = toUtf8(archiveName);
    if (reply.size() + 1 > BUNDLIX_MESSAGE_SIZE)
        return BUNDLIX_MESSAGE_TOO_LONG;

    int error = 0;
    // libzip writes the archive under a temporary name and renames it on close.
    zip_t *za = zip_open(toUtf8(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return BUNDLIX_WRITE_FAILED;
    zip_source_t *src = zip_source_file(za, toUtf8(source).c_str(), 0, -1);
    if (!src) {
        zip_discard(za);
        return BUNDLIX_OPEN_FAILED;
    }
    const std::string entry = toUtf8(source.filename());
    const zip_int64_t index
        = zip_file_add(za, entry.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(src);
        zip_discard(za);
        return BUNDLIX_WRITE_FAILED;
    }
    // Deflate at level 6, the zip tool's default: libzip's own default is level 9, which
    // takes about 60% more time for archives a fraction of a percent smaller.
    if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 6) != 0) {
        zip_discard(za);
        return BUNDLIX_INTERNAL_ERROR;
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        return BUNDLIX_WRITE_FAILED;
    }
    putMessage(message, reply);
    return BUNDLIX_OK;
}

// Entry names flagged as UTF-8 are taken as they are; unflagged names with other
// than ASCII come from Chinese Windows systems and are GB18030.
std::string entryName(zip_t *za, zip_uint64_t index)
{
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return std::string();
    const std::string bytes(raw);
    bool ascii = true;
    for (unsigned char c : bytes)
        ascii = ascii && c < 0x80;
    if (ascii)
        return bytes;
    // Strict reading converts unflagged names from CP437, so it differs from the
    // raw bytes exactly when the UTF-8 flag is missing.
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    if (strict && bytes == strict)
        return bytes;
    UErrorCode status = U_ZERO_ERROR;
    std::string out(bytes.size() * 3 + 1, '\0');
    const int32_t n = ucnv_convert("UTF-8", "GB18030", out.data(), int32_t(out.size()),
                                   bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return bytes;
    out.resize(size_t(n));
    return out;
}

bool isSafeEntry(std::string name)
{
    for (char &c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name[0] == '/')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Whether an existing path, links resolved, lies in the root folder or below it.
bool isInside(const fs::path &path, const fs::path &canonicalRoot)
{
    std::error_code ec;
    const fs::path a = fs::canonical(path, ec);
    if (ec)
        return false;
    const fs::path rel = a.lexically_relative(canonicalRoot);
    return !rel.empty() && *rel.begin() != "..";
}

// What an unpack created, removed again when the unpack fails (files that were there
// before stay).
struct Created
{
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    bool kept = false;
    ~Created()
    {
        if (kept)
            return;
        std::error_code ec;
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            fs::remove(*it, ec);
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            fs::remove(*it, ec); // only removes a folder that is empty
    }
};

// Walks the entry's folder from the root one level at a time; every level that exists must
// lie inside the root (a link may point elsewhere). Without `created` the walk only checks
// and ends at the first missing level, as everything below it would be made by the unpack;
// with it, missing levels are created, each after the level above it was checked.
int walkFolders(const fs::path &root, const fs::path &canonicalRoot, const fs::path &relDir,
                Created *created)
{
    fs::path p = root;
    for (const fs::path &part : relDir) {
        if (part.empty())
            continue;
        p /= part;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(p, ec))) {
            if (!isInside(p, canonicalRoot) || !fs::is_directory(p, ec))
                return BUNDLIX_UNSAFE_ENTRY;
            continue;
        }
        if (!created)
            return BUNDLIX_OK;
        if (!fs::create_directory(p, ec) || ec)
            return BUNDLIX_WRITE_FAILED;
        created->folders.push_back(p);
    }
    return BUNDLIX_OK;
}

unsigned long long unpackLimit = BUNDLIX_DEFAULT_UNPACK_LIMIT;

int writeEntry(zip_t *za, zip_uint64_t index, const fs::path &target, unsigned long long &budget)
{
    zip_file_t *zf = zip_fopen_index(za, index, 0);
    if (!zf)
        return BUNDLIX_OPEN_FAILED;
    fs::path temp = target;
    temp += ".bundlix-part";
    std::error_code ec;
    fs::remove(temp, ec);
    // "x": never through a file (or link) that appeared in the meantime.
    FILE *out = std::fopen(toUtf8(temp).c_str(), "wbx");
    if (!out) {
        zip_fclose(zf);
        return BUNDLIX_WRITE_FAILED;
    }
    std::vector<char> buffer(65536);
    int rc = BUNDLIX_OK;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            rc = BUNDLIX_OPEN_FAILED;
            break;
        }
        if (n == 0)
            break;
        // The sizes an archive states may lie: count what really comes out.
        if (static_cast<unsigned long long>(n) > budget) {
            rc = BUNDLIX_TOO_LARGE;
            break;
        }
        budget -= static_cast<unsigned long long>(n);
        if (std::fwrite(buffer.data(), 1, size_t(n), out) != size_t(n)) {
            rc = BUNDLIX_WRITE_FAILED;
            break;
        }
    }
    zip_fclose(zf);
    if (std::fclose(out) != 0 && rc == BUNDLIX_OK)
        rc = BUNDLIX_WRITE_FAILED;
    if (rc == BUNDLIX_OK) {
        fs::rename(temp, target, ec);
        if (ec)
            rc = BUNDLIX_WRITE_FAILED;
    }
    if (rc != BUNDLIX_OK)
        fs::remove(temp, ec);
    return rc;
}

int unpackArchive(const fs::path &folder, const fs::path &name, char *message)
{
    const fs::path archive = resolve(folder, name);
    const fs::path root = folder.empty() ? archive.parent_path() : folder;
    int error = 0;
    zip_t *za = zip_open(toUtf8(archive).c_str(), ZIP_RDONLY, &error);
    if (!za)
        return BUNDLIX_OPEN_FAILED;
    struct Closer
    {
        zip_t *za;
        ~Closer() { zip_discard(za); }
    } closer{za};

    // Every entry is checked before anything is written: its name, the folders it would
    // pass through that exist already, and the sizes the archive states.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<std::string> names;
    std::string first;
    unsigned long long stated = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        std::string n = entryName(za, zip_uint64_t(i));
        if (!isSafeEntry(n))
            return BUNDLIX_UNSAFE_ENTRY;
        for (char &c : n)
            if (c == '\\')
                c = '/';
        if (first.empty() && n.back() != '/')
            first = n;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return BUNDLIX_OPEN_FAILED;
        if (st.size > unpackLimit - stated)
            return BUNDLIX_TOO_LARGE;
        stated += st.size;
        names.push_back(std::move(n));
    }
    if (first.size() + 1 > BUNDLIX_MESSAGE_SIZE)
        return BUNDLIX_MESSAGE_TOO_LONG;

    auto folderOf = [](const std::string &n) {
        const fs::path rel = toPath(n);
        return n.back() == '/' ? rel : rel.parent_path();
    };
    std::error_code ec;
    if (fs::exists(root, ec)) {
        const fs::path canonicalRoot = fs::canonical(root, ec);
        if (ec)
            return BUNDLIX_OPEN_FAILED;
        for (const std::string &n : names) {
            const int rc = walkFolders(root, canonicalRoot, folderOf(n), nullptr);
            if (rc != BUNDLIX_OK)
                return rc;
        }
    }

    fs::create_directories(root, ec);
    const fs::path canonicalRoot = fs::canonical(root, ec);
    if (ec)
        return BUNDLIX_WRITE_FAILED;
    Created created;
    unsigned long long budget = unpackLimit;
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string &n = names[size_t(i)];
        int rc = walkFolders(root, canonicalRoot, folderOf(n), &created);
        if (rc != BUNDLIX_OK)
            return rc;
        if (n.back() == '/')
            continue;
        const fs::path target = root / toPath(n);
        const bool existed = fs::exists(fs::symlink_status(target, ec));
        rc = writeEntry(za, zip_uint64_t(i), target, budget);
        if (rc != BUNDLIX_OK)
            return rc;
        if (!existed)
            created.files.push_back(target);
    }
    created.kept = true;
    putMessage(message, first);
    return BUNDLIX_OK;
}

// Pinyin: runs of Chinese characters are transliterated together, so that the
// transliterator can choose readings by context, and each syllable gives its initial.
std::mutex pinyinMutex;

icu::Transliterator *pinyin()
{
    static std::unique_ptr<icu::Transliterator> instance;
    static bool tried = false;
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        instance.reset(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            instance.reset();
    }
    return instance.get();
}

bool isHan(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

UChar32 initialOf(icu::Transliterator *t, UChar32 c)
{
    icu::UnicodeString s(c);
    t->transliterate(s);
    for (int32_t i = 0; i < s.length(); ++i) {
        const UChar ch = s.charAt(i);
        if (ch < 128 && std::isalpha(ch))
            return std::toupper(ch);
    }
    return c;
}

void appendRun(icu::Transliterator *t, const std::vector<UChar32> &run, icu::UnicodeString &out)
{
    icu::UnicodeString s;
    for (UChar32 c : run)
        s.append(c);
    t->transliterate(s);
    std::string latin;
    s.toUTF8String(latin);
    std::vector<char> initials;
    bool inWord = false;
    for (char c : latin) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c));
        if (letter && !inWord)
            initials.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        inWord = letter;
    }
    if (initials.size() == run.size()) {
        for (char c : initials)
            out.append(UChar32(c));
        return;
    }
    for (UChar32 c : run)
        out.append(initialOf(t, c));
}

} // namespace

extern "C" BUNDLIX_API int zip(const char *operation, const char *name, char *message,
                               const char *folder)
{
    try {
        if (!operation || !name || !message || !*name)
            return BUNDLIX_BAD_ARGUMENT;
        const fs::path dir = folder ? toPath(folder) : fs::path();
        if (std::strcmp(operation, "zip") == 0)
            return packFile(dir, toPath(name), message);
        if (std::strcmp(operation, "unzip") == 0)
            return unpackArchive(dir, toPath(name), message);
        return BUNDLIX_BAD_ARGUMENT;
    } catch (...) {
        return BUNDLIX_INTERNAL_ERROR;
    }
}

extern "C" BUNDLIX_API void zip_limit(unsigned long long max_unpacked_bytes)
{
    unpackLimit = max_unpacked_bytes ? max_unpacked_bytes : BUNDLIX_DEFAULT_UNPACK_LIMIT;
}

extern "C" BUNDLIX_API int hz2py(char *text)
{
    if (!text)
        return BUNDLIX_BAD_ARGUMENT;
    try {
        std::lock_guard<std::mutex> lock(pinyinMutex);
        icu::Transliterator *t = pinyin();
        if (!t)
            return BUNDLIX_INTERNAL_ERROR;
        const size_t length = std::strlen(text);
        const icu::UnicodeString in
            = icu::UnicodeString::fromUTF8(icu::StringPiece(text, int32_t(length)));
        icu::UnicodeString out;
        std::vector<UChar32> run;
        for (int32_t i = 0; i < in.length();) {
            const UChar32 c = in.char32At(i);
            i += U16_LENGTH(c);
            if (isHan(c)) {
                run.push_back(c);
                continue;
            }
            if (!run.empty()) {
                appendRun(t, run, out);
                run.clear();
            }
            out.append(c);
        }
        if (!run.empty())
            appendRun(t, run, out);
        std::string result;
        out.toUTF8String(result);
        if (result.size() > length)
            return BUNDLIX_INTERNAL_ERROR;
        std::memcpy(text, result.c_str(), result.size() + 1);
        return BUNDLIX_OK;
    } catch (...) {
        return BUNDLIX_INTERNAL_ERROR;
    }
}
