/*
 * Writes a zip archive in memory whose entries are stored uncompressed. Each entry's local header,
 * name and bytes go out in order, while a matching central-directory record is gathered in a
 * second string. That string is appended after the last entry and closed by the end record, which
 * holds the entry count, the directory's size and its offset. Every multi-byte field is
 * little-endian through put16 and put32, and each entry carries a CRC-32 of its content.
 */
#include "SimArchive.h"

#include <cstdint>

namespace htsys::sim {

namespace {

uint32_t crc32(const std::string &data)
{
    // Built once, on the first call, as a static local; each of the 256 entries is the CRC of one
    // byte value run through eight bit steps.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : data)
        crc = table[(crc ^ ch) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// Low byte first, the byte order zip fields use.
void put16(std::string &out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string &out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

} // namespace

std::string storedZip(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::string out;
    std::string central;
    for (const auto &[name, data] : entries) {
        // Offset of this entry's local header, taken before the header is written; the central
        // record stores it so a reader can find the entry.
        const auto offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(data);
        const auto size = static_cast<uint32_t>(data.size());
        const auto nameSize = static_cast<uint16_t>(name.size());
        put32(out, 0x04034b50);
        put16(out, 20);   // version needed
        put16(out, 0);    // flags: names in the system's code page
        put16(out, 0);    // stored
        put16(out, 0);    // time
        put16(out, 0x21); // date
        put32(out, crc);
        // Compressed and uncompressed sizes are equal because entries are stored.
        put32(out, size);
        put32(out, size);
        put16(out, nameSize);
        put16(out, 0);
        out += name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, nameSize);
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        central += name;
    }
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(entries.size()));
    put16(out, static_cast<uint16_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

} // namespace htsys::sim
