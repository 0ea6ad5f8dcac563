/*
 * Opens a zip package through libzip on top of an InputFile, lists its parts and inflates them one
 * by one. The constructor gives libzip a Source, whose callback turns libzip's commands into reads
 * at an offset it keeps, then copies the directory into entries_ and refuses repeated names.
 * find() picks an Entry; read() streams it to a sink and holds the output to the declared size;
 * readAll() joins the pieces. libzip's error codes pass through failed(), which throws. The
 * InputFile is held by reference, so it must outlive the archive.
 */
#include "spreadsheet/zip_archive.h"

#include "spreadsheet/format_error.h"
#include "spreadsheet/text_encoding.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <new>

namespace korva::spreadsheet {

namespace {

// Checked before entries_ is reserved, so a huge declared count cannot claim memory first.
constexpr zip_int64_t kMaxEntries = 1'000'000;
constexpr std::size_t kChunk = 256 * 1024;

[[noreturn]] void damaged() { corrupt("o arquivo compactado está danificado ou incompleto"); }

// Turns a libzip error code into an exception and never returns. `part` is empty while the archive
// itself is being opened; codes without a case of their own, a checksum mismatch among them, count
// as damage.
[[noreturn]] void failed(int code, const std::string &part)
{
    switch (code) {
    case ZIP_ER_MEMORY:
        throw std::bad_alloc();
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        throw FormatError(ReadError::Reason::Encrypted, "o arquivo compactado está protegido por senha");
    case ZIP_ER_COMPNOTSUPP:
        throw FormatError(ReadError::Reason::Unsupported, "a parte \"" + part + "\" usa um método de compressão não suportado");
    default:
        damaged();
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

}  // namespace

// libzip reads the workbook through this, so that the file is opened once, by
// the same code as every other format, with its name in UTF-8 on any system.
struct ZipArchive::Source {
    InputFile &file;
    std::uint64_t offset = 0;
    // Holds the last failure until libzip asks for it with ZIP_SOURCE_ERROR; returning -1 alone
    // tells it nothing of the cause.
    zip_error_t error{};

    explicit Source(InputFile &f) : file(f) { zip_error_init(&error); }
    ~Source() { zip_error_fini(&error); }

    static zip_int64_t callback(void *user, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<Source *>(user);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->offset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            // No exception may cross libzip's C frames.
            try {
                // A request is capped at 1 GiB (1u << 30), which fits std::size_t even where that
                // is 32 bits. The offset moves only after readAt has returned, so a failed read
                // leaves the position as it was.
                const std::size_t n = self->file.readAt(self->offset, data, static_cast<std::size_t>(std::min<zip_uint64_t>(length, 1u << 30)));
                self->offset += n;
                return static_cast<zip_int64_t>(n);
            } catch (...) {
                zip_error_set(&self->error, ZIP_ER_READ, 0);
                return -1;
            }
        // Nothing to release: the Source belongs to the archive's source_, and the file to whoever
        // opened it.
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            stat->size = self->file.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, length);
        case ZIP_SOURCE_SEEK: {
            // Works out the new position from the current one and the file size; a bad request
            // gives a negative result with the reason in `error`, and the old offset stays.
            const zip_int64_t at = zip_source_seek_compute_offset(self->offset, self->file.size(), data, length, &self->error);
            if (at < 0)
                return -1;
            self->offset = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(self->offset);
        case ZIP_SOURCE_SUPPORTS:
            // No write command is listed, so libzip treats the source as read-only. The -1 ends
            // the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

ZipArchive::ZipArchive(InputFile &file) : source_(std::make_unique<Source>(file))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_function_create(Source::callback, source_.get(), &error);
    if (source)
        zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    // Taken out before zip_error_fini, as it decides below which exception is thrown.
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!zip_) {
        // libzip owns the source only once the open succeeds; until then it is freed here.
        // zip_source_free accepts null, which covers a source that could not be created.
        zip_source_free(source);
        failed(code, {});
    }

    const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
    if (count < 0)
        damaged();
    if (count > kMaxEntries)
        tooLarge("o arquivo compactado tem partes demais");
    entries_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // ZIP_FL_ENC_RAW gives the name's bytes as stored, without libzip converting them.
        if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &stat) != 0 || !stat.name)
            damaged();
        Entry entry;
        entry.name = stat.name;
        // Some Windows tools write part names with backslashes.
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        entry.size = stat.size;
        // read() opens the part by this index, so changing the slashes in `name` does not keep it
        // from being found.
        entry.index = static_cast<std::uint64_t>(i);
        entry.method = stat.comp_method;
        entry.encrypted = stat.encryption_method != ZIP_EM_NONE;
        entries_.push_back(std::move(entry));
    }

    // Two parts of one name (package names ignore case): which one the
    // producer meant cannot be told, and readers disagree on it.
    std::vector<std::string> names;
    names.reserve(entries_.size());
    // The slashes are already uniform here, so "xl\a.xml" and "XL/A.xml" both become "xl/a.xml"
    // and collide. Sorting a copy puts equal names side by side and leaves entries_ in directory
    // order.
    for (const Entry &entry : entries_)
        names.push_back(lowerAscii(entry.name));
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        corrupt("o arquivo compactado tem mais de uma parte com o nome \"" + *twice + "\"");
}

// Defined where Source is a complete type, as unique_ptr needs. Members go in reverse order of
// declaration: zip_ first, since discarding it still calls the Source, then source_. Swapping the
// two declarations would leave libzip with a dangling pointer.
ZipArchive::~ZipArchive() = default;

void ZipArchive::Discard::operator()(zip_t *archive) const { zip_discard(archive); }

// An exact match anywhere in the list wins over one that differs in case, hence two passes. The
// pointer leads into entries_, which does not change after construction, and is good for as long
// as the archive lives.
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
    if (entry.encrypted)
        throw FormatError(ReadError::Reason::Encrypted, "o arquivo compactado está protegido por senha");
    if (entry.method != ZIP_CM_STORE && entry.method != ZIP_CM_DEFLATE)
        throw FormatError(ReadError::Reason::Unsupported,
                          "a parte \"" + entry.name + "\" usa um método de compressão não suportado");
    // Refuses on the declared size before anything is inflated. The loop below then stops a part
    // that outgrows that size, so the two checks together enforce `limit`. The message shifts by
    // 20 bits to get megabytes: 314572800 bytes read as 300 MB.
    if (entry.size > limit)
        tooLarge("a parte \"" + entry.name + "\" é grande demais (" + std::to_string(entry.size >> 20) + " MB)");

    // The deleter closes the part on each way out, including an exception thrown by the sink.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> part(zip_fopen_index(zip_.get(), entry.index, 0), zip_fclose);
    if (!part)
        failed(zip_error_code_zip(zip_get_error(zip_.get())), entry.name);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    std::uint64_t produced = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(part.get(), buffer.get(), kChunk);
        if (n < 0)
            failed(zip_error_code_zip(zip_file_get_error(part.get())), entry.name);
        if (n == 0)
            break;
        // Counted before the sink sees the piece, so bytes beyond the declared size are not handed
        // over.
        produced += static_cast<std::uint64_t>(n);
        // Never more than `limit`: checked above.
        if (produced > entry.size)
            damaged();
        // The buffer is reused for the next piece, so a sink must copy what it keeps. Stopping
        // early skips both the checksum and the final size comparison; a caller that needs them
        // has to return true to the end.
        if (!sink(std::string_view(buffer.get(), static_cast<std::size_t>(n))))
            return;
    }
    // libzip has checked the checksum on reaching the end.
    if (produced != entry.size)
        damaged();
}

std::string ZipArchive::readAll(const Entry &entry, std::uint64_t limit)
{
    std::string data;
    read(entry, [&](std::string_view piece) { data.append(piece); return true; }, limit);
    return data;
}

}  // namespace korva::spreadsheet
