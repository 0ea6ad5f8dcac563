/*
 * Builds spreadsheet files byte by byte in memory for tests, so that sound and deliberately odd
 * inputs can be made without sample files. Three paths lead to a finished file: ZipWriter packs
 * XML parts for xlsxPackage and odsPackage, while BiffWriter gathers sheets, cells, texts and
 * styles and lays them out in stream(), which file() wraps with compoundFile. The builders collect
 * state first and compute offsets only when the bytes are asked for, so these calls can be
 * repeated. Cell calls act on the sheet added last, so sheets must be filled in order. TempDir and
 * readBinary move the bytes to and from disk.
 */
#include "test_files.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace korva::spreadsheet::test {

namespace {

// Low byte first, since ZIP, compound files and BIFF are all little-endian: 0x1234 is appended as
// 34 12, whatever the host's byte order.
void put16(std::string &out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string &out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// The random number is drawn once per process and the counter rises with each object, so neither
// parallel test runs nor several directories within one run are likely to share a name. The
// counter is atomic because tests may create directories from several threads.
TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    static const unsigned run = std::random_device{}();
    dir_ = std::filesystem::temp_directory_path() /
           ("korva-spreadsheet-" + std::to_string(run) + "-" + std::to_string(counter++));
    // A directory of the same name left by an earlier run would otherwise bring its files into
    // this test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal, such as a file still held open, from
    // throwing out of a destructor, which would end the process.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::path(std::string_view name) const { return (dir_ / name).string(); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const
{
    std::string file = path(name);
    // Binary mode stops Windows from turning each 0A byte into 0D 0A, which would shift every
    // offset inside the file.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file);
    return file;
}

std::string readBinary(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compresses in a single deflate call: deflateBound gives an output size that is enough for
// Z_FINISH to complete at once, and the buffer is then cut to the bytes really written.
std::string deflateRaw(std::string_view data)
{
    z_stream z{};
    // Negative window bits ask zlib for a bare deflate stream without its header and checksum,
    // which is the form ZIP method 8 holds. With positive bits, a ZIP reader would take the zlib
    // header for compressed data.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Runs before the result is checked so that zlib's state is released on the failing path too;
    // total_out has already been read by then.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// Computes all header values now, so bytes() only has to lay them out. The options can make the
// headers disagree with the data on purpose: declaredSize replaces just the uncompressed size, and
// encryptedFlag sets bit 0 of the flags while the data stays unencrypted.
ZipWriter &ZipWriter::add(std::string name, std::string_view data, Options options)
{
    Entry e;
    e.name = std::move(name);
    // ZIP defines the checksum over the uncompressed data, so it is taken from data and not from
    // what deflateRaw returns.
    e.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    e.size = options.declaredSize.value_or(static_cast<std::uint32_t>(data.size()));
    e.method = options.deflate ? 8 : 0;
    e.flags = options.encryptedFlag ? 1 : 0;
    e.stored = options.deflate ? deflateRaw(data) : std::string(data);
    entries_.push_back(std::move(e));
    return *this;
}

// Writes each local header and its data to out while collecting the matching central directory
// record on the side. The directory goes after the last entry, followed by the end record that
// tells a reader where it starts. The fields shared by both headers must stay the same in both
// blocks.
std::string ZipWriter::bytes() const
{
    std::string out, directory;
    for (const Entry &e : entries_) {
        // Taken before the local header is written, because the central directory has to point at
        // the header's first byte. The first entry gets 0; the second gets 30 plus the first one's
        // name length and stored size.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);  // time and date
        put32(out, e.crc);
        put32(out, static_cast<std::uint32_t>(e.stored.size()));
        put32(out, e.size);
        put16(out, static_cast<std::uint16_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.stored;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, e.crc);
        put32(directory, static_cast<std::uint32_t>(e.stored.size()));
        put32(directory, e.size);
        put16(directory, static_cast<std::uint16_t>(e.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += e.name;
    }
    // Must be read before the directory is appended, or the end record would point behind it.
    std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries_.size()));
    put16(out, static_cast<std::uint16_t>(entries_.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

std::string compoundFile(const std::vector<std::pair<std::string, std::string>> &streams)
{
    // The allocation table comes first (as many sectors as it needs, at most
    // the 109 that the header lists), then one directory sector (root and up
    // to three streams), then the streams. Streams are padded to 4096 bytes
    // so that none goes to the mini stream.
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;
    // The directory is a single sector of four 128-byte entries, and the root takes one of them.
    if (streams.size() > 3)
        throw std::runtime_error("compoundFile: at most three streams");
    std::vector<std::string> data;
    std::uint32_t streamSectors = 0;
    for (const auto &stream : streams) {
        std::string padded = stream.second;
        if (padded.size() < 4096)
            padded.resize(4096, '\0');
        // Rounds up to whole 512-byte sectors: 5000 bytes become (5000 + 511) / 512 = 10 sectors,
        // or 5120 bytes. A size that is already a multiple stays as it is.
        padded.resize((padded.size() + 511) / 512 * 512, '\0');
        streamSectors += static_cast<std::uint32_t>(padded.size() / 512);
        data.push_back(std::move(padded));
    }
    // Each table sector holds 128 four-byte entries, and the table must also cover itself and the
    // directory sector. One 4096-byte stream needs 1 + 1 + 8 = 10 entries, so one sector is
    // enough; 127 stream sectors would need 129, which takes a second one. Growing the table adds
    // to its own demand, hence the loop.
    std::uint32_t fatSectors = 1;
    while (fatSectors * 128 < fatSectors + 1 + streamSectors)
        ++fatSectors;
    if (fatSectors > 109)
        throw std::runtime_error("compoundFile: streams too long");
    // Sector numbers count from 0 just after the header, so with the table in sectors 0 to
    // fatSectors - 1 the directory has this number.
    const std::uint32_t directorySector = fatSectors;

    std::string header;
    // The explicit length makes the byte count independent of the literal's contents; the fields
    // below depend on their exact position in the header.
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    // Sector sizes are given as powers of two: 9 means 512 bytes, and the 6 on the next line means
    // 64-byte mini sectors. The 512 used throughout this function must match the 9.
    put16(header, 9);
    put16(header, 6);
    header += std::string(6, '\0');
    put32(header, 0);                // directory sectors (version 3: 0)
    put32(header, fatSectors);
    put32(header, directorySector);
    put32(header, 0);
    put32(header, 4096);             // mini stream cutoff
    put32(header, kEnd);             // no mini allocation table
    put32(header, 0);
    put32(header, kEnd);             // no further table lists
    put32(header, 0);
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        put32(header, i);
    // The fields above take 76 bytes, which leaves room for 109 table sector numbers; the slots
    // not used are marked free.
    while (header.size() < 512)
        put32(header, kFree);

    std::string fat;
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        put32(fat, kFatSector);
    // The directory's own entry, a chain of one sector. It has to come right after the table's
    // entries, because an entry's position in the table is the sector number it describes.
    put32(fat, kEnd);
    std::vector<std::uint32_t> start;
    std::uint32_t next = directorySector + 1;
    for (const std::string &padded : data) {
        const auto sectors = static_cast<std::uint32_t>(padded.size() / 512);
        start.push_back(next);
        // Each entry names the sector that follows it in the stream, and the last one ends the
        // chain. With one table sector, a first stream of 8 sectors starts at 2, so entries 2 to 8
        // hold 3 to 9, entry 9 holds the end mark, and the next stream starts at 10.
        for (std::uint32_t i = 0; i < sectors; ++i)
            put32(fat, i + 1 == sectors ? kEnd : next + i + 1);
        next += sectors;
    }
    while (fat.size() < fatSectors * 512)
        put32(fat, kFree);

    // Makes one 128-byte directory entry. The name is widened to 16-bit units in a 64-byte field,
    // so it may have at most 31 characters besides the terminating zero. The length field counts
    // bytes including that zero: "Root Entry" gives (10 + 1) * 2 = 22.
    auto entry = [](std::string_view name, std::uint8_t type, std::uint32_t right, std::uint32_t child,
                    std::uint32_t first, std::uint32_t size) {
        std::string e;
        for (char c : name)
            put16(e, static_cast<std::uint16_t>(static_cast<unsigned char>(c)));
        put16(e, 0);
        e.resize(64, '\0');
        put16(e, static_cast<std::uint16_t>((name.size() + 1) * 2));
        e += static_cast<char>(type);
        e += '\1';  // black
        put32(e, 0xFFFFFFFF);  // left
        put32(e, right);
        put32(e, child);
        e += std::string(16 + 4 + 16, '\0');
        put32(e, first);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // The root points to entry 1 as its child, and the streams then hang from one another by their
    // right links, 1 to 2 to 3, in the order the caller gave. Without streams the root has no
    // child.
    std::string directory = entry("Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, kEnd, 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
        // The size recorded is the padded one, so a reader gets the zero padding as part of the
        // stream. Recording the original size of a short stream would send the reader to the mini
        // stream, which does not exist here.
        directory += entry(streams[i].first, 2, right, 0xFFFFFFFF, start[i], static_cast<std::uint32_t>(data[i].size()));
    }
    // Fills the sector up to four entries with unused ones, so that the streams begin on the
    // sector the table assigns to them.
    while (directory.size() < 512)
        directory += entry("", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);

    std::string out = header + fat + directory;
    for (const std::string &d : data)
        out += d;
    return out;
}

namespace {

// Every BIFF record is a type, a length and the data. The length has 16 bits and excludes these
// four header bytes, which matters where stream() computes positions inside a record.
void record(std::string &out, std::uint16_t type, std::string_view data)
{
    put16(out, type);
    put16(out, static_cast<std::uint16_t>(data.size()));
    out += data;
}

// Expects well-formed UTF-8 and does not check it; a sequence cut off at the end gives a code made
// from the bytes present.
std::u32string decodeUtf8(std::string_view s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For C3 A9, C3 leaves 3, and 3 << 6 | 0x29 gives 0xE9.
        char32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += code;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Latin-1 characters as their byte (which Windows-1252 shares); a test that
// needs the other bytes gives them raw.
std::string toWindows1252(std::string_view utf8)
{
    std::string out;
    // U+00E9 becomes the byte E9, while U+20AC, and anything else outside the shared ranges,
    // becomes a question mark.
    for (char32_t c : decodeUtf8(utf8))
        out += c < 0x80 || (c >= 0xA0 && c < 0x100) ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

BiffWriter::BiffWriter(int version) : version_(version), codePage_(version == 8 ? 1200 : 1252)
{
    // Style 0 with number format 0 is always present, because cells written without a style of
    // their own refer to index 0. Styles added later therefore start at 1.
    styles_.push_back(0);
}

// Changes the page that stream() declares, not how text is converted. Before BIFF8, text in
// another page has to go through label() as bytes already encoded.
BiffWriter &BiffWriter::codePage(std::uint16_t page)
{
    codePage_ = page;
    return *this;
}

BiffWriter &BiffWriter::dates1904()
{
    dates1904_ = true;
    return *this;
}

BiffWriter &BiffWriter::withoutRecalcId()
{
    recalcId_ = false;
    return *this;
}

// Registers a custom number format and a cell style that uses it. Format numbers below 164 are
// left to the built-in formats, so the first custom one is 164 and the next 165. The return value
// is the style's index, to be passed to cell methods, not the format number.
std::uint16_t BiffWriter::style(std::string_view code)
{
    const auto format = static_cast<std::uint16_t>(164 + formats_.size());
    formats_.emplace_back(format, std::string(code));
    return builtinStyle(format);
}

std::uint16_t BiffWriter::builtinStyle(std::uint16_t format)
{
    styles_.push_back(format);
    return static_cast<std::uint16_t>(styles_.size() - 1);
}

BiffWriter &BiffWriter::sheet(std::string name, std::uint8_t type)
{
    Sheet s;
    s.name = std::move(name);
    s.type = type;
    sheets_.push_back(std::move(s));
    return *this;
}

// Packs an integer into the upper 30 bits; bit 1 marks it as an integer and bit 0 tells the reader
// to divide by 100. 1234 with hundredths gives 1234 * 4 + 3 = 4939, read back as 12.34. The value
// must fit in 30 bits with its sign.
std::uint32_t BiffWriter::rkInteger(std::int32_t value, bool hundredths)
{
    return static_cast<std::uint32_t>(value) << 2 | 2u | (hundredths ? 1u : 0u);
}

// Keeps only the top 30 bits of the double, so the value survives exactly only if its other 34
// bits are zero. 1.5 is 0x3FF80000 in its upper half and passes unchanged; 0.1 loses precision.
// With hundredths, the caller passes the value already multiplied by 100.
std::uint32_t BiffWriter::rkDouble(double value, bool hundredths)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (static_cast<std::uint32_t>(bits >> 32) & ~3u) | (hundredths ? 1u : 0u);
}

// A text with its character count (one byte when `shortLength`) and, in
// BIFF8, the byte that says whether the characters take one byte or two.
std::string BiffWriter::unicode(std::string_view utf8, bool wide, bool shortLength) const
{
    std::string out;
    if (version_ < 8) {
        const std::string bytes = toWindows1252(utf8);
        if (shortLength)
            out += static_cast<char>(bytes.size());
        else
            put16(out, static_cast<std::uint16_t>(bytes.size()));
        return out + bytes;
    }
    std::u32string chars = decodeUtf8(utf8);
    std::u16string units;
    for (char32_t c : chars) {
        // Characters beyond 16 bits become a surrogate pair and count as two in the length:
        // U+1F600 leaves 0xF600, which gives D83D and DE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        // The width applies to the whole text, so one character above 0xFF makes all of them two
        // bytes. The caller can force the wide form for plain text but cannot force the narrow
        // one.
        wide = wide || c > 0xFF;
    }
    if (shortLength)
        out += static_cast<char>(units.size());
    else
        put16(out, static_cast<std::uint16_t>(units.size()));
    out += static_cast<char>(wide ? 1 : 0);
    for (char16_t u : units) {
        if (wide)
            put16(out, u);
        else
            out += static_cast<char>(u);
    }
    return out;
}

// Common path for cell records: it adds the row and column in front of the data and widens the
// sheet's used range, which stream() later writes as its dimensions. lastColumn differs from
// column only for records that cover several cells.
void BiffWriter::cellRecord(std::uint16_t type, std::uint16_t row, std::uint16_t column, std::uint16_t lastColumn,
                            std::string_view data)
{
    if (sheets_.empty())
        sheet("Planilha1");
    Sheet &s = sheets_.back();
    s.firstRow = std::min<std::uint32_t>(s.firstRow, row);
    s.lastRow = std::max<std::uint32_t>(s.lastRow, row);
    s.firstColumn = std::min(s.firstColumn, column);
    s.lastColumn = std::max(s.lastColumn, lastColumn);
    std::string body;
    put16(body, row);
    put16(body, column);
    body += data;
    // The qualified name is needed because the member function record would otherwise hide the
    // free one.
    korva::spreadsheet::test::record(s.records, type, body);
}

// Appends a raw record to the current sheet without touching its used range, so a cell written
// this way does not count in the dimensions.
BiffWriter &BiffWriter::record(std::uint16_t type, std::string_view data)
{
    if (sheets_.empty())
        sheet("Planilha1");
    korva::spreadsheet::test::record(sheets_.back().records, type, data);
    return *this;
}

BiffWriter &BiffWriter::number(std::uint16_t row, std::uint16_t column, double value, std::uint16_t style)
{
    std::string data;
    put16(data, style);
    // Copies the double as it lies in memory, which matches the file format on a little-endian
    // host.
    data.append(reinterpret_cast<const char *>(&value), 8);
    cellRecord(0x0203, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk, std::uint16_t style)
{
    std::string data;
    put16(data, style);
    put32(data, rk);
    cellRecord(0x027E, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::mulRk(std::uint16_t row, std::uint16_t firstColumn, const std::vector<std::uint32_t> &rks)
{
    std::string data;
    for (std::uint32_t value : rks) {
        put16(data, 0);
        put32(data, value);
    }
    // The last column closes the record and is derived from the count: three values from column 2
    // end at 2 + 3 - 1 = 4. The list must therefore not be empty.
    const auto last = static_cast<std::uint16_t>(firstColumn + rks.size() - 1);
    put16(data, last);
    cellRecord(0x00BD, row, firstColumn, last, data);
    return *this;
}

// In BIFF8 the cell holds an index into the shared table, and equal texts share one entry; older
// versions store the text in the cell through label(). Two cells with the same text leave one
// string but two uses, and stream() writes both counts.
BiffWriter &BiffWriter::text(std::uint16_t row, std::uint16_t column, std::string_view utf8)
{
    if (version_ < 8)
        return label(row, column, toWindows1252(utf8));
    std::uint32_t index = 0;
    while (index < strings_.size() && strings_[index] != utf8)
        ++index;
    if (index == strings_.size())
        strings_.emplace_back(utf8);
    ++stringUses_;
    std::string data;
    put16(data, 0);
    put32(data, index);
    cellRecord(0x00FD, row, column, column, data);
    return *this;
}

// Before BIFF8 the bytes go into the record untouched, so a test can supply any code page; in
// BIFF8 they must be UTF-8.
BiffWriter &BiffWriter::label(std::uint16_t row, std::uint16_t column, std::string_view bytesOrUtf8, bool wide)
{
    std::string data;
    put16(data, 0);
    if (version_ < 8) {
        put16(data, static_cast<std::uint16_t>(bytesOrUtf8.size()));
        data += bytesOrUtf8;
    } else {
        data += unicode(bytesOrUtf8, wide, false);
    }
    cellRecord(0x0204, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::boolean(std::uint16_t row, std::uint16_t column, bool value)
{
    std::string data;
    put16(data, 0);
    data += static_cast<char>(value ? 1 : 0);
    // Booleans and errors share this record type, and the last byte tells them apart: 0 here, 1 in
    // error().
    data += '\0';
    cellRecord(0x0205, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::error(std::uint16_t row, std::uint16_t column, std::uint8_t code)
{
    std::string data;
    put16(data, 0);
    data += static_cast<char>(code);
    data += '\1';
    cellRecord(0x0205, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::blank(std::uint16_t row, std::uint16_t column, std::uint16_t style)
{
    std::string data;
    put16(data, style);
    cellRecord(0x0201, row, column, column, data);
    return *this;
}

BiffWriter &BiffWriter::mulBlank(std::uint16_t row, std::uint16_t firstColumn, std::uint16_t lastColumn)
{
    std::string data;
    for (std::uint16_t c = firstColumn; c <= lastColumn; ++c)
        put16(data, 0);
    put16(data, lastColumn);
    cellRecord(0x00BE, row, firstColumn, lastColumn, data);
    return *this;
}

// Writes the same small formula whatever the result is, so a reader that returns the stored result
// can be told from one that calculates: the latter would give 1.
void BiffWriter::formulaRecord(std::uint16_t row, std::uint16_t column, std::uint16_t style, std::string_view result)
{
    std::string data;
    put16(data, style);
    data += result;
    put16(data, 0);                       // flags
    put32(data, 0);
    put16(data, 3);                       // the formula: the integer 1
    // The length is explicit because the token ends in a zero byte, where a plain literal would be
    // cut short.
    data += std::string("\x1E\x01\x00", 3);
    cellRecord(0x0006, row, column, column, data);
}

BiffWriter &BiffWriter::formula(std::uint16_t row, std::uint16_t column, double result, std::uint16_t style)
{
    formulaRecord(row, column, style, std::string_view(reinterpret_cast<const char *>(&result), 8));
    return *this;
}

namespace {
// Eight bytes standing in the place of a double. The final FF FF, which no ordinary number has
// there, marks them as something else; byte 0 then gives the kind (0 text, 1 boolean, 2 error) and
// byte 2 the value.
std::string specialResult(std::uint8_t type, std::uint8_t value)
{
    std::string r(8, '\0');
    r[0] = static_cast<char>(type);
    r[2] = static_cast<char>(value);
    r[6] = r[7] = '\xFF';
    return r;
}
}  // namespace

BiffWriter &BiffWriter::formulaText(std::uint16_t row, std::uint16_t column, std::string_view utf8)
{
    formulaRecord(row, column, 0, specialResult(0, 0));
    // The result field only says that there is a text; the text itself has to follow directly in
    // this record.
    return record(0x0207, unicode(utf8, false, false));
}

BiffWriter &BiffWriter::formulaTextWithoutString(std::uint16_t row, std::uint16_t column)
{
    formulaRecord(row, column, 0, specialResult(0, 0));
    return *this;
}

BiffWriter &BiffWriter::formulaBoolean(std::uint16_t row, std::uint16_t column, bool value)
{
    formulaRecord(row, column, 0, specialResult(1, value ? 1 : 0));
    return *this;
}

BiffWriter &BiffWriter::formulaError(std::uint16_t row, std::uint16_t column, std::uint8_t code)
{
    formulaRecord(row, column, 0, specialResult(2, code));
    return *this;
}

// Writes the workbook-wide records first and then each sheet. The sheet list comes before the
// sheets it points to, so its offsets are written as zeros and filled in once the positions are
// known.
std::string BiffWriter::stream() const
{
    const bool biff8 = version_ >= 8;
    auto bof = [&](std::uint16_t kind) {
        std::string data;
        put16(data, biff8 ? 0x0600 : 0x0500);
        put16(data, kind);
        put16(data, 0x0DBB);
        put16(data, 0x07CC);
        if (biff8) {
            put32(data, 0);
            put32(data, 0x0206);
        }
        return data;
    };
    std::string globals;
    korva::spreadsheet::test::record(globals, 0x0809, bof(0x0005));
    std::string data;
    put16(data, codePage_);
    korva::spreadsheet::test::record(globals, 0x0042, data);
    data.clear();
    put16(data, dates1904_ ? 1 : 0);
    korva::spreadsheet::test::record(globals, 0x0022, data);
    if (biff8 && recalcId_)
        korva::spreadsheet::test::record(globals, 0x01C1, std::string("\xC1\x01\x00\x00\x80\x38\x01\x00", 8));
    for (const auto &[index, code] : formats_) {
        data.clear();
        put16(data, index);
        // The length of a format code takes one byte before BIFF8 and two from then on.
        data += unicode(code, false, !biff8);
        korva::spreadsheet::test::record(globals, 0x041E, data);
    }
    for (std::uint16_t format : styles_) {
        data.clear();
        put16(data, 0);  // font
        put16(data, format);
        put16(data, 0x0001);  // a locked cell style
        data.resize(biff8 ? 20 : 16, '\0');
        korva::spreadsheet::test::record(globals, 0x00E0, data);
    }
    std::vector<std::size_t> offsetAt;
    for (const Sheet &s : sheets_) {
        data.clear();
        // Skips the four bytes of type and length that record() puts in front, to reach the offset
        // field. The position stays valid later because out begins with a copy of globals.
        offsetAt.push_back(globals.size() + 4);
        put32(data, 0);
        data += '\0';
        data += static_cast<char>(s.type);
        data += unicode(s.name, false, true);
        korva::spreadsheet::test::record(globals, 0x0085, data);
    }
    if (biff8 && !strings_.empty()) {
        // The table, cut into CONTINUE records of at most 8224 bytes; a text cut
        // in two starts its second part with the byte that gives its width.
        constexpr std::size_t kMax = 8224;
        std::vector<std::string> records(1);
        put32(records[0], stringUses_);
        put32(records[0], static_cast<std::uint32_t>(strings_.size()));
        for (const std::string &s : strings_) {
            const std::string item = unicode(s, false, false);
            const bool wide = item[2] != 0;
            // A text's three-byte head, its count and width, must not be split, and at least one
            // byte has to remain after it. A text that starts a new record needs no extra width
            // byte, since its head has one.
            if (kMax - records.back().size() < 4)
                records.emplace_back();
            records.back() += item.substr(0, 3);
            std::string_view chars = std::string_view(item).substr(3);
            while (!chars.empty()) {
                std::size_t room = kMax - records.back().size();
                // Rounds down to an even number so that a two-byte character is not cut in half:
                // with 5 bytes left, 4 are used.
                if (wide)
                    room &= ~std::size_t(1);
                if (room == 0) {
                    // The new record starts with the width byte, so the next pass finds 8223 bytes
                    // of room, or 8222 for wide text.
                    records.emplace_back(1, static_cast<char>(wide ? 1 : 0));
                    continue;
                }
                records.back() += chars.substr(0, room);
                chars.remove_prefix(std::min(room, chars.size()));
            }
        }
        korva::spreadsheet::test::record(globals, 0x00FC, records[0]);
        for (std::size_t i = 1; i < records.size(); ++i)
            korva::spreadsheet::test::record(globals, 0x003C, records[i]);
    }
    korva::spreadsheet::test::record(globals, 0x000A, "");

    std::string out = globals;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const Sheet &s = sheets_[i];
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Fills in the sheet's offset, lowest byte first, counted from the start of the stream. It
        // must be taken before the sheet's first record is appended.
        for (int b = 0; b < 4; ++b)
            out[offsetAt[i] + static_cast<std::size_t>(b)] = static_cast<char>(offset >> (8 * b) & 0xFF);
        korva::spreadsheet::test::record(out, 0x0809, bof(s.type == 2 ? 0x0020 : 0x0010));
        data.clear();
        // The first row lies above the last only while no cell has been written; the dimensions
        // are then all zero.
        const bool empty = s.firstRow > s.lastRow;
        if (biff8) {
            put32(data, empty ? 0 : s.firstRow);
            // The end is one past the last row: cells in rows 2 to 5 give 2 and 6. A cell in row
            // 65535 gives 65536, which fits the 32-bit field here but is capped at 65535 in the
            // 16-bit field of older versions.
            put32(data, empty ? 0 : s.lastRow + 1);
        } else {
            put16(data, static_cast<std::uint16_t>(empty ? 0 : s.firstRow));
            put16(data, static_cast<std::uint16_t>(empty ? 0 : std::min<std::uint32_t>(s.lastRow + 1, 0xFFFF)));
        }
        put16(data, empty ? 0 : s.firstColumn);
        put16(data, empty ? 0 : static_cast<std::uint16_t>(s.lastColumn + 1));
        put16(data, 0);
        korva::spreadsheet::test::record(out, 0x0200, data);
        out += s.records;
        korva::spreadsheet::test::record(out, 0x000A, "");
    }
    return out;
}

std::string BiffWriter::file() const
{
    // Readers find the workbook by its stream name, which changed with BIFF8.
    return compoundFile({{version_ >= 8 ? "Workbook" : "Book", stream()}});
}

// Packs a workbook with one sheet. The XML arguments are inserted unescaped, so they must be well
// formed, and workbookProperties lands before the sheets element.
std::string xlsxPackage(std::string_view sheetXml, std::string_view sharedStringsXml, std::string_view workbookProperties)
{
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string workbookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // The relationship and the part itself depend on the same condition, so a package without
    // shared strings does not refer to a missing file.
    if (!sharedStringsXml.empty())
        workbookRels += "<Relationship Id=\"rId2\" Type=\"" + rels + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    workbookRels += "</Relationships>";
    ZipWriter zip;
    zip.add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
        .add("_rels/.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"" + rels + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>")
        .add("xl/workbook.xml", "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rels + "\">" +
                                    std::string(workbookProperties) +
                                    "<sheets><sheet name=\"Planilha1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .add("xl/_rels/workbook.xml.rels", workbookRels)
        .add("xl/worksheets/sheet1.xml", std::string(sheetXml));
    if (!sharedStringsXml.empty())
        zip.add("xl/sharedStrings.xml", std::string(sharedStringsXml));
    return zip.bytes();
}

std::string odsPackage(std::string_view spreadsheetXml)
{
    ZipWriter zip;
    // OpenDocument wants the mimetype entry first and uncompressed, so that the type can be read
    // at a fixed place near the start of the file. Keep this call ahead of the others.
    zip.add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", ZipWriter::stored())
        .add("content.xml",
             "<office:document-content"
             " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
             " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
             " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
             " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
             " xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
             "<office:body><office:spreadsheet>" + std::string(spreadsheetXml) +
             "</office:spreadsheet></office:body></office:document-content>");
    return zip.bytes();
}

}  // namespace korva::spreadsheet::test
