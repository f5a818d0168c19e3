// IntroforgerCli: the studio's machinery on the command line.

#include "CliCommon.h"
#include "CliScriptCommand.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

struct TCliCommand {
    const char* Name;
    const char* Usage;
    const char* Summary;
    int (*Run)(const TCliArguments&);
};

const TCliCommand COMMANDS[] = {
    {"script", CLI_SCRIPT_USAGE, "run a build script as the studio does", RunScriptCommand},
};

void PrintUsage(std::FILE* AStream)
{
    std::fputs("Usage:\n", AStream);
    for (const auto& command : COMMANDS)
        std::fprintf(AStream, "  %s\n      %s\n", command.Usage, command.Summary);
    std::fputs("  IntroforgerCli --help\n", AStream);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return CLI_USAGE;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return CLI_OK;
    }
    for (const auto& command : COMMANDS) {
        if (name != command.Name)
            continue;
        TCliArguments arguments(argv + 2, argv + argc);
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
            std::fflush(stdout);
            std::fprintf(stderr, "IntroforgerCli %s: %s\nUsage: %s\n", command.Name, error.Message.c_str(),
                         command.Usage);
            return CLI_USAGE;
        } catch (const std::exception& error) {
            std::fflush(stdout);
            std::fprintf(stderr, "IntroforgerCli %s: %s\n", command.Name, error.what());
            return CLI_FAILED;
        }
    }
    std::fprintf(stderr, "IntroforgerCli: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return CLI_USAGE;
}
