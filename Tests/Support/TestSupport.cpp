/*
 * Gives tests disposable folders to fill with files and scripts, and runs programs while
 * collecting what they print. Paths handed to a folder object are relative to its root, and the
 * full paths it returns can go straight to the program runner. The runner quotes each argument
 * into one parameter string and moves the whole process into the work folder meanwhile, so it must
 * not overlap with other threads that use relative paths.
 */
#include "TestSupport.h"

#include "Common/UTextFiles.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformProcesses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Test programs lie outside the program folder: the engines they make start the preview
// host of the build tree (unless the environment names another).
const bool PreviewHostNamed = [] {
    // The final 0 keeps a value already in the environment; this runs during static
    // initialization, before main.
    setenv("INTROFORGER_PREVIEW_HOST", INTROFORGER_PROGRAM_DIR "/IntroforgerPreviewHost", 0);
    return true;
}();

} // namespace

TTempFolder::TTempFolder()
{
    std::string pattern = Platform::TemporaryDirectory() + "/introforger-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    FPath = pattern + "/";
}

TTempFolder::~TTempFolder()
{
    std::error_code error;
    // Restores owner access in case a test took it from the folder itself, which would block the
    // removal. The error_code overloads keep the destructor from throwing.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(FPath, error);
}

std::string TTempFolder::Write(const std::string& ARelative, const std::string& AContents) const
{
    fs::path path = FPath + ARelative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << AContents;
    return path.string();
}

std::string TTempFolder::WriteProgram(const std::string& ARelative, const std::string& AShellBody) const
{
    std::string path = Write(ARelative, "#!/bin/sh\n" + AShellBody + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

std::string TTempFolder::Read(const std::string& ARelative) const
{
    return LoadFileToString(FPath + ARelative);
}

bool TTempFolder::Exists(const std::string& ARelative) const
{
    return fs::exists(FPath + ARelative);
}

std::string ShellQuote(const std::string& AWord)
{
    std::string quoted = "'";
    for (char c : AWord) {
        // A single quote can't be escaped inside single quotes, so close, escape and reopen: it's
        // becomes 'it'\''s'. An empty word becomes '' and still counts as an argument.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

TProgramRun RunProgram(const std::string& AProgram, const std::vector<std::string>& AArguments,
                       const std::string& AWorkFolder)
{
    std::string params;
    for (const auto& argument : AArguments)
        params += (params.empty() ? "" : " ") + ShellQuote(argument);
    fs::path previous = fs::current_path();
    if (!AWorkFolder.empty())
        fs::current_path(AWorkFolder);
    TProgramRun run;
    try {
        run.ExitCode = Platform::RunProcess(
            AProgram, params, [&run](const char* AData, size_t ASize) { run.Output.append(AData, ASize); }, 4096);
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
    return run;
}

std::string ProgramPath(const std::string& ARelative)
{
    return std::string(INTROFORGER_PROGRAM_DIR) + "/" + ARelative;
}

std::string ErrorMessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "<no error>";
}

std::string EndedProcessTag()
{
    const pid_t child = fork();
    // _exit skips the exit handlers and stream buffers copied from the test process.
    if (child == 0)
        _exit(0);
    int status = 0;
    // Without reaping, the child would stay a zombie and its process id would still exist.
    waitpid(child, &status, 0);
    return std::to_string(child) + ":1";
}

std::vector<std::string> SortedFileNames(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
}
