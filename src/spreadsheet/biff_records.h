#pragma once
// The record layer of an .xls workbook stream (BIFF5 and BIFF8): records one
// after another, and the fields and texts in them, which may run on into the
// CONTINUE records that follow a record longer than 8,224 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva::spreadsheet {

struct BiffRecord {
    std::uint16_t type = 0;
    const unsigned char *data = nullptr;
    std::size_t size = 0;
};

inline constexpr std::uint16_t kBiffContinue = 0x003C;

std::uint16_t biff16(const unsigned char *p);
std::uint32_t biff32(const unsigned char *p);

// Throws FormatError (Corrupt).
[[noreturn]] void biffDamaged();

class BiffRecords {
public:
    BiffRecords(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
    // False at the end of the stream; throws for a record that runs past it.
    bool next(BiffRecord &record);
    bool peek(BiffRecord &record) const;

private:
    std::string_view stream_;
    std::size_t at_;
};

// Reads a record and the CONTINUE records after it as one run of fields.
// Every read past the end throws FormatError (Corrupt).
class BiffReader {
public:
    // `records` stands just after `first`.
    BiffReader(const BiffRecord &first, BiffRecords &records, std::size_t skip = 0);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::size_t n);
    // True when the record and its CONTINUE records have nothing more.
    bool atEnd();

    // `count` characters of one byte (the low byte of UTF-16) or two
    // (UTF-16LE), appended to `out` as UTF-8 when it is given. A text cut by a
    // CONTINUE record carries on there after a byte that gives the width of
    // the rest.
    void characters(std::size_t count, bool wide, std::string *out);
    // A BIFF8 text with its length (8 or 16 bits), option byte, and the
    // formatting runs and phonetic data that may follow its characters.
    void unicodeString(bool shortLength, std::string *out);

private:
    bool nextContinue();

    BiffRecords &records_;
    const unsigned char *data_;
    std::size_t left_;
};

}  // namespace korva::spreadsheet
