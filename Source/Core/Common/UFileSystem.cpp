#include "UFileSystem.h"

#include "Platform/Platform.h"

#include <filesystem>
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
    std::vector<std::pair<fs::path, fs::path>> folders {{source, destination}};
    for (auto entry = fs::recursive_directory_iterator(source, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        const fs::path target = destination / fs::relative(entry->path(), source);
        if (entry->is_directory()) {
            folders.emplace_back(entry->path(), target);
            continue;
        }
        std::error_code timeError;
        fs::last_write_time(target, fs::last_write_time(entry->path()), timeError);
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
    return (dot == std::string::npos ? AFileName : AFileName.substr(0, dot)) + AExtension;
}

std::string RunningProgramFolder()
{
    std::string folder = fs::path(Platform::ExecutablePath()).parent_path().string();
    if (folder.empty() || folder.back() != Platform::PathDelimiter)
        folder += Platform::PathDelimiter;
    return folder;
}
