/*
 * Interprets make-like scripts statement by statement. RunScript joins continued lines, passes the
 * result through its conditional stack, and then treats it as an include, an assignment or a
 * target. Assignments and target commands go to the virtual hooks HandleVariable and
 * HandleBuildTarget, and a false result from either ends the run. Included files recurse into
 * RunScript with the same FVariables but a conditional stack of their own. Errors thrown inside
 * RunScript become one log line and a false result, or an EScriptError when no listener is set.
 */
#include "UScriptRunner.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformProcesses.h"
#include "Platform/PlatformTime.h"
#include "Script/UCommandExecution.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A formatted script error raised to a caller that listens to no log. It passes through
// the scripts that included the failing one without being wrapped again.
class EScriptError : public Exception {
public:
    using Exception::Exception;
};

struct TLogicalLine {
    std::string Text;
    bool Indented = false;
};

// Reads one logical line starting at AIndex: a physical line plus the lines it continues
// onto with a trailing backslash.
TLogicalLine ReadLogicalLine(const TStringLines& ALines, size_t& AIndex)
{
    TLogicalLine result;
    const std::string& first = ALines[AIndex];
    // Taken from the raw line, because Trim below removes the leading blanks that tell a target's
    // command from the next statement.
    result.Indented = !first.empty() && IsBlankOrControl(first.front());
    std::string text;
    while (AIndex < ALines.size()) {
        std::string physical = Trim(ALines[AIndex]);
        ++AIndex;
        // The blank goes in before each part, so joined lines never run together: a line "a\"
        // followed by "b" gives " a b", and the final Trim leaves "a b".
        text += ' ';
        if (!physical.empty() && physical.back() == '\\') {
            physical.pop_back();
            text += physical;
            continue;
        }
        text += physical;
        break;
    }
    result.Text = Trim(text);
    return result;
}

// Splits a target's prerequisites: items are separated by blanks and control codes; a
// quoted item runs to the next quote, and two quotes in a row inside it stand for one.
std::vector<std::string> SplitPrerequisites(const std::string& APrerequisites)
{
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = APrerequisites.size();
    while (i < n) {
        if (IsBlankOrControl(APrerequisites[i])) {
            ++i;
            continue;
        }
        std::string item;
        if (APrerequisites[i] == '"') {
            ++i;
            while (i < n) {
                if (APrerequisites[i] == '"') {
                    if (i + 1 < n && APrerequisites[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += APrerequisites[i++];
            }
        } else {
            while (i < n && !IsBlankOrControl(APrerequisites[i]))
                item += APrerequisites[i++];
        }
        // Pushed even when empty, so a quoted "" counts as an item; an unclosed quote simply takes
        // the rest of the text.
        items.push_back(std::move(item));
    }
    return items;
}

// How many "<target>.previous-build[-N]" names are tried before giving up: enough for the
// leftovers of many interrupted builds, and a bound so that no file system state can keep
// the search going.
constexpr unsigned MaxAsideNameAttempts = 1000;

std::string FreshAsideName(const std::string& ATargetFile)
{
    for (unsigned attempt = 0; attempt < MaxAsideNameAttempts; ++attempt) {
        std::string candidate = ATargetFile + ".previous-build";
        if (attempt > 0)
            candidate += "-" + std::to_string(attempt);
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a taken name.
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
    throw Exception("Cannot move the old " + ATargetFile + " aside: " + ATargetFile + ".previous-build and " +
                    std::to_string(MaxAsideNameAttempts - 1) + " numbered names after it are all taken");
}

// The operating system ends a file name at a NUL byte, so such a name would quietly stand
// for a different file. It is refused instead; the NUL shows as \0 in the message.
void CheckNoNulInFileName(const std::string& AKind, const std::string& AName)
{
    if (AName.find('\0') == std::string::npos)
        return;
    std::string shown;
    for (char c : AName)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    throw Exception(AKind + " " + shown + " holds a NUL byte, which no file name can contain");
}

// While a target's commands run, the target's old file waits beside it under a fresh
// name. Afterwards it is dropped when a new file appeared, or put back when none did.
class TMovedAsideTarget {
public:
    // Moving the old file away lets ProcessTarget take the file's presence after the commands as
    // proof that they made it. FAsideName stays empty when nothing was there to move, which turns
    // the destructor into a no-op.
    explicit TMovedAsideTarget(std::string ATargetFile) : FTargetFile(std::move(ATargetFile))
    {
        std::error_code error;
        if (FTargetFile.empty() || !fs::exists(FTargetFile, error))
            return;
        std::string aside = FreshAsideName(FTargetFile);
        fs::rename(FTargetFile, aside, error);
        if (error)
            throw Exception("Cannot move the old " + FTargetFile + " aside: " + error.message());
        FAsideName = aside;
    }

    // Runs on every way out of ProcessTarget, exceptions included, so it uses the overloads that
    // report through error_code instead of throwing. Only the presence of a new file counts: if a
    // failing command left one behind, that file stays and the old one is removed.
    ~TMovedAsideTarget()
    {
        if (FAsideName.empty())
            return;
        std::error_code error;
        if (fs::exists(FTargetFile, error))
            fs::remove_all(FAsideName, error);
        else
            fs::rename(FAsideName, FTargetFile, error);
    }

    TMovedAsideTarget(const TMovedAsideTarget&) = delete;
    TMovedAsideTarget& operator=(const TMovedAsideTarget&) = delete;

private:
    std::string FTargetFile;
    std::string FAsideName;
};

// Makes the folder current for the lifetime of the object, then restores the old one.
class TCurrentFolderScope {
public:
    explicit TCurrentFolderScope(const std::string& AFolder)
    {
        if (AFolder.empty())
            return;
        FPrevious = fs::current_path();
        std::error_code error;
        fs::current_path(AFolder, error);
        if (error)
            throw Exception("Cannot change to the folder " + AFolder + ": " + error.message());
        FChanged = true;
    }
    ~TCurrentFolderScope()
    {
        if (FChanged) {
            std::error_code error;
            fs::current_path(FPrevious, error);
        }
    }
    TCurrentFolderScope(const TCurrentFolderScope&) = delete;
    TCurrentFolderScope& operator=(const TCurrentFolderScope&) = delete;

private:
    fs::path FPrevious;
    bool FChanged = false;
};

std::string TwoDigits(int AValue)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", AValue);
    return text;
}

} // namespace

std::string FormatBannerDateTime(std::time_t AMoment)
{
    std::tm local = Platform::LocalTime(AMoment);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string FormatBannerDuration(double ASeconds)
{
    // Drops the fraction and turns negative values into 0. For 90061.7 the total is 90061: 25
    // hours modulo 24 is 1, 1501 minutes modulo 60 is 1, and 1 second is left, giving "01:01:01".
    long long total = ASeconds > 0 ? static_cast<long long>(ASeconds) : 0;
    return TwoDigits(static_cast<int>((total / 3600) % 24)) + ":" + TwoDigits(static_cast<int>((total / 60) % 60)) +
           ":" + TwoDigits(static_cast<int>(total % 60));
}

TScriptRunner::TScriptRunner() = default;
TScriptRunner::~TScriptRunner() = default;

void TScriptRunner::SetOnAddProcessOutputLine(TAddProcessOutputLineEvent AValue)
{
    FOnAddProcessOutputLine = std::move(AValue);
}

void TScriptRunner::SetWorkDirectory(const std::string& AValue)
{
    FWorkDirectory = AValue;
}

void TScriptRunner::SetError(const std::string& AError)
{
    FError = AError;
}

void TScriptRunner::AddProcessOutput(const std::string& AString, int32_t AIndentLevel)
{
    if (FOnAddProcessOutputLine)
        FOnAddProcessOutputLine(AString, AIndentLevel);
}

void TScriptRunner::SetVariable(const std::string& AVariableName, const std::string& AVariableValueExpression,
                                int32_t AIncludeDepth)
{
    std::string value = Strings_SetVariable(FVariables, AVariableName, AVariableValueExpression);
    // Logs the value after expansion. The three names excluded here are set anew by ProcessTarget
    // for each target and stay out of the log.
    if (FOnAddProcessOutputLine && AVariableName != "<" && AVariableName != "@" && AVariableName != "^")
        AddProcessOutput("Set variable " + AVariableName + " = " + value, AIncludeDepth);
}

std::string TScriptRunner::GetVariable(const std::string& AVariableName) const
{
    return Strings_GetVariable(FVariables, AVariableName);
}

bool TScriptRunner::RunScript(const std::string& AScriptFileName, TStringLines& AScript, int32_t AIncludeDepth)
{
    int32_t lineNumber = -1;
    try {
        TConditionalStack conditionals;
        size_t index = 0;
        while (index < AScript.size()) {
            const size_t start = index;
            // Numbers count from 1 and name the first physical line of a continued statement.
            lineNumber = static_cast<int32_t>(start) + 1;
            std::string line = ReadLogicalLine(AScript, index).Text;

            // Cut after the continued lines are joined, so a '#' also removes everything the
            // statement continues onto. Quotes do not protect it.
            size_t comment = line.find('#');
            if (comment != std::string::npos)
                line.erase(comment);

            // The conditional check must come first and run even in a skipped branch, since nested
            // conditionals there still have to be matched with their endif.
            if (conditionals.UpdateAndReturnTrueIffLineIsAConditional(line, FVariables) ||
                !conditionals.ConditionIsTrueNow())
                continue;

            // Tested before '=' and ':' are looked for, so an included file name may contain
            // either.
            if (line.rfind("include ", 0) == 0) {
                if (!ProcessInclude(AScriptFileName, line, lineNumber, AIncludeDepth))
                    return false;
                continue;
            }

            const size_t equals = line.find('=');
            const size_t colon = line.find(':');
            // The first of the two characters decides: "a=b:c" is an assignment with the value
            // "b:c", while "a:b=c" is refused.
            if (equals != std::string::npos && colon != std::string::npos && colon < equals)
                throw Exception("You have '=' in a target's prerequisites ...???");

            if (equals != std::string::npos) {
                std::string name = Trim(std::string_view(line).substr(0, equals));
                std::string value = Trim(std::string_view(line).substr(equals + 1));
                if (name.empty())
                    continue;
                TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod action = DoNothing;
                // The hook gets name and value by reference, and whatever it leaves in them is
                // what is stored below, even when action stays DoNothing.
                const bool goOn = HandleVariable(AScriptFileName, name, value, action);
                if (action == DoChange) {
                    // Replaces all physical lines of the statement by one. With start 4 and index
                    // 7, entries 4 to 6 go, the new line sits at 4 and reading goes on at 5.
                    AScript.erase(AScript.begin() + static_cast<std::ptrdiff_t>(start),
                                  AScript.begin() + static_cast<std::ptrdiff_t>(index));
                    AScript.insert(AScript.begin() + static_cast<std::ptrdiff_t>(start), name + "=" + value);
                    index = start + 1;
                }
                if (action == DoDelete) {
                    AScript.erase(AScript.begin() + static_cast<std::ptrdiff_t>(start),
                                  AScript.begin() + static_cast<std::ptrdiff_t>(index));
                    // The line after the deleted ones has moved up to start; leaving index alone
                    // would skip lines. The variable is not set in this case.
                    index = start;
                } else {
                    SetVariable(name, value, AIncludeDepth);
                }
                if (!goOn)
                    return false;
                continue;
            }

            if (colon == std::string::npos) {
                if (line.empty())
                    continue;
                throw Exception("Cannot understand build script line " + std::to_string(index));
            }

            if (!ProcessTarget(AScriptFileName, line, lineNumber, AScript, index, AIncludeDepth))
                return false;
        }
        if (conditionals.NumUnterminatedConditionals() > 0)
            throw Exception("Unterminated conditional.");
        return true;
    } catch (const EScriptError&) {
        throw; // already formatted by the included script that failed
    } catch (const std::exception& error) {
        std::string message = "*** ERROR *** " + ExceptionClassName(error) + " in file " + AScriptFileName + " line " +
                              std::to_string(lineNumber) + ": " + error.what();
        if (!FOnAddProcessOutputLine)
            throw EScriptError(message);
        AddProcessOutput(message, AIncludeDepth);
        return false;
    }
}

bool TScriptRunner::ProcessInclude(const std::string& AScriptFileName, const std::string& ALine,
                                   int32_t ALineNumber, int32_t AIncludeDepth)
{
    std::string name = Trim(Strings_ExpandVariables(FVariables, Trim(std::string_view(ALine).substr(8))));
    if (name.empty())
        throw Exception("KUKA MITÄ HÄH " + AScriptFileName + " " + ALine);
    CheckNoNulInFileName("The included file name", name);
    const std::string path = FWorkDirectory + name;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw Exception("Cannot include " + name + ", file does not exist. Included in script " + AScriptFileName +
                        ", line " + std::to_string(ALineNumber) + ":\\n" + ALine);
    // The top script has depth 0, so an include at depth 63 still runs its file at 64, and one at
    // depth 64 is refused.
    if (AIncludeDepth + 1 > MAX_INCLUDE_DEPTH)
        throw Exception("Cannot include " + name + ": includes nested deeper than " +
                        std::to_string(MAX_INCLUDE_DEPTH) + " levels (does a file include itself?)");
    AddProcessOutput("Include file " + name, AIncludeDepth);
    return RunScriptFromFile_Internal(path, AIncludeDepth + 1);
}

bool TScriptRunner::ProcessTarget(const std::string& AScriptFileName, const std::string& ALine, int32_t ALineNumber,
                                  TStringLines& AScript, size_t& AIndex, int32_t AIncludeDepth)
{
    const size_t colon = ALine.find(':');
    // The split at the first colon comes before expansion, so a colon inside a variable's value
    // stays part of the name or of the prerequisites.
    const std::string targetName = Strings_ExpandVariables(FVariables, Trim(std::string_view(ALine).substr(0, colon)));
    const std::string prerequisites =
        Strings_ExpandVariables(FVariables, Trim(std::string_view(ALine).substr(colon + 1)));
    const std::vector<std::string> items = SplitPrerequisites(prerequisites);

    // Set before any command is expanded, since commands refer to them. For the prerequisites "a
    // b" c, the variable < holds a b without quotes, while ^ keeps the whole text with its quotes.
    SetVariable("@", targetName, AIncludeDepth);
    SetVariable("<", items.empty() ? std::string() : items.front(), AIncludeDepth);
    SetVariable("^", prerequisites, AIncludeDepth);

    if (targetName.empty())
        throw Exception("Empty target name in " + AScriptFileName + ", line " + std::to_string(ALineNumber));
    if (AIndex >= AScript.size())
        throw Exception("Sudden end of file? It would have been interesting to know how to build " + targetName + ".");

    const std::string targetFile = RemoveQuotes(targetName);
    CheckNoNulInFileName("The target name", targetName);
    // Created after the checks on the name and kept until return, so each exit below also drops or
    // restores the old file.
    TMovedAsideTarget previousBuild(targetFile);
    for (;;) {
        // Expanded one at a time right before it runs, so a command sees variables changed while
        // earlier ones ran. The line comes straight from ReadLogicalLine: a '#' stays part of the
        // command.
        const std::string command = Strings_ExpandVariables(FVariables, ReadLogicalLine(AScript, AIndex).Text);
        bool isLast = AIndex >= AScript.size();
        if (!isLast) {
            // Looks ahead with a copy of the index, so the line that ends the target stays unread
            // for RunScript. A blank line or one without indentation ends it.
            size_t peek = AIndex;
            TLogicalLine following = ReadLogicalLine(AScript, peek);
            isLast = following.Text.empty() || !following.Indented;
        }
        if (!HandleBuildTarget(AScriptFileName, targetName, command)) {
            AddProcessOutput("*** Error: could not execute command " + command + " for target " + targetName + " ***",
                             AIncludeDepth);
            return false;
        }
        if (isLast) {
            std::error_code error;
            // A failed command has returned already, so this tests the outcome of a complete run.
            // FIsDummyTarget is read only now, so the hook may still set it while the commands
            // run.
            if (fs::exists(targetFile, error) || FIsDummyTarget)
                return true;
            AddProcessOutput("*** Error: could not build " + targetName +
                                 " *** (file did not appear on disk as result of build commands)",
                             AIncludeDepth);
            return false;
        }
    }
}

TStringLines TScriptRunner::LoadScriptLines(const std::string& AFileName)
{
    return LoadLinesFromFile(AFileName);
}

bool TScriptRunner::RunScriptFromFile_Internal(const std::string& AFileName, int32_t AIncludeDepth)
{
    // The lines live only for this call, so edits made through DoChange or DoDelete are lost
    // afterwards; a caller that wants them calls RunScript with its own lines.
    TStringLines lines = LoadScriptLines(AFileName);
    return RunScript(AFileName, lines, AIncludeDepth);
}

bool TScriptRunner::RunInWorkFolderWithBanners(const std::string& AFileName, const std::function<bool()>& ARun)
{
    // Declared first, so the old folder comes back after the end banner, or when ARun throws, in
    // which case no end banner is written.
    TCurrentFolderScope folder(FWorkDirectory);
    const auto started = std::chrono::steady_clock::now();
    AddProcessOutput("---- Run script from file: " + AFileName + " Start: " + FormatBannerDateTime(std::time(nullptr)), 0);
    const bool result = ARun();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    AddProcessOutput("--^^ Run script from file: " + AFileName + " End: " + FormatBannerDateTime(std::time(nullptr)) +
                         " (duration " + FormatBannerDuration(elapsed.count()) + ")",
                     0);
    return result;
}

bool TScriptRunner::RunScriptFromFile(const std::string& AFileName)
{
    // The file is opened after the folder change, so a relative AFileName is looked up in the work
    // folder.
    return RunInWorkFolderWithBanners(AFileName, [&] { return RunScriptFromFile_Internal(AFileName, 0); });
}

int32_t TScriptRunner::Exec(const std::string& AFilePath, const std::string& AParams)
{
    const std::string found = FindFileFromSearchPath(AFilePath);
    if (found.empty() || !Platform::IsExecutableFile(found))
        throw Exception(AFilePath + " not found.");
    const std::string quoted = found.front() == '"' ? found : "\"" + found + "\"";
    AddProcessOutput("> " + quoted + " " + AParams, 0);

    TProcessOutputLineSplitter lines([this](const std::string& ALine) { AddProcessOutput(ALine, 0); });
    const int exitCode = Platform::RunProcess(
        found, AParams, [&lines](const char* AData, size_t ASize) { lines.Add(AData, ASize); },
        EXEC_OUTPUT_BUFFER_SIZE);
    // Needed for a last line without a line ending; output that does end in one adds an empty line
    // to the log. A nonzero exit code is left for the caller to judge.
    lines.Finish();
    return exitCode;
}
