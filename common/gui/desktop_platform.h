#pragma once
// The POSIX platform with the desktop's own beep and document opener.

#include <memory>

#include "common/core/platform.h"

namespace halvora {

class DesktopPlatform : public PosixPlatform {
public:
    void Beep() override;
    bool OpenDocument(const std::string& path) override;
};

// The desktop platform, with its effects recorded instead when the
// environment asks for it (see RecordingPlatform).
std::unique_ptr<Platform> MakeDesktopPlatform();

}  // namespace halvora
