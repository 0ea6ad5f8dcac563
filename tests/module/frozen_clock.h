#pragma once
// A server clock that a test sets: SQLite's "now" comes from its file-system
// layer, so a copy of the default layer with another clock, made the default,
// gives every connection opened afterwards in this process that clock. Only
// the clock differs; files are read and written as always.

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>

namespace korva::test {

class FrozenSqliteClock {
public:
    // Freezes "now" at the given UTC time, counted in milliseconds since 1970.
    explicit FrozenSqliteClock(std::int64_t unixMs)
    {
        sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
        if (!base || base->iVersion < 2) throw std::runtime_error("no SQLite file-system layer with a clock to replace");
        vfs_ = *base;
        vfs_.zName = "korva-frozen-clock";
        vfs_.xCurrentTimeInt64 = &currentTime;
        vfs_.xCurrentTime = &currentTimeDays;
        frozenJulianMs() = unixMs + kUnixEpochJulianMs;
        if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("cannot register the frozen clock");
    }
    // Connections opened meanwhile must be closed before.
    ~FrozenSqliteClock() { sqlite3_vfs_unregister(&vfs_); }
    FrozenSqliteClock(const FrozenSqliteClock &) = delete;
    FrozenSqliteClock &operator=(const FrozenSqliteClock &) = delete;

private:
    static constexpr std::int64_t kUnixEpochJulianMs = 210866760000000LL;

    static std::int64_t &frozenJulianMs()
    {
        static std::int64_t ms = 0;
        return ms;
    }
    static int currentTime(sqlite3_vfs *, sqlite3_int64 *out)
    {
        *out = frozenJulianMs();
        return SQLITE_OK;
    }
    static int currentTimeDays(sqlite3_vfs *, double *out)
    {
        *out = static_cast<double>(frozenJulianMs()) / 86400000.0;
        return SQLITE_OK;
    }

    sqlite3_vfs vfs_{};
};

}  // namespace korva::test
