#pragma once
// Whether a destination folder matches names without regard to case, so that
// `Report.doc` and `report.doc` are one file there.

#include "runtime/core/destination.h"

namespace halvora {

// Asks the folder itself: a new file of a run-private temporary name, then a
// look for its upper-case spelling, and the file removed again. A killed run
// leaves at most that temporary file, which a later run removes like any
// leftover copy. Where no file can be made (a read-only folder) the kind of
// file system decides.
[[nodiscard]] bool ProbeFoldsCase(Destination& destination, int folder);

// By the kind of the local file system of the open folder: SMB and CIFS
// mounts, FAT, exFAT and NTFS ignore case. Anything else (FUSE clients
// included, whose kind says nothing of the server behind them) is taken to
// keep case apart: there the engine behaves as on any local disk.
[[nodiscard]] bool FoldsCaseByKindOf(int folder);

}  // namespace halvora
