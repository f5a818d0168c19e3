/*
 * Gives the fuzz targets one temporary folder per process, refilled for each input, and a way to
 * stop on a failed check. The folder is created, and becomes the current one, on the first call of
 * ScratchFolder, which ResetScratchFolder makes itself.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

class TScratchFolder {
public:
    TScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/introforger-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            Finding("cannot create a scratch folder from " + pattern);
        FPath = pattern + "/";
        fs::current_path(pattern);
    }
    ~TScratchFolder()
    {
        std::error_code error;
        // Step out of the folder before deleting it; the error_code overloads keep the destructor
        // from throwing.
        fs::current_path(fs::temp_directory_path(error), error);
        fs::remove_all(FPath, error);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

} // namespace

std::string WithoutFolderSeparators(std::string_view AText)
{
    std::string text(AText);
    for (char& c : text)
        if (c == '/')
            c = '_';
    return text;
}

const std::string& ScratchFolder()
{
    static TScratchFolder folder;
    return folder.Path();
}

void ResetScratchFolder(std::initializer_list<std::pair<const char*, std::string_view>> AFiles)
{
    const std::string& folder = ScratchFolder();
    std::set<std::string> wanted;
    for (const auto& [name, contents] : AFiles) {
        wanted.insert(name);
        std::ofstream(folder + name, std::ios::binary | std::ios::trunc).write(contents.data(),
                                                                            static_cast<std::streamsize>(contents.size()));
    }
    std::error_code error;
    // Whatever earlier runs left goes here, subfolders included, while the files just written
    // stay.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (!wanted.count(entry.path().filename().string()))
            fs::remove_all(entry.path(), error);
}

void Finding(const std::string& AMessage)
{
    std::fprintf(stderr, "FINDING: %s\n", AMessage.c_str());
    // abort runs no static destructors, so the scratch folder stays on disk after a finding.
    std::abort();
}
