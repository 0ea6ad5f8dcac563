/*
 * Opens a file, takes its size once, and then serves reads at given offsets. All reads move the
 * position of one shared stream, so calls must not overlap between threads.
 */
#include "spreadsheet/input_file.h"

#include "spreadsheet/format_error.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace korva::spreadsheet {

namespace {

// Paths are UTF-8 everywhere in the program; say so, for Windows' sake.
std::filesystem::path nativePath(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

InputFile::InputFile(const std::string &path)
{
    namespace fs = std::filesystem;
    // With ec, status() does not throw; failures other than a missing file are left for open() to
    // report.
    std::error_code ec;
    fs::file_status status = fs::status(nativePath(path), ec);
    if (status.type() == fs::file_type::not_found)
        throw FormatError(ReadError::Reason::FileNotFound, "o arquivo não existe");
    if (status.type() == fs::file_type::directory)
        throw FormatError(ReadError::Reason::CannotOpen, "o caminho é de uma pasta, não de um arquivo");
    // Cleared so that a code left by an earlier call is not taken for the reason open() failed.
    errno = 0;
    stream_.open(nativePath(path), std::ios::binary);
    if (!stream_) {
        if (errno == EACCES || errno == EPERM)
            throw FormatError(ReadError::Reason::CannotOpen, "sem permissão para ler o arquivo");
        throw FormatError(ReadError::Reason::CannotOpen, "o arquivo não pôde ser aberto");
    }
    stream_.seekg(0, std::ios::end);
    std::streamoff end = stream_.tellg();
    if (end < 0)
        throw FormatError(ReadError::Reason::CannotOpen, "o arquivo não pôde ser lido");
    size_ = static_cast<std::uint64_t>(end);
}

std::size_t InputFile::readAt(std::uint64_t offset, void *buffer, std::size_t n)
{
    if (offset >= size_ || n == 0)
        return 0;
    // A read that reached the end leaves failbit set, and seekg would then do nothing.
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(offset));
    stream_.read(static_cast<char *>(buffer), static_cast<std::streamsize>(n));
    std::streamsize got = stream_.gcount();
    if (got <= 0 && !stream_.eof())
        corrupt("erro de leitura do arquivo");
    return static_cast<std::size_t>(got);
}

void InputFile::readExactly(std::uint64_t offset, void *buffer, std::size_t n)
{
    // Comparing n with size_ - offset avoids the overflow of offset + n; the first test keeps that
    // subtraction from wrapping.
    if (offset > size_ || n > size_ - offset || readAt(offset, buffer, n) != n)
        corrupt("o arquivo está incompleto (truncado)");
}

}  // namespace korva::spreadsheet
