#pragma once
// A temporary folder of one test, removed with everything in it afterwards.

#include <cstdint>
#include <string>

namespace halvora::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Writes bytes to a file, creating its missing folders.
void WriteFile(const std::string& path, const std::string& content);
// A file of `size` bytes that are data throughout: no holes, so a copy of it
// moves every byte (the engine skips holes).
void WriteDataFile(const std::string& path, std::uint64_t size);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace halvora::test
