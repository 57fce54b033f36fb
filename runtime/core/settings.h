#pragma once
// The runtime's part of the settings block (section STARTER of settings.ini,
// or of Language.ini without one), and the copy buffer whose size the
// command line sets.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace halvora {

struct TSettings {
    bool AnyLog = false;
    std::string CounterFile;  // empty: counting is off
    bool FlagStop = false;
    bool FlagCreateAll = false;
    std::string FlagFolder;  // ends in "/", or empty for no flag files
    std::int32_t CloseErrorsDialog = 0;
    // The login for share paths (SHARE_CREDENTIALS): a credentials file in
    // smbclient's format; empty for a Kerberos ticket or a guest.
    std::string ShareCredentials;
};

inline constexpr const char* kTotalsFileName = "total.txt";
// BACKUP_COUNTER's value (any case) that turns counting off, for a site with
// no writable place for the totals (the package's default): an empty value
// still means total.txt in the program folder.
inline constexpr std::string_view kCountingOffValue = "NONE";

// Reads the settings with LangText; exeDir ends in "/". A CLOSE_ERRORS_DIALOG
// that is not a whole number counts as 0 (the error list stays open).
TSettings ReadSettings(const std::string& exeDir);

// The copy buffer, allocated once for the run.
class CopyBuffer {
public:
    // Empty (and false) when size is below 1 or the memory cannot be had.
    static CopyBuffer Allocate(std::int64_t size);
    explicit operator bool() const { return data_ != nullptr; }
    char* data() const { return data_.get(); }
    std::int64_t size() const { return size_; }

private:
    std::unique_ptr<char[]> data_;
    std::int64_t size_ = 0;
};

}  // namespace halvora
