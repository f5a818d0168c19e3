#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with everything in it afterwards.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // The folder with a trailing delimiter.
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& ARelative) const { return FPath + ARelative; }

    // Writes a file (creating its folders) and returns its full path.
    std::string Write(const std::string& ARelative, const std::string& AContents) const;
    // Writes an executable shell script.
    std::string WriteProgram(const std::string& ARelative, const std::string& AShellBody) const;
    std::string Read(const std::string& ARelative) const;
    bool Exists(const std::string& ARelative) const;

private:
    std::string FPath;
};

// Result of running a program of the build tree.
struct TProgramRun {
    int ExitCode = -1;
    std::string Output; // standard output and error, merged
};

// Runs a program with its output captured, in AWorkFolder when given.
TProgramRun RunProgram(const std::string& AProgram, const std::vector<std::string>& AArguments,
                       const std::string& AWorkFolder = "");

// Path of a program in the built program folder, e.g. "IntroforgerCli" or "Tools/GlslTidy".
std::string ProgramPath(const std::string& ARelative);

// Quotes a word for a parameter string split by shell rules.
std::string ShellQuote(const std::string& AWord);

// The message of the error the action raises, or "<no error>".
std::string ErrorMessageOf(const std::function<void()>& AAction);

// A process tag (the form of Platform::CurrentProcessTag) of a process that has ended: a
// child that exited at once and was reaped.
std::string EndedProcessTag();

// The names of the entries of a folder, sorted.
std::vector<std::string> SortedFileNames(const std::string& AFolder);
