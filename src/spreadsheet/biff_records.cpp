/*
 * Walks a workbook stream record by record and reads values that may run on into CONTINUE records.
 * BiffRecords keeps the position in the stream; BiffReader reads one record's body and takes
 * following CONTINUE records from that same BiffRecords. Once a value is read, the caller's next
 * record is therefore the one after the continuations used. Lengths are checked before bytes are
 * read, and a mismatch ends in biffDamaged.
 */
#include "spreadsheet/biff_records.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/sheet_builder.h"
#include "spreadsheet/text_encoding.h"

#include <algorithm>

namespace korva::spreadsheet {

std::uint16_t biff16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t biff32(const unsigned char *p)
{
    // Each byte is widened to unsigned first, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void biffDamaged() { corrupt("os registros internos da pasta de trabalho estão danificados"); }

bool BiffRecords::next(BiffRecord &record)
{
    // A tail too short for the four-byte header counts as the end, whereas a body that overruns
    // the stream is damage.
    if (at_ + 4 > stream_.size())
        return false;
    const auto *h = reinterpret_cast<const unsigned char *>(stream_.data() + at_);
    record.type = biff16(h);
    record.size = biff16(h + 2);
    if (at_ + 4 + record.size > stream_.size())
        biffDamaged();
    record.data = h + 4;
    at_ += 4 + record.size;
    return true;
}

bool BiffRecords::peek(BiffRecord &record) const
{
    // Reads through a copy, so the real position stays put.
    BiffRecords copy = *this;
    return copy.next(record);
}

BiffReader::BiffReader(const BiffRecord &first, BiffRecords &records, std::size_t skip)
    : records_(records), data_(first.data), left_(first.size)
{
    if (skip > left_)
        biffDamaged();
    data_ += skip;
    left_ -= skip;
}

bool BiffReader::nextContinue()
{
    BiffRecord record;
    // Peeks first, so that a record of another type is left for the caller.
    if (!records_.peek(record) || record.type != kBiffContinue)
        return false;
    records_.next(record);
    data_ = record.data;
    left_ = record.size;
    return true;
}

bool BiffReader::atEnd()
{
    // Not a pure test: it moves on to the next CONTINUE record, passing over empty ones.
    while (left_ == 0)
        if (!nextContinue())
            return true;
    return false;
}

std::uint8_t BiffReader::u8()
{
    if (atEnd())
        biffDamaged();
    --left_;
    return *data_++;
}

std::uint16_t BiffReader::u16()
{
    // Reading byte by byte lets a number straddle two records.
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | u8() << 8);
}

std::uint32_t BiffReader::u32()
{
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
}

void BiffReader::skip(std::size_t n)
{
    while (n > 0) {
        if (atEnd())
            biffDamaged();
        const std::size_t step = std::min(n, left_);
        data_ += step;
        left_ -= step;
        n -= step;
    }
}

void BiffReader::characters(std::size_t count, bool wide, std::string *out)
{
    while (count > 0) {
        const std::size_t fits = std::min(count, wide ? left_ / 2 : left_);
        if (out) {
            // Cells keep at most kMaxCellTextBytes; the rest is only skipped.
            const std::size_t kept = out->size() > kMaxCellTextBytes ? 0 : fits;
            if (wide)
                appendCapped(*out, utf16ToUtf8(std::string_view(reinterpret_cast<const char *>(data_), kept * 2), false));
            else
                for (std::size_t i = 0; i < kept; ++i)
                    appendUtf8(*out, data_[i]);
        }
        const std::size_t used = wide ? fits * 2 : fits;
        data_ += used;
        left_ -= used;
        count -= fits;
        if (count == 0)
            return;
        if (!nextContinue() || left_ == 0)
            biffDamaged();
        // Each continuation of the text starts with a flag byte that sets the width anew. With 10
        // narrow characters and 6 bytes left, 6 are read here; if the flag says wide, the other 4
        // take 8 bytes.
        wide = (*data_ & 1) != 0;
        ++data_;
        --left_;
    }
}

void BiffReader::unicodeString(bool shortLength, std::string *out)
{
    const std::size_t count = shortLength ? u8() : u16();
    const std::uint8_t options = u8();
    // The optional counts precede the text but their data follows it, so both must be read now, in
    // this order. With 2 runs, 8 bytes are skipped after the characters.
    const std::size_t runs = options & 0x08 ? u16() : 0;
    const std::size_t phonetic = options & 0x04 ? u32() : 0;
    characters(count, (options & 0x01) != 0, out);
    skip(runs * 4);
    skip(phonetic);
}

}  // namespace korva::spreadsheet
