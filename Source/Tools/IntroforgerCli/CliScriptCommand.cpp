/*
 * Turns the arguments of one script run into a configured TBuilder and maps the result to an exit
 * status. The whole command line is parsed before the builder is created, so a mistake in it
 * throws TCliUsageError with nothing started. The builder then gets its work folder, variables,
 * log output and dummy-target flag, and runs the script last.
 */
#include "CliScriptCommand.h"

#include "Engine/UBuilder.h"

#include <filesystem>
#include <utility>

const char* const CLI_SCRIPT_USAGE = "IntroforgerCli script [-C DIR] [-D NAME=VALUE]... [--dummy-target] SCRIPT";

int RunScriptCommand(const TCliArguments& AArguments)
{
    std::string workFolder;
    std::vector<std::pair<std::string, std::string>> definitions;
    bool dummyTarget = false;
    std::string script;

    for (size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        if (argument == "-C" || argument == "-D") {
            if (i + 1 >= AArguments.size())
                throw TCliUsageError {argument + " needs a value"};
            const std::string& value = AArguments[++i];
            if (argument == "-C") {
                workFolder = value;
                continue;
            }
            size_t equals = value.find('=');
            // The name must not be empty but the value may be: "A=" sets A to "", and "A=b=c"
            // splits at the first sign into A and "b=c".
            if (equals == std::string::npos || equals == 0)
                throw TCliUsageError {"-D takes NAME=VALUE, not \"" + value + "\""};
            definitions.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (argument == "--dummy-target") {
            dummyTarget = true;
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            // A lone "-" is not taken for an option and becomes the script name.
            throw TCliUsageError {"unknown option " + argument};
        } else if (script.empty()) {
            script = argument;
        } else {
            throw TCliUsageError {"only one SCRIPT may be given"};
        }
    }
    // An empty SCRIPT argument leaves the string empty and ends here too.
    if (script.empty())
        throw TCliUsageError {"no SCRIPT given"};

    TBuilder builder;
    // Includes are looked up as work folder + name after the run has changed into the
    // work folder, so a relative folder must be made absolute first.
    if (!workFolder.empty())
        builder.SetWorkDirectory(WithTrailingDelimiter(std::filesystem::absolute(workFolder).string()));
    // Predefined before the log is attached, so they are set silently.
    for (const auto& [name, value] : definitions)
        builder.SetVariable(name, value, 0);
    builder.SetOnAddProcessOutputLine(CliLogPrinter());
    builder.SetIsDummyTarget(dummyTarget);
    return builder.RunScriptFromFile(script) ? CLI_OK : CLI_FAILED;
}
