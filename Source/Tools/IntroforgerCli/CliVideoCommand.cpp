// The video export on the command line, with a progress line when the output is a terminal.

#include "CliVideoCommand.h"

#include "CliProjectCommands.h"
#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Video/UVideoExport.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <unistd.h>

const char* const CLI_VIDEO_USAGE =
    "IntroforgerCli video PROJECT OUT.mp4|OUT.mkv|FOLDER [--fps N] [--size WxH] [--from S] [--to S]";

namespace {

// The defaults double as "not given" marks. Width and Height of 0 mean the configuration's
// resolution; From and To of -1 mean the song's start and end, which no typed value can produce
// because ParseSeconds rejects negative numbers.
struct TVideoArguments {
    std::vector<std::string> Positional;
    int32_t FramesPerSecond = 60;
    int32_t Width = 0;
    int32_t Height = 0;
    double From = -1;
    double To = -1;
};

// The whole text has to be a number: from_chars stops at the first character it can't use, so
// "12s" leaves its end pointer short of the text's end and is refused. It does accept "inf" and
// "nan", hence the isfinite test.
double ParseSeconds(const std::string& AOption, const std::string& AText)
{
    double value = 0;
    auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (AText.empty() || error != std::errc() || end != AText.data() + AText.size() || value < 0 ||
        !std::isfinite(value))
        throw TCliUsageError {AOption + " takes a number of seconds, not \"" + AText + "\""};
    return value;
}

// Options and positional arguments may be mixed in any order, and a repeated option overwrites the
// earlier value. The result holds exactly two positional entries, which RunVideoCommand indexes
// without checking again.
TVideoArguments ParseVideoArguments(const TCliArguments& AArguments)
{
    TVideoArguments parsed;
    for (size_t i = 0; i < AArguments.size(); ++i) {
        const std::string& argument = AArguments[i];
        const bool isOption = argument == "--fps" || argument == "--size" || argument == "--from" || argument == "--to";
        if (!isOption) {
            // A single "-" counts as positional; anything longer that starts with a dash must be a
            // known option.
            if (argument.size() > 1 && argument[0] == '-')
                throw TCliUsageError {"unknown option " + argument};
            parsed.Positional.push_back(argument);
            continue;
        }
        if (i + 1 >= AArguments.size())
            throw TCliUsageError {argument + " needs a value"};
        const std::string& value = AArguments[++i];
        if (argument == "--fps") {
            if (!TryStrToInt(value, parsed.FramesPerSecond) || parsed.FramesPerSecond <= 0 ||
                parsed.FramesPerSecond > 1000)
                throw TCliUsageError {"--fps takes a whole number of frames per second (1 to 1000), not \"" + value +
                                      "\""};
        } else if (argument == "--size") {
            // Splits at the first x of either case: "1280x720" has it at index 4, giving 1280 and
            // 720. Zero is refused because it would read as "no size given" later.
            const size_t x = value.find_first_of("xX");
            if (x == std::string::npos || !TryStrToInt(value.substr(0, x), parsed.Width) ||
                !TryStrToInt(value.substr(x + 1), parsed.Height) || parsed.Width <= 0 || parsed.Height <= 0)
                throw TCliUsageError {"--size takes WIDTHxHEIGHT, e.g. 1280x720, not \"" + value + "\""};
        } else if (argument == "--from") {
            parsed.From = ParseSeconds(argument, value);
        } else {
            parsed.To = ParseSeconds(argument, value);
        }
    }
    if (parsed.Positional.size() < 2)
        throw TCliUsageError {"missing arguments"};
    if (parsed.Positional.size() > 2)
        throw TCliUsageError {"too many arguments"};
    return parsed;
}

} // namespace

// Returns only on success. Failures leave as exceptions, which main turns into an error line and
// an exit status.
int RunVideoCommand(const TCliArguments& AArguments)
{
    const TVideoArguments parsed = ParseVideoArguments(AArguments);
    auto engine = LoadCliProject(parsed.Positional[0]);
    TVideoExportSource source = engine->PrepareVideoExportSource();

    TVideoExportSettings settings;
    settings.OutputPath = parsed.Positional[1];
    settings.Container = VideoContainerForPath(settings.OutputPath);
    settings.FramesPerSecond = parsed.FramesPerSecond;
    settings.Width = parsed.Width;
    settings.Height = parsed.Height;
    // --size sets both sides to positive values, so a zero width alone shows that the option was
    // absent.
    if (settings.Width == 0)
        engine->GetConfiguredResolution(settings.Width, settings.Height);
    if (settings.Width == 0 || settings.Height == 0)
        throw Exception("The configuration has no resolution (RESOLUTION_X, RESOLUTION_Y): give --size WxH.");
    const int32_t songEnd = engine->GetAudioBufferLengthSamples();
    // Seconds become audio frames, rounded to the nearest: 2.5 s at a rate of 44100 is frame
    // 110250. This has to happen before source is moved into the exporter below, since the rate is
    // read from it.
    settings.FromAudioFrame = parsed.From < 0 ? 0 : static_cast<int32_t>(std::llround(parsed.From * source.SampleRate));
    settings.ToAudioFrame = parsed.To < 0 ? songEnd : static_cast<int32_t>(std::llround(parsed.To * source.SampleRate));

    TVideoExport exporter(std::move(source), settings);
    for (const std::string& line : exporter.PlanLines())
        engine->AddLogMessage(line);
    // Pushes out the plan lines before the export starts, so they don't sit in the buffer while it
    // runs.
    std::fflush(stdout);

    // Progress is drawn only on a terminal; in a pipe or a file the control sequences would pile
    // up as text.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    exporter.Start();
    while (!exporter.Finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (terminal) {
            // The carriage return goes back to the line's start and the escape sequence erases
            // what follows the new text, so a shorter line leaves no remains. Without a newline
            // the text needs an explicit flush to show.
            std::printf("\r%s\033[K", exporter.Progress().Text().c_str());
            std::fflush(stdout);
        }
    }
    exporter.Wait();
    if (terminal)
        std::printf("\r\033[K");
    // An unsuccessful export without an error text is reported as cancelled.
    if (!exporter.Succeeded())
        throw Exception(exporter.ErrorText().empty() ? "The video export was cancelled." : exporter.ErrorText());
    engine->AddLogMessage(exporter.SummaryLine());
    return CLI_OK;
}
