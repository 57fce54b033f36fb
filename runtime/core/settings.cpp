/*
 * Reads the run's settings into a TSettings, with fallbacks for missing values, and allocates the
 * copy buffer. A value counts as missing when it is empty or contains PARROR in any case.
 */
#include "runtime/core/settings.h"

#include <new>

#include "common/core/ascii.h"
#include "common/core/language.h"

namespace halvora {

namespace {
std::string Setting(const char* key) { return SettingText(key); }
bool MissingValue(const std::string& value) {
    return value.empty() || Contains(UpperCase(value), "PARROR");
}
}  // namespace

TSettings ReadSettings(const std::string& exeDir) {
    TSettings s;
    s.AnyLog = false;

    s.CounterFile = Setting("BACKUP_COUNTER");
    if (UpperCase(Trim(s.CounterFile)) == kCountingOffValue) {
        s.CounterFile.clear();
    } else if (MissingValue(s.CounterFile)) {
        s.CounterFile = exeDir + kTotalsFileName;
    }

    s.FlagStop = UpperCase(Setting("BACKUP_FLAG_STOP")) == "TRUE";
    s.FlagCreateAll = UpperCase(Setting("BACKUP_FLAG_CREATE_ALL")) == "TRUE";

    s.FlagFolder = Setting("BACKUP_FLAG_FILE");
    // An empty value goes this way, so back() below has a character to read.
    if (MissingValue(s.FlagFolder)) {
        s.FlagFolder.clear();
    } else if (s.FlagFolder.back() != '/') {
        s.FlagFolder += '/';
    }

    s.ShareCredentials = Setting("SHARE_CREDENTIALS");
    if (MissingValue(s.ShareCredentials)) s.ShareCredentials.clear();

    std::string close = Setting("CLOSE_ERRORS_DIALOG");
    int seconds = 0;
    // seconds is copied over only after a successful parse, so a bad value leaves the default 0.
    if (!MissingValue(close) && ParseInt32(Trim(close), seconds)) s.CloseErrorsDialog = seconds;
    return s;
}

CopyBuffer CopyBuffer::Allocate(std::int64_t size) {
    CopyBuffer buffer;
    if (size < 1) return buffer;
    // The nothrow form gives null instead of throwing; size_ then stays 0, in step with the null
    // data_.
    buffer.data_.reset(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (buffer.data_) buffer.size_ = size;
    return buffer;
}

}  // namespace halvora
