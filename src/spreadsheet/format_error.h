#pragma once
// How the readers report a failure before the file's name is known to them;
// readFirstSheet turns it into a ReadError that names the file.

#include "spreadsheet/sheet.h"

#include <string>

namespace korva::spreadsheet {

class FormatError : public std::runtime_error {
public:
    FormatError(ReadError::Reason reason, const std::string &detail)
        : std::runtime_error(detail), reason_(reason) {}
    ReadError::Reason reason() const { return reason_; }

private:
    ReadError::Reason reason_;
};

[[noreturn]] inline void corrupt(const std::string &detail)
{
    throw FormatError(ReadError::Reason::Corrupt, detail);
}

[[noreturn]] inline void tooLarge(const std::string &detail)
{
    throw FormatError(ReadError::Reason::TooLarge, detail);
}

}  // namespace korva::spreadsheet
