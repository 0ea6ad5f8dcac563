#pragma once
// Values as the data layer carries them: null, floating-point number, integer,
// text (UTF-8), date-time or blob.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::data {

// A local date and time counted in days since 1899-12-30 00:00, the fraction
// being the time of day; differences of date-times are differences in days.
struct DateTime {
    double days = 0;

    static DateTime fromDate(int year, int month, int day);
    static DateTime fromParts(int year, int month, int day, int hour, int minute, int second, int msec = 0);
    static DateTime now();  // the local clock
    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (also with 'T'); nullopt when it is none of them.
    static std::optional<DateTime> parseIso(std::string_view text);

    void toParts(int &year, int &month, int &day, int &hour, int &minute, int &second, int &msec) const;
    bool hasTime() const;
    DateTime date() const;  // the same day at 00:00
    // "YYYY-MM-DD" when there is no time of day, "YYYY-MM-DD HH:MM:SS" otherwise.
    std::string toIso() const;

    friend bool operator==(DateTime a, DateTime b) { return a.days == b.days; }
    friend auto operator<=>(DateTime a, DateTime b) { return a.days <=> b.days; }
};

using Blob = std::vector<unsigned char>;

enum class ValueType { Null, Float, Integer, Text, DateTime, Blob };

// Storage for the text of fetched rows: text cells of a dataset point here
// instead of owning a heap block each. Chunks never move.
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena &) = delete;
    TextArena &operator=(const TextArena &) = delete;
    ~TextArena() { clear(); }
    std::string_view store(std::string_view text)
    {
        if (text.empty() || text.size() > left_) return storeElsewhere(text);
        char *p = next_;
        std::memcpy(p, text.data(), text.size());
        next_ += text.size();
        left_ -= text.size();
        return {p, text.size()};
    }
    void clear();

private:
    // In a new chunk, or apart when the text is too large for one.
    std::string_view storeElsewhere(std::string_view text);
    std::vector<char *> pooled_;                   // chunks of the shared pool
    std::vector<std::unique_ptr<char[]>> large_;   // texts over a quarter of a chunk that did not fit
    char *next_ = nullptr;                         // the free end of the current chunk
    std::size_t left_ = 0;
};

// A value in 16 bytes: numbers and dates inline, text of up to 14 bytes inline,
// longer text and blobs on the heap. A value copied or moved out of a dataset
// always owns its text.
class Value {
public:
    Value() noexcept { tag_ = kNull; }
    Value(std::nullptr_t) noexcept : Value() {}
    Value(double v) noexcept { setPod(kFloat, v); }
    Value(std::int64_t v) noexcept { setPod(kInteger, v); }
    Value(int v) noexcept { setPod(kInteger, static_cast<std::int64_t>(v)); }
    Value(std::string_view v) { setText(v); }
    Value(const std::string &v) { setText(v); }
    Value(const char *v) { setText(v); }
    Value(DateTime v) noexcept { setPod(kDate, v.days); }
    Value(const Blob &v);
    // Becomes text kept in `arena`, which must outlive the value (dataset cells only).
    void setBorrowed(std::string_view text, TextArena &arena)
    {
        release();
        if (text.size() <= 14 || text.size() > 0xffffffffu) {
            setText(text);
            return;
        }
        const std::string_view kept = arena.store(text);
        const char *p = kept.data();
        const auto n = static_cast<std::uint32_t>(kept.size());
        std::memcpy(bytes_, &p, 8);
        std::memcpy(bytes_ + 8, &n, 4);
        tag_ = kBorrowedText;
    }
    // Set in place, with no value made first and moved in: what the drivers
    // write into the cells of every row they read.
    void setNull() noexcept { release(); }
    void setFloat(double v) noexcept
    {
        release();
        setPod(kFloat, v);
    }
    void setDateTime(DateTime v) noexcept
    {
        release();
        setPod(kDate, v.days);
    }
    // Becomes a copy of a dataset's cell for the dataset's own records of its
    // rows (as read, as written): text kept in the dataset's arena is shared,
    // not copied, so the copy must not outlive the dataset's rows either.
    // Copied or moved again, it owns its text as every other value does.
    void copyCell(const Value &cell)
    {
        if (this == &cell) return;
        release();
        if (cell.tag_ == kBorrowedText) {
            std::memcpy(bytes_, cell.bytes_, sizeof bytes_);
            tag_ = kBorrowedText;
        } else {
            copyFrom(cell);
        }
    }

    Value(const Value &o) { copyFrom(o); }
    Value(Value &&o) noexcept { moveFrom(o); }
    Value &operator=(const Value &o)
    {
        if (this != &o) {
            Value t(o);
            release();
            moveFrom(t);
        }
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            release();
            moveFrom(o);
        }
        return *this;
    }
    ~Value() { release(); }

    ValueType type() const
    {
        switch (tag_) {
        case kNull: return ValueType::Null;
        case kFloat: return ValueType::Float;
        case kInteger: return ValueType::Integer;
        case kDate: return ValueType::DateTime;
        case kBlob: return ValueType::Blob;
        default: return ValueType::Text;
        }
    }
    bool isNull() const { return tag_ == kNull; }

    // Conversions. Null gives empty text, 0 or the zero date; text that is no
    // number (or no date) throws ConversionError.
    std::string toText() const;
    double toFloat() const { return tag_ == kFloat || tag_ == kDate ? pod<double>() : convertToFloat(); }
    std::int64_t toInteger() const;
    DateTime toDateTime() const;
    Blob toBlob() const;
    bool toBool() const;

    // The text without a copy; nullopt when the value is no text.
    std::optional<std::string_view> text() const
    {
        switch (tag_) {
        case kSmallText: return std::string_view(reinterpret_cast<const char *>(bytes_), bytes_[14]);
        case kHeapText: return std::string_view(heap()->data, heap()->size);
        case kBorrowedText: {
            std::uint32_t n;
            std::memcpy(&n, bytes_ + 8, 4);
            return std::string_view(pod<const char *>(), n);
        }
        default: return std::nullopt;
        }
    }
    // The bytes of a blob without a copy; empty when the value is no blob.
    std::string_view blobBytes() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    enum : unsigned char { kNull, kFloat, kInteger, kDate, kSmallText, kHeapText, kBorrowedText, kBlob };
    struct Heap {
        std::size_t size;
        char data[1];
    };
    template <class T> void setPod(unsigned char tag, T v) noexcept
    {
        static_assert(sizeof(T) == 8);
        std::memcpy(bytes_, &v, 8);
        tag_ = tag;
    }
    template <class T> T pod() const noexcept
    {
        T v;
        std::memcpy(&v, bytes_, 8);
        return v;
    }
    Heap *heap() const { return pod<Heap *>(); }
    void setText(std::string_view v);
    void setHeap(unsigned char tag, const char *p, std::size_t n);
    double convertToFloat() const;
    // Numbers, dates and short text are copied as they stand; the rest owns a
    // heap block of its own.
    void copyFrom(const Value &o)
    {
        if (o.tag_ >= kHeapText) {
            copyStored(o);
            return;
        }
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        tag_ = o.tag_;
    }
    void copyStored(const Value &o);
    void moveFrom(Value &o) noexcept
    {
        if (o.tag_ == kBorrowedText) {
            moveBorrowed(o);
            return;
        }
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        tag_ = o.tag_;
        o.tag_ = kNull;
    }
    void moveBorrowed(const Value &o) noexcept;
    void release() noexcept
    {
        if (tag_ == kHeapText || tag_ == kBlob) ::operator delete(heap());
        tag_ = kNull;
    }

    // Zeroed at first so that copying a null or a number copies no
    // undefined bytes (one 16-byte store with the tag).
    alignas(8) unsigned char bytes_[15] = {};
    unsigned char tag_;
};
static_assert(sizeof(Value) == 16);

// Number formatting without exponent or trailing zeros ("12", "0.5", "-3.25").
std::string formatNumber(double v);
// A number read from text: optional blanks, sign, digits, '.' and digits, exponent.
std::optional<double> parseNumber(std::string_view text);

}  // namespace korva::data
