/*
 * Runs the command-line shader minifier: arguments become a command, the input file's text goes
 * through MinifyGlsl, and the result leaves as a C header. ParseCommandLine reports bad arguments
 * by throwing, and RunShaderMinifier turns that and later failures into a message on the error
 * stream and an exit status. The header text is built completely in memory before output starts,
 * so a shader that cannot be read or minified leaves an existing output file untouched. Streams
 * are passed in by the caller, which keeps the header, when sent to standard output, apart from
 * messages and the verbose report.
 */
#include "UGlslMinifyCommand.h"

#include "Common/UStringHelpers.h"
#include "Common/UTextFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Also printed above HELP for --help, so a new option needs an entry in both texts as well as a
// branch in ParseCommandLine.
const char* const USAGE =
    "Usage: shader_minifier [-o OUTPUT] [--format c-variables] [--preserve-externals] [--no-renaming]\n"
    "                       [--no-renaming-list NAMES] [--aggressive-inlining] [--move-declarations]\n"
    "                       [-v] [--help] INPUT\n";

const char* const HELP =
    "Minifies a GLSL shader and writes it as a C header: the shader as C string literals\n"
    "and one \"# define VAR_<name> \"<short name>\"\" line for every renamed uniform, in, out\n"
    "or varying global.\n"
    "\n"
    "  -o OUTPUT               the header to write (default shader_code.h; - writes to\n"
    "                          standard output)\n"
    "  --format c-variables    the header layout (the only one there is)\n"
    "  --preserve-externals    keep the names of uniform, in, out and varying globals\n"
    "  --no-renaming           keep every name\n"
    "  --no-renaming-list NAMES\n"
    "                          functions the host calls by name, separated by commas;\n"
    "                          they keep their names as main and mainImage always do\n"
    "  --aggressive-inlining   merge reassignments into declarations also where the\n"
    "                          value calls a function of the shader (x=a;x*=f(b); to\n"
    "                          x=a*f(b);): smaller, but a GPU may round some results\n"
    "                          differently in the last bits\n"
    "  --move-declarations     later declarations of a type join the first one in a\n"
    "                          function (float a=1.;...float b=a; to float a=1.,b;...b=a;):\n"
    "                          shorter, but it often packs worse\n"
    "  -v                      tell sizes and renamings on standard error\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 done, 1 the input could not be read or minified or the output not\n"
    "written, 2 a command line error.\n";

// Does not derive from std::exception: a handler for that type will not catch it, so whoever calls
// ParseCommandLine must catch TUsageError itself. That keeps command line errors, with their own
// exit status, apart from failures at work.
struct TUsageError {
    std::string Message;
};

// The member initializers are the defaults for options not given. Input has none: it may stay
// empty only when Help is set.
struct TCommandLine {
    std::string Input;
    std::string Output = MINIFY_DEFAULT_OUTPUT;
    TGlslMinifyOptions Options;
    bool Verbose = false;
    bool Help = false;
};

// Names separated by commas; blanks around them are ignored, a name must be an identifier.
void AddKeptNames(TGlslMinifyOptions& AOptions, const std::string& AList)
{
    size_t start = 0;
    // The test is <= because the text after the last comma is a piece too, even when empty. For
    // "fa, fb" (6 characters) the pieces are "fa" and " fb"; the second finds no comma, so comma
    // becomes 6, start becomes 7 and the loop ends.
    while (start <= AList.size()) {
        size_t comma = AList.find(',', start);
        if (comma == std::string::npos)
            comma = AList.size();
        std::string name = AList.substr(start, comma - start);
        // For a piece of blanks only, find_first_not_of gives npos and the whole piece is erased.
        // The next line then gets npos as well, and npos + 1 wraps to 0, which is a valid position
        // in an empty string. Such pieces are skipped below, so "a,,b" and a trailing comma are
        // accepted.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (!name.empty()) {
            bool identifier = !(name[0] >= '0' && name[0] <= '9');
            for (char c : name)
                identifier = identifier && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                            (c >= '0' && c <= '9') || c == '_');
            if (!identifier)
                throw TUsageError{"\"" + name + "\" in --no-renaming-list is not a name"};
            // Names are appended, so a repeated --no-renaming-list adds to the earlier ones
            // instead of replacing them.
            AOptions.KeptNames.push_back(name);
        }
        start = comma + 1;
    }
}

TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments)
{
    TCommandLine command;
    bool haveInput = false;
    for (size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        // Takes the argument after the option and moves i, captured by reference, so the loop does
        // not read the value again as an option. The value is taken whatever it looks like: "-o -"
        // selects standard output, and "-o -v" names a file "-v".
        auto value = [&](const char* AOption) -> std::string {
            if (i + 1 >= AArguments.size())
                throw TUsageError{std::string("option ") + AOption + " needs a value"};
            return AArguments[++i];
        };
        auto checkFormat = [](const std::string& AFormat) {
            if (AFormat != "c-variables")
                throw TUsageError{"unsupported format \"" + AFormat + "\" (the only format is c-variables)"};
        };
        if (argument == "-o") {
            command.Output = value("-o");
            if (command.Output.empty())
                throw TUsageError{"option -o needs a file name"};
        } else if (argument == "--format") {
            checkFormat(value("--format"));
        } else if (argument.starts_with("--format=")) {
            // 9 is the length of "--format=", as 19 below is that of "--no-renaming-list="; each
            // number must change with its prefix.
            checkFormat(argument.substr(9));
        } else if (argument == "--preserve-externals") {
            command.Options.PreserveExternals = true;
        } else if (argument == "--no-renaming") {
            command.Options.NoRenaming = true;
        } else if (argument == "--no-renaming-list") {
            AddKeptNames(command.Options, value("--no-renaming-list"));
        } else if (argument.starts_with("--no-renaming-list=")) {
            AddKeptNames(command.Options, argument.substr(19));
        } else if (argument == "--aggressive-inlining") {
            command.Options.AggressiveInlining = true;
        } else if (argument == "--move-declarations") {
            command.Options.MoveDeclarations = true;
        } else if (argument == "-v") {
            command.Verbose = true;
        } else if (argument == "--help") {
            // Parsing goes on after --help, so a wrong argument elsewhere on the line is still an
            // error.
            command.Help = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // The size test lets a lone "-" through to the next branch, where it counts as the
            // input name.
            throw TUsageError{"unknown option \"" + argument + "\""};
        } else {
            // A flag of its own, not a test for an empty Input, because an empty argument also
            // counts as an input given.
            if (haveInput)
                throw TUsageError{"only one input file can be given (\"" + command.Input + "\" and \"" +
                                  argument + "\")"};
            command.Input = argument;
            haveInput = true;
        }
    }
    if (!haveInput && !command.Help)
        throw TUsageError{"no input file given"};
    return command;
}

std::string BaseName(const std::string& AFileName)
{
    // Both separators count on every platform: "fx\blur.frag" and "fx/blur.frag" both give
    // "blur.frag". A path that ends in a separator gives an empty name, which CIdentifier turns
    // into "_".
    size_t slash = AFileName.find_last_of("/\\");
    return slash == std::string::npos ? AFileName : AFileName.substr(slash + 1);
}

// A C identifier made from a file name: every other character becomes '_'.
std::string CIdentifier(const std::string& AText)
{
    std::string name;
    for (char c : AText) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name += keep ? c : '_';
    }
    // A C identifier can be neither empty nor start with a digit: "2d.frag" has become "2d_frag"
    // by now and ends as "_2d_frag".
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        name.insert(0, "_");
    return name;
}

// Puts text between quotes, escaping only the quote, the backslash and the newline; other
// characters pass as they are. A preprocessor line's closing newline thus becomes the two
// characters \n, and the literal stays on one line of the header.
std::string CStringLiteral(const std::string& AText)
{
    std::string literal = "\"";
    for (char c : AText) {
        if (c == '"' || c == '\\')
            literal += '\\';
        if (c == '\n')
            literal += "\\n";
        else
            literal += c;
    }
    return literal + "\"";
}

std::string Percent(size_t APart, size_t AWhole)
{
    char buffer[32];
    // An empty whole counts as 100.0%, which avoids dividing by zero for an empty source. The
    // factor 100.0 comes first so that the arithmetic is done in double: 250 of 1000 gives
    // "25.0%", where integer division would give 0.
    std::snprintf(buffer, sizeof buffer, "%.1f%%", AWhole == 0 ? 100.0 : 100.0 * APart / AWhole);
    return buffer;
}

// Devices and pipes (/dev/null, /dev/stdout, a FIFO) are written into: the atomic save
// would put a fresh file in their place. Everything else is saved atomically.
void WriteHeader(const std::string& AFileName, const std::string& AText)
{
    // With an error_code a failed query does not throw: a path that does not exist yet simply goes
    // on to the atomic save. The status is that of a symbolic link's target, so a link to a device
    // counts as a device.
    std::error_code error;
    const auto status = std::filesystem::status(AFileName, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        std::ofstream out(AFileName, std::ios::binary);
        out << AText;
        // Flushing before the test brings out write errors that would otherwise wait in the buffer
        // until the destructor, where nobody sees them. The same test covers a failed open.
        out.flush();
        if (!out)
            throw EWriteError("Cannot write file \"" + AFileName + "\": " + std::strerror(errno));
        return;
    }
    SaveStringToFileAtomically(AFileName, AText);
}

} // namespace

// Lays out the header: the include guard comes from the output name, the variable from the input
// name. "out/shader_code.h" gives the guard SHADER_CODE_H_ and "fx/blur.frag" the variable
// blur_frag. Directories are dropped, so inputs of the same name in different directories get the
// same variable name.
std::string FormatCVariablesHeader(const TGlslMinifiedShader& AShader, const std::string& AInputFileName,
                                   const std::string& AOutputFileName)
{
    const std::string guard = UpperCase(CIdentifier(BaseName(AOutputFileName))) + "_";
    TStringLines lines;
    lines.push_back("// Generated with shader_minifier (GlslMinify, the shader minifier of Introforger Studio)");
    lines.push_back("#ifndef " + guard);
    lines.push_back("# define " + guard);
    // The map iterates in order of the original names, so the same renamings always give the same
    // lines. A uniform time renamed to a yields: # define VAR_time "a".
    for (const auto& [name, shortName] : AShader.ExternalRenamings)
        lines.push_back("# define VAR_" + name + " \"" + shortName + "\"");
    lines.push_back("");
    lines.push_back("const char *" + CIdentifier(BaseName(AInputFileName)) + " =");
    // The declaration needs an initializer even when no pieces are left; the semicolon added below
    // goes onto whatever line is last.
    if (AShader.Pieces.empty())
        lines.push_back(" \"\"");
    // The C compiler joins adjacent string literals, so one literal per piece still makes a single
    // string, with no newline between pieces beyond those the pieces contain.
    for (const auto& piece : AShader.Pieces)
        lines.push_back(" " + CStringLiteral(piece));
    lines.back() += ";";
    lines.push_back("");
    lines.push_back("#endif // " + guard);
    return JoinLines(lines);
}

int RunShaderMinifier(const std::vector<std::string>& AArguments, std::ostream& AOut, std::ostream& AErr)
{
    TCommandLine command;
    try {
        command = ParseCommandLine(AArguments);
    } catch (const TUsageError& error) {
        AErr << "shader_minifier: " << error.Message << "\n" << USAGE;
        return MINIFY_USAGE;
    }
    if (command.Help) {
        AOut << USAGE << "\n" << HELP;
        AOut.flush();
        return MINIFY_OK;
    }
    try {
        const std::string source = LoadFileToString(command.Input);
        TGlslMinifiedShader shader;
        // An inner handler, so that the message can name the input file; the outer one prints only
        // the exception's own text.
        try {
            shader = MinifyGlsl(source, command.Options);
        } catch (const EGlslMinifyError& error) {
            AErr << "shader_minifier: " << command.Input << ": " << error.what() << "\n";
            return MINIFY_FAILED;
        }
        const bool toStandardOutput = command.Output == "-";
        // With "-" the default file name supplies the guard; "-" itself would turn into the bare
        // guard "__".
        const std::string header = FormatCVariablesHeader(
            shader, command.Input, toStandardOutput ? std::string(MINIFY_DEFAULT_OUTPUT) : command.Output);
        if (toStandardOutput) {
            AOut << header;
            // Output may be buffered, so the stream's state shows a full disk or a closed pipe
            // only after the flush.
            AOut.flush();
            if (!AOut) {
                AErr << "shader_minifier: cannot write to standard output\n";
                return MINIFY_FAILED;
            }
        } else {
            WriteHeader(command.Output, header);
        }
        // Comes after the writing, so "wrote" is reported only once that has succeeded. The sizes
        // compare the source with the bare shader text, not with the header, which is larger
        // through its quotes, escapes and defines.
        if (command.Verbose) {
            const size_t minified = shader.Text().size();
            AErr << "shader_minifier: " << command.Input << ": " << source.size() << " bytes -> " << minified
                 << " bytes (" << Percent(minified, source.size()) << ")\n";
            if (!shader.RenamingNote.empty())
                AErr << "shader_minifier: " << shader.RenamingNote << "\n";
            for (const auto& [name, shortName] : shader.Renamings)
                AErr << "shader_minifier: renamed " << name << " -> " << shortName
                     << (shader.ExternalRenamings.contains(name) ? " (external)" : "") << "\n";
            AErr << "shader_minifier: wrote " << (toStandardOutput ? "standard output" : command.Output) << "\n";
        }
        return MINIFY_OK;
    } catch (const std::exception& error) {
        AErr << "shader_minifier: " << error.what() << "\n";
        return MINIFY_FAILED;
    }
}
