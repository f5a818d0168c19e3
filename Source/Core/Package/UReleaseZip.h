#pragma once

// What a release archive holds and how its members are named: the release executable,
// the info text as ".nfo" and the last screenshot, each taken only when it exists.

#include <string>
#include <vector>

struct TReleaseZipPiece {
    std::string SourceFile;  // full path
    std::string ArchiveName; // name inside the archive
};

struct TReleaseZipPlan {
    std::vector<TReleaseZipPiece> Pieces;
    // One message for each optional piece that is left out, saying why.
    std::vector<std::string> MissingPieces;
};

// AProjectDirectory ends in the path delimiter; the other three are relative to it, as the
// project and its configuration store them (an empty name stands for "none"). Raises
// Exception when the executable does not exist: an archive without it is no release.
TReleaseZipPlan PlanReleaseZip(const std::string& AProjectDirectory, const std::string& AExecutable,
                               const std::string& AInfoFile, const std::string& AScreenshot);

// Name of the archive proposed for an executable: its file name followed by ".zip".
std::string ReleaseZipFileName(const std::string& AExecutable);
