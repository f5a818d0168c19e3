// IntroforgerCli: the studio's machinery on the command line.

#include "CliCommon.h"
#include "CliPreviewCommands.h"
#include "CliProjectCommands.h"
#include "Platform/PlatformWindowSystem.h"
#include "CliScriptCommand.h"
#include "CliVideoCommand.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// One row of the command table. Name is compared exactly with the first argument; Run returns the
// process's exit status or throws, and main handles both.
struct TCliCommand {
    const char* Name;
    const char* Usage;
    const char* Summary;
    int (*Run)(const TCliArguments&);
};

// Dispatch and the help text both read this table, so a new command needs only a row here, and the
// rows' order is the order of the help. The usage pointers live in other source files and are
// copied at start-up, so each must be initialised from a constant, as CLI_SCRIPT_USAGE is, to be
// set by then.
const TCliCommand COMMANDS[] = {
    {"script", CLI_SCRIPT_USAGE, "run a build script as the studio does", RunScriptCommand},
    {"new", CLI_NEW_USAGE, "new project from the 4k_intro template, saved as NAME under PARENT_DIR", RunNewCommand},
    {"config", CLI_CONFIG_USAGE,
     "print the effective value and its defining file, or set a value (in the active configuration, or FILE)",
     RunConfigCommand},
    {"configs", CLI_CONFIGS_USAGE, "the configurations as their root paths, sorted as the studio lists them",
     RunConfigsCommand},
    {"dlls", CLI_DLLS_USAGE, "rebuild the testing libraries, then derive the music values from them", RunDllsCommand},
    {"exe", CLI_EXE_USAGE, "derive the music values, then rebuild the final executable", RunExeCommand},
    {"run", CLI_RUN_USAGE, "run the final executable through RunEXE.script", RunRunCommand},
    {"minify", CLI_MINIFY_USAGE,
     "minify the parent configuration's shader into the active one (--yes overwrites an existing minified file)",
     RunMinifyCommand},
    {"zip", CLI_ZIP_USAGE,
     "pack the release executable, the info text (as .nfo) and the screenshot into FILE.zip "
     "(default: the project folder's <OUTPUT_EXE_NAME>.zip)",
     RunZipCommand},
    {"frame", CLI_FRAME_USAGE, "play into the library's own window, seek, and save that frame as a JPEG (quality 90)",
     RunFrameCommand},
    {"wav", CLI_WAV_USAGE, "render the whole song and write it as a WAV file", RunWavCommand},
    {"video", CLI_VIDEO_USAGE,
     "export the production (or --from/--to seconds of it) as H.264 + AAC video through ffmpeg, or as a PNG "
     "sequence into FOLDER (default: 60 fps, the configuration's resolution)",
     RunVideoCommand},
};

// The caller picks the stream: stdout when help was asked for, stderr when it accompanies a
// mistake.
void PrintUsage(std::FILE* AStream)
{
    std::fputs("Usage:\n", AStream);
    for (const auto& command : COMMANDS)
        std::fprintf(AStream, "  %s\n      %s\n", command.Usage, command.Summary);
    std::fputs("  IntroforgerCli --help\n", AStream);
    std::fputs("  IntroforgerCli --version\n", AStream);
    std::fputs("PROJECT is a project file (.introforger) or a folder that holds one.\n", AStream);
}

} // namespace

int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    if (argc < 2) {
        PrintUsage(stderr);
        return CLI_USAGE;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return CLI_OK;
    }
    if (name == "--version") {
        // The two literals are joined at compile time, so INTROFORGER_VERSION has to be a quoted
        // string.
        std::puts("IntroforgerCli " INTROFORGER_VERSION);
        return CLI_OK;
    }
    for (const auto& command : COMMANDS) {
        if (name != command.Name)
            continue;
        // Drops the program and command names: "IntroforgerCli video P out.mp4" hands the command
        // {"P", "out.mp4"}.
        TCliArguments arguments(argv + 2, argv + argc);
        // Help is looked for at every position before the command parses anything, so it wins over
        // other mistakes in the line and even over an option's value, as in "-D --help".
        for (const auto& argument : arguments)
            if (argument == "--help" || argument == "-h") {
                std::printf("Usage: %s\n", command.Usage);
                return CLI_OK;
            }
        try {
            int status = command.Run(arguments);
            std::fflush(stdout);
            return status;
        } catch (const TCliUsageError& error) {
            // Flushing stdout first keeps the command's earlier output ahead of the error when
            // both streams go to the same place.
            std::fflush(stdout);
            std::fprintf(stderr, "IntroforgerCli %s: %s\nUsage: %s\n", command.Name, error.Message.c_str(),
                         command.Usage);
            // Usage mistakes get the usage line and a status of their own, so a calling script can
            // tell them from a command that ran and failed.
            return CLI_USAGE;
        } catch (const std::exception& error) {
            // Failures while working print only the message, since the command line itself was
            // accepted.
            std::fflush(stdout);
            std::fprintf(stderr, "IntroforgerCli %s: %s\n", command.Name, error.what());
            return CLI_FAILED;
        }
    }
    // Reached only when no name matched, because a matching row returns on each path, exceptions
    // included.
    std::fprintf(stderr, "IntroforgerCli: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return CLI_USAGE;
}
