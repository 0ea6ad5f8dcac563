#include "test_files.h"

#include <zlib.h>

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace korva::spreadsheet::test {

namespace {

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

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    static const unsigned run = std::random_device{}();
    dir_ = std::filesystem::temp_directory_path() /
           ("korva-spreadsheet-" + std::to_string(run) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::path(std::string_view name) const { return (dir_ / name).string(); }

std::string TempDir::write(std::string_view name, std::string_view bytes) const
{
    std::string file = path(name);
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

std::string deflateRaw(std::string_view data)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

ZipWriter &ZipWriter::add(std::string name, std::string_view data, Options options)
{
    Entry e;
    e.name = std::move(name);
    e.crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    e.size = options.declaredSize.value_or(static_cast<std::uint32_t>(data.size()));
    e.method = options.deflate ? 8 : 0;
    e.flags = options.encryptedFlag ? 1 : 0;
    e.stored = options.deflate ? deflateRaw(data) : std::string(data);
    entries_.push_back(std::move(e));
    return *this;
}

std::string ZipWriter::bytes() const
{
    std::string out, directory;
    for (const Entry &e : entries_) {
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
    // Sector 0 holds the allocation table, sector 1 the directory (root and
    // up to three streams), the streams follow. Streams are padded to 4096
    // bytes so that none goes to the mini stream.
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFatSector = 0xFFFFFFFD, kFree = 0xFFFFFFFF;
    if (streams.size() > 3)
        throw std::runtime_error("compoundFile: at most three streams");
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += std::string(6, '\0');
    put32(header, 0);      // directory sectors (version 3: 0)
    put32(header, 1);      // allocation table sectors
    put32(header, 1);      // first directory sector
    put32(header, 0);
    put32(header, 4096);   // mini stream cutoff
    put32(header, kEnd);   // no mini allocation table
    put32(header, 0);
    put32(header, kEnd);   // no further table lists
    put32(header, 0);
    put32(header, 0);      // the table is in sector 0
    while (header.size() < 512)
        put32(header, kFree);

    std::vector<std::string> data;
    std::vector<std::uint32_t> start;
    std::uint32_t next = 2;
    std::string fat;
    put32(fat, kFatSector);
    put32(fat, kEnd);
    for (const auto &[name, content] : streams) {
        std::string padded = content;
        if (padded.size() < 4096)
            padded.resize(4096, '\0');
        padded.resize((padded.size() + 511) / 512 * 512, '\0');
        std::uint32_t sectors = static_cast<std::uint32_t>(padded.size() / 512);
        start.push_back(next);
        for (std::uint32_t i = 0; i < sectors; ++i)
            put32(fat, i + 1 == sectors ? kEnd : next + i + 1);
        next += sectors;
        data.push_back(std::move(padded));
    }
    if (fat.size() > 512)
        throw std::runtime_error("compoundFile: streams too long");
    while (fat.size() < 512)
        put32(fat, kFree);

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
    std::string directory = entry("Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, kEnd, 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        std::uint32_t right = i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : 0xFFFFFFFF;
        directory += entry(streams[i].first, 2, right, 0xFFFFFFFF, start[i], static_cast<std::uint32_t>(data[i].size()));
    }
    while (directory.size() < 512)
        directory += entry("", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);

    std::string out = header + fat + directory;
    for (const std::string &d : data)
        out += d;
    return out;
}

std::string xlsxPackage(std::string_view sheetXml, std::string_view sharedStringsXml, std::string_view workbookProperties)
{
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string workbookRels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + rels + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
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
