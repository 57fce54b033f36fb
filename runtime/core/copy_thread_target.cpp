// Where a copy is written: what the destination's file system allows (a file
// without a name, the place of the date), learnt once per file system and
// job, and the naming of a copy written without a name.

#include <algorithm>
#include <cerrno>

#include "common/core/temporary_name.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/unnamed_file.h"

namespace halvora {

DatePlace TMyThreadCopy::DatePlaceIn(const OtherFolder& dest) {
    for (const auto& [device, place] : datePlaces_) {
        if (device == dest.device) return place;
    }
    DatePlace place = destination_->DatePlaceIn(dest.fd);
    datePlaces_.emplace_back(dest.device, place);
    return place;
}

bool TMyThreadCopy::UnnamedFilesIn(const OtherFolder& dest) const {
    if (!UnnamedFilesUsable()) return false;
    return std::find(noUnnamedFiles_.begin(), noUnnamedFiles_.end(), dest.device) ==
           noUnnamedFiles_.end();
}

void TMyThreadCopy::NoUnnamedFilesIn(const OtherFolder& dest) {
    noUnnamedFiles_.push_back(dest.device);
}

bool TMyThreadCopy::NameUnnamed(OtherFolder& dest, int fd, const std::string& name,
                                std::string& temporary) {
    int error = destination_->NameUnnamed(fd, dest.fd, name.c_str());
    if (error != EEXIST) return error == 0;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        temporary = TemporaryName();
        error = destination_->NameUnnamed(fd, dest.fd, temporary.c_str());
    }
    if (error != 0) {
        temporary.clear();
        return false;
    }
    if (!destination_->Rename(dest.fd, temporary.c_str(), name.c_str())) return false;
    temporary.clear();
    return true;
}

}  // namespace halvora
