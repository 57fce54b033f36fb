#pragma once
// The run's own files on a share path (\\server\share\... or smb://...): job
// logs, flag files, and the totals file with its lock, reached through the
// destination seam like the backups themselves, so the seam's rules hold for
// them too: a name never leaves its folder, no link is followed, and a server
// that stops answering is given up on after a bounded wait.
//
// Paths are share paths in either spelling. The totals file and its lock join
// names with '/', so they are given the one spelling Normalized returns.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/share_lock_files.h"
#include "common/core/text_file.h"
#include "runtime/core/destination.h"

namespace halvora {

class ShareFiles final : public share_lock_files::Files {
public:
    explicit ShareFiles(std::unique_ptr<Destination> destination);

    // "smb://server/share/folder/name", names as they are (the share client
    // encodes them); nullopt when the path is no well-formed share path.
    static std::optional<std::string> Normalized(const std::string& path);
    // Whether two share paths name one file: the share matches names
    // without regard to case.
    static bool SameFile(const std::string& a, const std::string& b);

    // Appends the lines, each ended by CR LF, in one write; makes the file
    // and its missing folders first.
    AppendFailure AppendLines(const std::string& path, const std::vector<std::string>& lines);
    // An empty file of that name, made when missing.
    bool CreateEmpty(const std::string& path);
    bool Exists(const std::string& path);

    share_lock_files::Entry Look(const std::string& path) override;
    int MakeFolder(const std::string& path) override;
    int MakeFolders(const std::string& folder) override;
    int CreateFileWith(const std::string& path, const std::string& content) override;
    std::optional<std::string> ReadBounded(const std::string& path, size_t limit) override;
    int Rename(const std::string& from, const std::string& to) override;
    int RemoveFile(const std::string& path) override;
    int RemoveFolder(const std::string& path) override;
    std::vector<std::string> Names(const std::string& folder) override;
    std::optional<std::time_t> ServerNow(const std::string& folder) override;

private:
    // The open folder that holds a path's last name, and that name.
    struct Place {
        std::unique_ptr<OpenDestinationFolder> folder;
        std::string name;
        int Handle() const { return folder->Handle(); }
    };
    // Nothing (errno set) when the folder cannot be opened or the path
    // names the share itself; with `create`, missing folders are made.
    std::optional<Place> PlaceOf(const std::string& path, bool create);
    int OpenFolder(const std::string& folder, bool create);

    std::unique_ptr<Destination> destination_;
};

}  // namespace halvora
