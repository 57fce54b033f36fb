/*
 * Creates a uniquely named folder for a test and deletes it when its object goes away, next to
 * free functions that write, read and look up files. Those take whole paths and know nothing of
 * the folder, so what they write outside it stays behind.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace halvora::test {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/halvora-test-XXXXXX";
    // mkdtemp replaces the X's in place, so base holds the real name afterwards.
    if (::mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = base;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links; without the second test, a link's target outside the folder
        // would have its permissions changed.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            // Must come before the increment, which opens this folder to descend into it.
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteDataFile(const std::string& path, std::uint64_t size) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(1 << 20, 'd');
    for (std::uint64_t left = size; left > 0 && out;) {
        // The last step may be shorter: 2,500,000 bytes go out as 1,048,576 twice, then 402,848.
        std::uint64_t step = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(step));
        left -= step;
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A missing file gives an empty string, just like an empty one.
    out << in.rdbuf();
    return out.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // Looks at the link itself, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace halvora::test
