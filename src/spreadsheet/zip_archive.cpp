#include "spreadsheet/zip_archive.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/text_encoding.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace korva::spreadsheet {

namespace {

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64EndOfCentralDirectory = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kMaxEntries = 1'000'000;

std::uint16_t u16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t u64(const unsigned char *p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

[[noreturn]] void damaged() { corrupt("o arquivo compactado está danificado ou incompleto"); }

}  // namespace

ZipArchive::ZipArchive(InputFile &file) : file_(file)
{
    // The end record sits in the last 22 bytes plus a comment of up to 64 KB.
    const std::uint64_t size = file.size();
    if (size < 22)
        damaged();
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, 22 + 65535));
    std::vector<unsigned char> tail(tailSize);
    file.readExactly(size - tailSize, tail.data(), tailSize);
    std::size_t at = tailSize - 22 + 1;
    bool found = false;
    while (at-- > 0) {
        if (u32(&tail[at]) == kEndOfCentralDirectory) {
            found = true;
            break;
        }
    }
    if (!found)
        damaged();
    const unsigned char *end = &tail[at];
    std::uint64_t count = u16(end + 10);
    std::uint64_t directorySize = u32(end + 12);
    std::uint64_t directoryOffset = u32(end + 16);
    const std::uint64_t endOffset = size - tailSize + at;

    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) && endOffset >= 20) {
        unsigned char locator[20];
        file.readExactly(endOffset - 20, locator, sizeof locator);
        if (u32(locator) == kZip64Locator) {
            unsigned char end64[56];
            file.readExactly(u64(locator + 8), end64, sizeof end64);
            if (u32(end64) != kZip64EndOfCentralDirectory)
                damaged();
            count = u64(end64 + 32);
            directorySize = u64(end64 + 40);
            directoryOffset = u64(end64 + 48);
        }
    }
    if (directoryOffset > size || directorySize > size - directoryOffset || count > directorySize / 46)
        damaged();
    if (count > kMaxEntries)
        tooLarge("o arquivo compactado tem partes demais");

    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    file.readExactly(directoryOffset, directory.data(), directory.size());
    entries_.reserve(static_cast<std::size_t>(count));
    std::size_t p = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (directory.size() - p < 46 || u32(&directory[p]) != kCentralHeader)
            damaged();
        const unsigned char *h = &directory[p];
        Entry entry;
        entry.flags = u16(h + 8);
        entry.method = u16(h + 10);
        entry.crc = u32(h + 16);
        entry.compressedSize = u32(h + 20);
        entry.size = u32(h + 24);
        std::size_t nameLength = u16(h + 28), extraLength = u16(h + 30), commentLength = u16(h + 32);
        entry.localHeader = u32(h + 42);
        if (directory.size() - p - 46 < nameLength + extraLength + commentLength)
            damaged();
        entry.name.assign(reinterpret_cast<const char *>(h + 46), nameLength);
        // Some Windows tools write part names with backslashes.
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        // Sizes that do not fit in 32 bits are in the zip64 extra field.
        const unsigned char *extra = h + 46 + nameLength;
        for (std::size_t e = 0; e + 4 <= extraLength;) {
            std::uint16_t id = u16(extra + e), length = u16(extra + e + 2);
            if (e + 4 + length > extraLength)
                break;
            if (id == 0x0001) {
                const unsigned char *f = extra + e + 4;
                std::size_t left = length;
                auto take = [&](std::uint64_t &field) {
                    if (field == 0xFFFFFFFF && left >= 8) {
                        field = u64(f);
                        f += 8;
                        left -= 8;
                    }
                };
                take(entry.size);
                take(entry.compressedSize);
                take(entry.localHeader);
            }
            e += 4 + length;
        }
        p += 46 + nameLength + extraLength + commentLength;
        entries_.push_back(std::move(entry));
    }

    // Two parts of one name (package names ignore case): which one the
    // producer meant cannot be told, and readers disagree on it.
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const Entry &entry : entries_)
        names.push_back(lowerAscii(entry.name));
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        corrupt("o arquivo compactado tem mais de uma parte com o nome \"" + *twice + "\"");
}

const ZipArchive::Entry *ZipArchive::find(std::string_view name) const
{
    for (const Entry &entry : entries_)
        if (entry.name == name)
            return &entry;
    for (const Entry &entry : entries_)
        if (equalsIgnoringCase(entry.name, name))
            return &entry;
    return nullptr;
}

void ZipArchive::read(const Entry &entry, const std::function<bool(std::string_view)> &sink, std::uint64_t limit)
{
    if (entry.flags & 0x0001)
        throw FormatError(ReadError::Reason::Encrypted, "o arquivo compactado está protegido por senha");
    if (entry.method != 0 && entry.method != 8)
        throw FormatError(ReadError::Reason::Unsupported,
                          "a parte \"" + entry.name + "\" usa um método de compressão não suportado");
    if (entry.size > limit)
        tooLarge("a parte \"" + entry.name + "\" é grande demais (" + std::to_string(entry.size >> 20) + " MB)");

    unsigned char local[30];
    file_.readExactly(entry.localHeader, local, sizeof local);
    if (u32(local) != kLocalHeader)
        damaged();
    std::uint64_t dataOffset = entry.localHeader + 30 + u16(local + 26) + u16(local + 28);
    if (dataOffset > file_.size() || entry.compressedSize > file_.size() - dataOffset)
        damaged();

    constexpr std::size_t kChunk = 64 * 1024;
    std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]);
    std::uint64_t inLeft = entry.compressedSize;
    std::uint64_t inOffset = dataOffset;
    std::uint64_t produced = 0;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));

    auto deliver = [&](const unsigned char *data, std::size_t n) {
        produced += n;
        if (produced > entry.size)  // never more than `limit`: checked above
            damaged();
        crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(n)));
        return sink(std::string_view(reinterpret_cast<const char *>(data), n));
    };

    if (entry.method == 0) {
        if (entry.compressedSize != entry.size)
            damaged();
        while (inLeft > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(inLeft, kChunk));
            file_.readExactly(inOffset, in.get(), n);
            inOffset += n;
            inLeft -= n;
            if (!deliver(in.get(), n))
                return;
        }
    } else {
        std::unique_ptr<unsigned char[]> out(new unsigned char[4 * kChunk]);
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
        std::unique_ptr<z_stream, int (*)(z_streamp)> guard(&z, inflateEnd);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (z.avail_in == 0 && inLeft > 0) {
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(inLeft, kChunk));
                file_.readExactly(inOffset, in.get(), n);
                inOffset += n;
                inLeft -= n;
                z.next_in = in.get();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = out.get();
            z.avail_out = static_cast<uInt>(4 * kChunk);
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR: no progress possible, the data ends before the stream does.
            if (rc != Z_OK && rc != Z_STREAM_END)
                damaged();
            std::size_t n = 4 * kChunk - z.avail_out;
            if (n > 0 && !deliver(out.get(), n))
                return;
        }
    }
    if (produced != entry.size || crc != entry.crc)
        damaged();
}

std::string ZipArchive::readAll(const Entry &entry, std::uint64_t limit)
{
    std::string data;
    read(entry, [&](std::string_view piece) { data.append(piece); return true; }, limit);
    return data;
}

}  // namespace korva::spreadsheet
