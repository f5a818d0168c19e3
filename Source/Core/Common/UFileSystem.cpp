/*
 * Copies folder trees with their modification times, cuts and completes path strings, and picks
 * folders for new projects. The string helpers work on the text alone and do not look at the disk.
 * Folder strings built here end in the platform's delimiter, so a name can be appended directly,
 * as GetNewTempProjNameAndDir does with the result of ForceProjectDirectoryFormat.
 */
#include "UFileSystem.h"

#include "Platform/PlatformFiles.h"
#include "Platform/PlatformProcesses.h"
#include "UExceptions.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool CopyTreeKeepingFileTimes(const std::string& ASource, const std::string& ADestination)
{
    std::error_code error;
    const fs::path source(ASource);
    const fs::path destination(ADestination);
    if (!fs::is_directory(source, error))
        return false;
    fs::create_directories(destination, error);
    if (error)
        return false;
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::skip_existing, error);
    if (error)
        return false;

    // Folders last, deepest first, since creating their files touched them.
    bool ok = true;
    // The iterator meets a folder before its contents, so walking this list backwards handles
    // a/b/c before a/b and the root pair last.
    std::vector<std::pair<fs::path, fs::path>> folders {{source, destination}};
    for (auto entry = fs::recursive_directory_iterator(source, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        // With source a and destination d, the entry a/b/c.txt maps to d/b/c.txt.
        const fs::path target = destination / fs::relative(entry->path(), source);
        if (entry->is_directory()) {
            folders.emplace_back(entry->path(), target);
            continue;
        }
        std::error_code timeError;
        fs::last_write_time(target, fs::last_write_time(entry->path()), timeError);
        // A failed time is remembered while the loop goes on, so the remaining files still get
        // theirs.
        ok = ok && !timeError;
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        std::error_code timeError;
        fs::last_write_time(folder->second, fs::last_write_time(folder->first), timeError);
    }
    return ok && !error;
}

namespace {

// Position of the dot that starts the extension, or npos.
size_t ExtensionDot(const std::string& AFileName)
{
    size_t dot = AFileName.find_last_of('.');
    size_t delimiter = AFileName.find_last_of("/\\");
    // A dot before the last delimiter belongs to a folder: in "a.b/c" the dot is at 1 and the
    // delimiter at 3, so there is no extension.
    if (dot == std::string::npos || (delimiter != std::string::npos && dot < delimiter))
        return std::string::npos;
    return dot;
}

} // namespace

std::string ExtractFileExt(const std::string& AFileName)
{
    size_t dot = ExtensionDot(AFileName);
    return dot == std::string::npos ? std::string() : AFileName.substr(dot);
}

std::string ChangeFileExt(const std::string& AFileName, const std::string& AExtension)
{
    size_t dot = ExtensionDot(AFileName);
    // AExtension brings its own dot: "a/x.txt" with ".o" becomes "a/x.o", and an empty one strips
    // the extension.
    return (dot == std::string::npos ? AFileName : AFileName.substr(0, dot)) + AExtension;
}

std::string RunningProgramFolder()
{
    std::string folder = fs::path(Platform::ExecutablePath()).parent_path().string();
    // A root folder already ends in the delimiter and must not get a second one.
    if (folder.empty() || folder.back() != Platform::PathDelimiter)
        folder += Platform::PathDelimiter;
    return folder;
}

std::string ForceProjectDirectoryFormat(const std::string& ADir)
{
    std::string result = ADir;
    // Only "/" and the platform's own delimiter separate folders; elsewhere (Linux) a
    // backslash is an ordinary character of a name and stays.
    for (char& c : result)
        if (c == '/' || c == Platform::PathDelimiter)
            c = Platform::PathDelimiter;
    // An empty name stays empty; with a delimiter added it would mean the root folder.
    if (!result.empty() && result.back() != Platform::PathDelimiter)
        result += Platform::PathDelimiter;
    return result;
}

std::string RemoveTrailingBackslash(const std::string& AString)
{
    if (!AString.empty() && AString.back() == Platform::PathDelimiter)
        return AString.substr(0, AString.size() - 1);
    return AString;
}

void GetNewTempProjNameAndDir(const std::string& APrefix, const std::string& APostfix, std::string& ADir,
                              std::string& AProjName)
{
    const std::string temporary = ForceProjectDirectoryFormat(Platform::NewProjectsDirectory());
    std::error_code created;
    // A failure here is kept for the message; whether the folder can be written decides.
    fs::create_directories(temporary, created);
    if (!Platform::IsWritableFolder(temporary))
        throw Exception("The folder for new projects " + temporary + " cannot be written" +
                        (created ? ": " + created.message() : std::string(".")));
    // With P-1 present and P-2 absent, prefix P and an empty postfix yield P-2. Numbers 1 to 999
    // are tried, and the chosen folder is not created here.
    for (int i = 1;; ++i) {
        if (i >= 1000)
            throw Exception("Haloo ny");
        AProjName = APrefix + "-" + std::to_string(i) + APostfix;
        ADir = temporary + AProjName + Platform::PathDelimiter;
        std::error_code error;
        if (!fs::is_directory(ADir, error))
            return;
    }
}

std::string ExtractFileName(const std::string& APath)
{
    // A path that ends in the delimiter yields an empty name.
    size_t delimiter = APath.find_last_of(Platform::PathDelimiter);
    return delimiter == std::string::npos ? APath : APath.substr(delimiter + 1);
}

std::string SanitizeFileName(const std::string& AName)
{
    std::string result = AName;
    for (char& c : result) {
        // Without the cast, bytes above 127 would be negative where char is signed, pass the first
        // test below and be replaced.
        const unsigned char code = static_cast<unsigned char>(c);
        const bool forbidden = code <= 35 || (code >= 37 && code <= 44) || code == 47 || code == 58 || code == 59 ||
                               code == 61 || code == 63 || (code >= 91 && code <= 93) || code == 123 || code == 125;
        if (forbidden)
            c = '_';
    }
    return result;
}
