/*
 * Decides what goes into a release archive without reading or writing any file content. The
 * executable is mandatory and its absence raises an exception; the info text and the screenshot
 * are optional, and each ends up either as a piece or as a message saying why it is missing. The
 * caller loads the pieces and logs the messages.
 */
#include "Package/UReleaseZip.h"

#include "Common/UExceptions.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const std::string& APath)
{
    // A path that cannot be examined counts as no file instead of raising an error.
    std::error_code error;
    return fs::is_regular_file(APath, error);
}

std::string FileNameOf(const std::string& APath)
{
    // "bin/demo.exe" gives "demo.exe", so the members lie at the top level of the archive.
    return fs::path(APath).filename().string();
}

// Adds an optional piece, or the reason it is left out.
void AddOptionalPiece(TReleaseZipPlan& APlan, const std::string& AProjectDirectory, const std::string& AFile,
                      const std::string& AArchiveName, const std::string& AWhat, const std::string& AHowToMake)
{
    // Tested before the path is built, since an empty name would make it the project directory and
    // give a misleading reason.
    if (AFile.empty()) {
        APlan.MissingPieces.push_back("No " + AWhat + " in the archive: the project names none yet (" + AHowToMake +
                                      ").");
        return;
    }
    const std::string path = AProjectDirectory + AFile;
    if (!IsRegularFile(path)) {
        std::error_code error;
        APlan.MissingPieces.push_back("No " + AWhat + " in the archive: \"" + path + "\" " +
                                      (fs::exists(path, error) ? "is not a file" : "does not exist") + " (" +
                                      AHowToMake + ").");
        return;
    }
    APlan.Pieces.push_back({path, AArchiveName});
}

} // namespace

TReleaseZipPlan PlanReleaseZip(const std::string& AProjectDirectory, const std::string& AExecutable,
                               const std::string& AInfoFile, const std::string& AScreenshot)
{
    const std::string executable = AProjectDirectory + AExecutable;
    // An empty name is refused explicitly, as the joined path would then be the project directory.
    if (AExecutable.empty() || !IsRegularFile(executable))
        throw Exception("The release executable \"" + executable +
                        "\" does not exist; build it first (\"Build EXE\"). No ZIP archive was made.");
    TReleaseZipPlan plan;
    plan.Pieces.push_back({executable, FileNameOf(AExecutable)});
    // "docs/info.txt" is stored as "info.nfo"; the source file keeps its name. With no info file
    // the archive name computed here is not used, because AddOptionalPiece returns first.
    AddOptionalPiece(plan, AProjectDirectory, AInfoFile,
                     fs::path(FileNameOf(AInfoFile)).replace_extension(".nfo").string(), "info text",
                     "\"Edit info text (.nfo)\" writes it");
    AddOptionalPiece(plan, AProjectDirectory, AScreenshot, FileNameOf(AScreenshot), "screenshot",
                     "\"Save screenshot...\" saves one");
    return plan;
}

std::string ReleaseZipFileName(const std::string& AExecutable)
{
    // The extension is appended and not replaced: "bin/demo.exe" gives "demo.exe.zip", without the
    // directory.
    return FileNameOf(AExecutable) + ".zip";
}
