// The release archive: the active configuration's final executable with the project's
// info text and screenshot, packed for a party's compo.

#include "Common/UExceptions.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Package/UReleaseZip.h"
#include "Package/UZipArchive.h"

#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Reads the whole source file into memory, together with the two properties the archive keeps
// beside the bytes: whether it is executable and when it was last changed. The fs calls use the
// throwing overloads, so a file that vanishes between planning and packing raises an error instead
// of yielding a half-filled member.
TZipArchiveMember LoadMember(const TReleaseZipPiece& APiece)
{
    TZipArchiveMember member;
    member.Name = APiece.ArchiveName;
    member.Contents = LoadFileToString(APiece.SourceFile);
    const fs::perms permissions = fs::status(APiece.SourceFile).permissions();
    // The owner's execute bit alone decides; group and other bits are ignored.
    member.Executable = (permissions & fs::perms::owner_exec) != fs::perms::none;
    // File times run on their own clock, whose epoch and resolution may differ from the system
    // clock's, so the time is first converted and then cast to the duration to_time_t accepts.
    const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(APiece.SourceFile));
    member.ModificationTime =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(modified));
    return member;
}

// The text of an HTML text node with the five escapes the size report writes.
std::string UnescapeHtml(const std::string& AText)
{
    static const std::pair<const char*, char> escapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string text;
    // One pass from left to right, so text produced by an escape is not scanned again: "&amp;lt;"
    // gives "&lt;" and not "<". An "&" that starts none of the escapes is copied unchanged.
    for (size_t at = 0; at < AText.size();) {
        bool replaced = false;
        if (AText[at] == '&')
            for (const auto& [escape, character] : escapes)
                if (AText.compare(at, std::strlen(escape), escape) == 0) {
                    text += character;
                    at += std::strlen(escape);
                    replaced = true;
                    break;
                }
        if (!replaced)
            text += AText[at++];
    }
    return text;
}

} // namespace

// With an empty output name the result is the bare project directory, so callers that need a file
// must test the name too, as ReleaseExecutableExists does.
std::string TEngine::GetReleaseExecutableFileName()
{
    return FProjectDirectory + GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME);
}

bool TEngine::ReleaseExecutableExists()
{
    if (FProjectFile.empty())
        return false;
    const std::string executable = GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME);
    std::error_code error;
    // The overload with an error code turns an unreadable or invalid path into false instead of an
    // exception.
    return !executable.empty() && fs::is_regular_file(FProjectDirectory + executable, error);
}

std::string TEngine::GetSizeReportFileName()
{
    return GetReleaseExecutableFileName() + ".report.html";
}

bool TEngine::SizeReportExists()
{
    // Without the name test the report path would shrink to ".report.html" in the project
    // directory, and a stray file of that name would count as a report.
    if (FProjectFile.empty() || GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME).empty())
        return false;
    std::error_code error;
    return fs::is_regular_file(GetSizeReportFileName(), error);
}

// An empty result means there is no report, or the report has no complete summary element.
std::string TEngine::ReadSizeReportSummary()
{
    if (!SizeReportExists())
        return std::string();
    const std::string html = LoadFileToString(GetSizeReportFileName());
    const std::string open = "<pre id=\"summary\">";
    const size_t from = html.find(open);
    // A missing opening tag passes npos on to the end position, so the single test below covers
    // both a missing start and a missing end.
    const size_t to = from == std::string::npos ? from : html.find("</pre>", from);
    if (to == std::string::npos)
        return std::string();
    // The opening tag has 18 characters: with it at 100 and the closing tag at 150, the text
    // starts at 118 and is 32 characters long.
    return UnescapeHtml(html.substr(from + open.size(), to - from - open.size()));
}

std::string TEngine::GetReleaseZipFileName()
{
    return FProjectDirectory + ReleaseZipFileName(GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME));
}

// Plans, loads and only then writes, so a missing executable, a name clash or an unreadable source
// file raises its exception before the archive is touched. The whole content of each piece is in
// memory at the time of writing.
uint64_t TEngine::MakeReleaseZip(const std::string& AZipFileName)
{
    const TReleaseZipPlan plan =
        PlanReleaseZip(FProjectDirectory, GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME),
                       GetProjectVariableValue(PV_PROJECT_INFO_FILE), GetProjectVariableValue(PV_PROJECT_SCREENSHOT));
    std::vector<TZipArchiveMember> members;
    for (const TReleaseZipPiece& piece : plan.Pieces) {
        std::error_code error;
        // Compares the files themselves and not the spelling of their paths, so another path to
        // the same file is caught as well. A target that does not exist yet only sets the error
        // code and counts as different.
        if (fs::equivalent(AZipFileName, piece.SourceFile, error))
            throw Exception("The ZIP archive cannot be written over \"" + piece.SourceFile +
                            "\", which goes into it. Choose another name.");
        members.push_back(LoadMember(piece));
    }
    const uint64_t size = WriteZipArchiveAtomically(AZipFileName, members);

    AddLogMessage("ZIP archive " + AZipFileName + ":");
    // The loop above adds one member per piece in the same order, so one index serves both lists.
    for (size_t i = 0; i < members.size(); ++i)
        AddLogMessage("    " + members[i].Name + " (" + std::to_string(members[i].Contents.size()) + " bytes" +
                      (members[i].Executable ? ", executable" : "") + ", from " + plan.Pieces[i].SourceFile + ")");
    for (const std::string& missing : plan.MissingPieces)
        AddLogMessage("    Warning: " + missing);
    AddLogMessage("ZIP archive written: " + std::to_string(members.size()) + " files, " + std::to_string(size) +
                  " bytes.");
    return size;
}
