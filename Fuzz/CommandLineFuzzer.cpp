// The command-line splitter: program and parameters, then the parameters into words.
// Words that come out, quoted again, split into the same words.

#include "FuzzSupport.h"

#include "Common/UStringHelpers.h"
#include "Script/UCommandExecution.h"

#include <vector>

namespace {

// Single quotes keep every character literal except the quote itself, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes
// '' and so still counts as a word.
std::string SingleQuoted(const std::string& AWord)
{
    std::string quoted = "'";
    for (char c : AWord)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string line(AsText(AData, ASize));
    std::string program, params;
    if (!SplitCommandLine(line, program, params))
        return 0;
    std::vector<std::string> words;
    try {
        words = SplitShellWords(params);
    } catch (const Exception&) {
        // A refusal by the project's own error type ends the run quietly; any other exception
        // escapes to the fuzzer.
        return 0;
    }
    std::string requoted;
    for (const auto& word : words)
        requoted += SingleQuoted(word) + " ";
    std::vector<std::string> again;
    try {
        again = SplitShellWords(requoted);
    } catch (const std::exception& error) {
        // Here the project's own error counts too, since the quoting above leaves no quote open.
        Finding("quoted words do not split again: " + std::string(error.what()));
    }
    if (again != words)
        Finding("quoted words split into other words: " + requoted);
    return 0;
}
