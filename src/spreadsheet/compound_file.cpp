/*
 * Opens an OLE compound file, a small file system inside one file, and returns whole streams from
 * it. The constructor loads the allocation table first, because the directory and the mini table
 * are reached through it. Later, readStream finds a top-level entry by name, follows its sector
 * numbers with chain() and joins the bytes. They are read from the InputFile at that moment, which
 * is held by reference and so must outlive this object. Broken structure ends in a FormatError,
 * not in a partial result.
 */
#include "spreadsheet/compound_file.h"

#include "spreadsheet/format_error.h"

#include <algorithm>
#include <cstring>

namespace korva::spreadsheet {

namespace {

// The literal carries a ninth byte, its closing zero, so comparisons give the length 8 themselves.
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The largest number that can be a real sector; the values above it are markers such as the two
// before.
constexpr std::uint32_t kMaxSector = 0xFFFFFFFA;

std::uint16_t u16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void damaged() { corrupt("a estrutura interna do arquivo está danificada"); }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool hasCompoundFileSignature(std::string_view head)
{
    return head.size() >= 8 && head.compare(0, 8, std::string_view(kSignature, 8)) == 0;
}

CompoundFile::CompoundFile(InputFile &file) : file_(file)
{
    unsigned char header[512];
    file.readExactly(0, header, sizeof header);
    if (std::memcmp(header, kSignature, 8) != 0)
        damaged();
    sectorShift_ = u16(header + 30);
    if (sectorShift_ != 9 && sectorShift_ != 12)
        damaged();
    const std::size_t sectorSize = std::size_t(1) << sectorShift_;
    const std::uint32_t fatSectors = u32(header + 44);
    const std::uint32_t firstDirectory = u32(header + 48);
    miniCutoff_ = u32(header + 56);
    const std::uint32_t firstMiniFat = u32(header + 60);
    std::uint32_t nextDifat = u32(header + 68);
    std::uint32_t difatSectors = u32(header + 72);

    const std::uint64_t sectorCount = file.size() >> sectorShift_;
    // Both counts come from the file, so they are held against its size before they drive the
    // loops and the reserve of fat_.
    if (fatSectors > sectorCount + 1 || difatSectors > sectorCount + 1)
        damaged();

    // The allocation table's own sectors: 109 listed in the header, the rest
    // in a chain of further list sectors.
    std::vector<std::uint32_t> fatSectorList;
    for (int i = 0; i < 109 && fatSectorList.size() < fatSectors; ++i)
        fatSectorList.push_back(u32(header + 76 + 4 * i));
    std::vector<unsigned char> sector(sectorSize);
    // difatSectors runs down as well, so list sectors that point back at each other cannot loop
    // forever. Sector n starts at byte (n + 1) << sectorShift_, as the header takes the first
    // place: with 512-byte sectors, sector 3 is at 2048.
    while (fatSectorList.size() < fatSectors && difatSectors-- > 0 && nextDifat <= kMaxSector) {
        file.readExactly((std::uint64_t(nextDifat) + 1) << sectorShift_, sector.data(), sectorSize);
        // The last four bytes are the number of the next list sector, so 512 bytes give 127
        // entries.
        for (std::size_t i = 0; i + 4 < sectorSize && fatSectorList.size() < fatSectors; i += 4)
            fatSectorList.push_back(u32(&sector[i]));
        nextDifat = u32(&sector[sectorSize - 4]);
    }
    if (fatSectorList.size() < fatSectors)
        damaged();
    fat_.reserve(fatSectorList.size() * sectorSize / 4);
    for (std::uint32_t s : fatSectorList) {
        if (s > kMaxSector)
            damaged();
        file.readExactly((std::uint64_t(s) + 1) << sectorShift_, sector.data(), sectorSize);
        for (std::size_t i = 0; i < sectorSize; i += 4)
            fat_.push_back(u32(&sector[i]));
    }

    std::string directory;
    for (std::uint32_t s : chain(firstDirectory, fat_)) {
        directory.resize(directory.size() + sectorSize);
        file.readExactly((std::uint64_t(s) + 1) << sectorShift_, directory.data() + directory.size() - sectorSize, sectorSize);
    }
    for (std::size_t at = 0; at + 128 <= directory.size(); at += 128) {
        const auto *e = reinterpret_cast<const unsigned char *>(directory.data() + at);
        DirectoryEntry entry;
        // The length is in bytes; the cap at 64, the width of the name field, keeps a bad length
        // from running into the fields behind it.
        std::size_t nameBytes = std::min<std::size_t>(u16(e + 64), 64);
        for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
            std::uint16_t c = u16(e + i);
            if (c == 0)
                break;
            entry.name += c < 0x80 ? static_cast<char>(c) : '?';
        }
        entry.type = e[66];
        entry.left = u32(e + 68);
        entry.right = u32(e + 72);
        entry.child = u32(e + 76);
        entry.start = u32(e + 116);
        // With 512-byte sectors the upper half of the size may hold leftovers, so it counts only
        // with 4096-byte ones.
        entry.size = u32(e + 120) | (sectorShift_ == 12 ? std::uint64_t(u32(e + 124)) << 32 : 0);
        directory_.push_back(std::move(entry));
    }
    if (directory_.empty() || directory_[0].type != 5)
        damaged();

    // The root's children form a tree through left and right siblings.
    std::vector<std::uint32_t> pending{directory_[0].child};
    std::vector<bool> seen(directory_.size());
    while (!pending.empty()) {
        std::uint32_t i = pending.back();
        pending.pop_back();
        if (i == kNoStream)
            continue;
        // An entry met twice means a loop or a shared branch. kNoStream is handled before this,
        // since its value would fail the range check too.
        if (i >= directory_.size() || seen[i])
            damaged();
        seen[i] = true;
        topLevel_.push_back(i);
        // Only siblings are followed, never child, so the contents of nested storages stay out of
        // topLevel_.
        pending.push_back(directory_[i].left);
        pending.push_back(directory_[i].right);
    }
    // In directory order, the lowest index wins in topLevel() when names match, whatever the shape
    // of the tree.
    std::sort(topLevel_.begin(), topLevel_.end());

    if (firstMiniFat <= kMaxSector) {
        for (std::uint32_t s : chain(firstMiniFat, fat_)) {
            file.readExactly((std::uint64_t(s) + 1) << sectorShift_, sector.data(), sectorSize);
            for (std::size_t i = 0; i < sectorSize; i += 4)
                miniFat_.push_back(u32(&sector[i]));
        }
    }
}

// Lists the sectors of a chain in order: start 3 with table[3] = 4 and table[4] = kEndOfChain
// gives 3, 4. A start of kEndOfChain gives an empty list.
std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t> &table) const
{
    std::vector<std::uint32_t> sectors;
    std::uint32_t s = start;
    while (s != kEndOfChain) {
        // A chain longer than the table loops.
        if (s >= table.size() || sectors.size() >= table.size())
            damaged();
        sectors.push_back(s);
        s = table[s];
    }
    return sectors;
}

const CompoundFile::DirectoryEntry *CompoundFile::topLevel(std::string_view name) const
{
    for (std::uint32_t i : topLevel_)
        if (directory_[i].type == 2 && sameName(directory_[i].name, name))
            return &directory_[i];
    return nullptr;
}

bool CompoundFile::hasStream(std::string_view name) const { return topLevel(name) != nullptr; }

std::string CompoundFile::readStream(std::string_view name, std::uint64_t limit) const
{
    const DirectoryEntry *entry = topLevel(name);
    if (!entry)
        damaged();
    if (entry->size > limit)
        tooLarge("o fluxo \"" + std::string(name) + "\" passa de " + std::to_string(limit >> 20) + " MB");
    // This also bounds the reserve below. The limit is checked first, so a size beyond both is
    // reported as too large.
    if (entry->size > file_.size())
        damaged();
    const std::size_t size = static_cast<std::size_t>(entry->size);
    std::string data;
    data.reserve(size);
    if (entry->size < miniCutoff_) {
        // Small streams live in 64-byte pieces inside the root's own stream.
        const DirectoryEntry &root = directory_[0];
        std::vector<std::uint32_t> rootSectors = chain(root.start, fat_);
        const std::size_t sectorSize = std::size_t(1) << sectorShift_;
        char piece[64];
        // miniFat_ orders the pieces and rootSectors places them in the file. With 512-byte
        // sectors, piece 9 has offset 576: the root's sector 1, byte 64. A 100-byte stream takes
        // 64 bytes from its first piece and 36 from its second.
        for (std::uint32_t mini : chain(entry->start, miniFat_)) {
            if (data.size() >= size)
                break;
            std::uint64_t offset = std::uint64_t(mini) * 64;
            std::size_t index = static_cast<std::size_t>(offset / sectorSize);
            if (index >= rootSectors.size())
                damaged();
            file_.readExactly(((std::uint64_t(rootSectors[index]) + 1) << sectorShift_) + offset % sectorSize, piece, 64);
            data.append(piece, std::min<std::size_t>(64, size - data.size()));
        }
    } else {
        const std::size_t sectorSize = std::size_t(1) << sectorShift_;
        std::vector<char> buffer(sectorSize);
        for (std::uint32_t s : chain(entry->start, fat_)) {
            if (data.size() >= size)
                break;
            // Only the bytes still needed are read, so the file may end right after the stream,
            // inside its last sector.
            std::size_t n = std::min(sectorSize, size - data.size());
            file_.readExactly((std::uint64_t(s) + 1) << sectorShift_, buffer.data(), n);
            data.append(buffer.data(), n);
        }
    }
    // A chain longer than the size is cut off above; a shorter one leaves the stream incomplete.
    if (data.size() != size)
        damaged();
    return data;
}

}  // namespace korva::spreadsheet
