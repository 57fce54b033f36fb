#include "runtime/core/destination_conflicts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "runtime/core/case_fold.h"
#include "runtime/core/share_path.h"

namespace halvora {

namespace {

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The folder open on fd and its parents up to the root, each by identity
// (".." of a folder reached through a link is its real parent).
std::vector<FileId> ChainUpFrom(int fd) {
    std::vector<FileId> chain;
    int current = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Deep enough for any real tree; a bound keeps a strange file system
    // from holding the caller.
    for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
        std::optional<FileId> id = IdOfFd(current);
        if (!id || (!chain.empty() && chain.back() == *id)) break;  // the root is its own parent
        chain.push_back(*id);
        int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = parent;
    }
    if (current >= 0) ::close(current);
    return chain;
}

// Cuts the last name off `path`; false when nothing is left to cut.
bool CutLastName(std::string& path, std::string& name) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path == ".") return false;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        name = path;
        path = ".";
    } else {
        name = path.substr(slash + 1);
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return true;
}

}  // namespace

std::optional<FolderPlace> PlaceOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string existing = path;
    std::vector<std::string> missing;  // the last name first
    int fd = OpenFolder(existing);
    while (fd < 0) {
        // Whatever keeps a folder from being opened (missing, a file in the
        // way, no permission), the names from there on are compared as
        // written.
        std::string name;
        if (!CutLastName(existing, name)) return std::nullopt;
        if (!name.empty() && name != ".") missing.push_back(name);
        fd = OpenFolder(existing);
    }
    FolderPlace place;
    place.Chain = ChainUpFrom(fd);
    ::close(fd);
    if (place.Chain.empty()) return std::nullopt;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (*it != "..") {
            place.Missing.push_back(*it);
        } else if (!place.Missing.empty()) {
            place.Missing.pop_back();
        } else if (place.Chain.size() > 1) {
            place.Chain.erase(place.Chain.begin());
        }
    }
    return place;
}

bool PlaceWithin(const FolderPlace& inner, const FolderPlace& outer) {
    if (outer.Missing.empty()) {
        // Everything inside an existing folder has it among its parents.
        return std::find(inner.Chain.begin(), inner.Chain.end(), outer.Chain.front()) !=
               inner.Chain.end();
    }
    // Nothing exists inside a missing folder: the inner path must pass through
    // the same missing names from the same existing folder.
    return inner.Chain.front() == outer.Chain.front() &&
           inner.Missing.size() >= outer.Missing.size() &&
           std::equal(outer.Missing.begin(), outer.Missing.end(), inner.Missing.begin());
}

bool SamePlace(const FolderPlace& a, const FolderPlace& b) {
    return a.Chain.front() == b.Chain.front() && a.Missing == b.Missing;
}

std::optional<std::vector<std::string>> SharePlaceOf(const std::string& path) {
    std::optional<SharePath> share = ParseSharePath(path);
    if (!share) return std::nullopt;
    // The share matches names without regard to case, whatever spelling the
    // scripts use, and beyond ASCII (Ä and ä are one letter there).
    std::vector<std::string> names{FoldCase(share->server), FoldCase(share->share)};
    for (const std::string& folder : share->folders) names.push_back(FoldCase(folder));
    return names;
}

namespace {

bool NamesWithin(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// Where a job writes: a local folder, or a folder on a share (its names from
// the server on). A path that looks like a share path but is malformed has
// neither: the run never writes there.
struct JobPlace {
    std::optional<FolderPlace> local;
    std::optional<std::vector<std::string>> share;
};

std::optional<DestinationRelation> RelationOf(const JobPlace& mine, const JobPlace& other) {
    if (mine.share && other.share) {
        if (*mine.share == *other.share) return DestinationRelation::Equal;
        if (NamesWithin(*other.share, *mine.share)) return DestinationRelation::OtherInside;
        if (NamesWithin(*mine.share, *other.share)) return DestinationRelation::InsideOfOther;
        return std::nullopt;
    }
    if (!mine.local || !other.local) return std::nullopt;
    if (SamePlace(*mine.local, *other.local)) return DestinationRelation::Equal;
    if (PlaceWithin(*other.local, *mine.local)) return DestinationRelation::OtherInside;
    if (PlaceWithin(*mine.local, *other.local)) return DestinationRelation::InsideOfOther;
    return std::nullopt;
}

std::vector<DestinationConflict> OverlapsAmong(const std::vector<JobPlace>& places, size_t index) {
    std::vector<DestinationConflict> overlaps;
    for (size_t o = 0; o < places.size(); ++o) {
        if (o == index) continue;
        if (std::optional<DestinationRelation> relation = RelationOf(places[index], places[o])) {
            overlaps.push_back({static_cast<int>(index) + 1, static_cast<int>(o) + 1, *relation});
        }
    }
    return overlaps;
}

std::vector<JobPlace> PlacesOf(const std::vector<TJob>& jobs) {
    std::vector<JobPlace> places;
    places.reserve(jobs.size());
    for (const TJob& job : jobs) {
        JobPlace place;
        if (LooksLikeSharePath(job.Destination)) {
            place.share = SharePlaceOf(job.Destination);
        } else {
            place.local = PlaceOf(job.Destination);
        }
        places.push_back(std::move(place));
    }
    return places;
}

}  // namespace

std::vector<DestinationConflict> DestinationOverlaps(const std::vector<TJob>& jobs, int job) {
    if (job < 1 || static_cast<size_t>(job) > jobs.size()) return {};
    return OverlapsAmong(PlacesOf(jobs), static_cast<size_t>(job) - 1);
}

std::vector<DestinationConflict> DestinationConflicts(const std::vector<TJob>& jobs) {
    std::vector<JobPlace> places = PlacesOf(jobs);
    std::vector<DestinationConflict> conflicts;
    for (size_t s = 0; s < jobs.size(); ++s) {
        if (!jobs[s].SyncMode) continue;
        std::vector<DestinationConflict> overlaps = OverlapsAmong(places, s);
        conflicts.insert(conflicts.end(), overlaps.begin(), overlaps.end());
    }
    return conflicts;
}

}  // namespace halvora
