/*
 * Holds the lists behind the export dialog and turns the chosen list indexes into export settings.
 * The constructor builds the size and range lists once; formats and frame rates come from fixed
 * tables. Captions are returned in the same order as the values they describe, so an index picked
 * from a caption list fits Settings and FileNameForFormat. Both check indexes before using them
 * and throw on a bad one.
 */
#include "Model/UVideoExportChoices.h"

#include "Common/UExceptions.h"

#include <cstdio>
#include <filesystem>

namespace {

const int32_t FRAMES_PER_SECOND[] = {60, 30, 50, 24};
// FORMATS, FORMAT_EXTENSIONS and the list in FormatCaptions share one index, so an entry added to
// one must be added to the others at the same place.
const TVideoContainer FORMATS[] = {TVideoContainer::Mp4, TVideoContainer::Mkv, TVideoContainer::PngSequence};
const char* const FORMAT_EXTENSIONS[] = {".mp4", ".mkv", ""};
const TVideoExportChoices::TSize OFFERED_SIZES[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

std::string SizeText(const TVideoExportChoices::TSize& ASize)
{
    return std::to_string(ASize.Width) + " \u00d7 " + std::to_string(ASize.Height);
}

// "m:ss.s"
std::string TimeText(int32_t AAudioFrame, uint32_t ASampleRate)
{
    const double seconds = ASampleRate > 0 ? double(AAudioFrame) / ASampleRate : 0;
    const int minutes = static_cast<int>(seconds / 60);
    char text[32];
    // The seconds are padded to four characters: 65.5 seconds has minutes 1 and reads 1:05.5.
    std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60.0);
    return text;
}

template <typename T, size_t N>
void CheckIndex(int AIndex, const T (&)[N], const char* AWhat)
{
    // N is deduced from the table passed in, so the limit follows its length.
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= N)
        throw Exception(std::string("Choose a ") + AWhat + ".");
}

} // namespace

TVideoExportChoices::TVideoExportChoices(TSize AResolution, TRange AProduction, TRange ALoop, uint32_t ASampleRate,
                                         std::string ADefaultFile)
    : FDefaultFile(std::move(ADefaultFile))
{
    // The configured size goes first and so becomes the default. It is not compared with the
    // offered sizes, so the same size can be listed twice.
    if (AResolution.Width > 0 && AResolution.Height > 0)
        FSizes.push_back(AResolution);
    for (const TSize& size : OFFERED_SIZES)
        FSizes.push_back(size);
    FRanges.push_back(AProduction);
    // Each range is pushed together with its caption, which keeps the two lists at the same
    // indexes.
    FRangeCaptions.push_back("Whole production (" + TimeText(AProduction.From, ASampleRate) + " to " +
                             TimeText(AProduction.To, ASampleRate) + ")");
    if (ALoop.To > ALoop.From && ALoop.From >= 0) {
        FRanges.push_back(ALoop);
        FRangeCaptions.push_back("Loop range (" + TimeText(ALoop.From, ASampleRate) + " to " +
                                 TimeText(ALoop.To, ASampleRate) + ")");
    }
}

std::vector<std::string> TVideoExportChoices::FormatCaptions() const
{
    return {"MP4 video (H.264 + AAC)", "MKV video (H.264 + AAC)", "PNG sequence (a folder of frames, no sound)"};
}

std::vector<std::string> TVideoExportChoices::SizeCaptions() const
{
    std::vector<std::string> captions;
    for (size_t i = 0; i < FSizes.size(); ++i) {
        // Only a configured size makes the list longer than the offered ones (4 against 3), so the
        // length tells whether entry 0 is it.
        const bool configured = i == 0 && FSizes.size() > std::size(OFFERED_SIZES);
        captions.push_back(configured ? "Configuration's resolution (" + SizeText(FSizes[i]) + ")" : SizeText(FSizes[i]));
    }
    return captions;
}

std::vector<std::string> TVideoExportChoices::FramesPerSecondCaptions() const
{
    std::vector<std::string> captions;
    for (int32_t fps : FRAMES_PER_SECOND)
        captions.push_back(std::to_string(fps) + " fps");
    return captions;
}

std::vector<std::string> TVideoExportChoices::RangeCaptions() const
{
    return FRangeCaptions;
}

std::string TVideoExportChoices::FileNameForFormat(const std::string& AFileName, int AFormatIndex)
{
    CheckIndex(AFormatIndex, FORMATS, "format");
    // Without this return an empty name would become a bare extension such as .mp4.
    if (AFileName.empty())
        return AFileName;
    std::filesystem::path path(AFileName);
    // An empty extension removes the present one: clip.mp4 becomes clip for a PNG folder, and
    // clip.mp4 again when switched back.
    path.replace_extension(FORMAT_EXTENSIONS[AFormatIndex]);
    return path.string();
}

TVideoExportSettings TVideoExportChoices::Settings(const std::string& AFileName, int AFormatIndex, int ASizeIndex,
                                                   int AFpsIndex, int ARangeIndex) const
{
    if (AFileName.empty())
        throw Exception("Choose a file name for the video.");
    CheckIndex(AFormatIndex, FORMATS, "format");
    CheckIndex(AFpsIndex, FRAMES_PER_SECOND, "frame rate");
    // Sizes and ranges are vectors, which CheckIndex cannot take.
    if (ASizeIndex < 0 || static_cast<size_t>(ASizeIndex) >= FSizes.size())
        throw Exception("Choose a size.");
    if (ARangeIndex < 0 || static_cast<size_t>(ARangeIndex) >= FRanges.size())
        throw Exception("Choose a range.");
    TVideoExportSettings settings;
    settings.OutputPath = AFileName;
    settings.Container = FORMATS[AFormatIndex];
    settings.Width = FSizes[ASizeIndex].Width;
    settings.Height = FSizes[ASizeIndex].Height;
    settings.FramesPerSecond = FRAMES_PER_SECOND[AFpsIndex];
    settings.FromAudioFrame = FRanges[ARangeIndex].From;
    settings.ToAudioFrame = FRanges[ARangeIndex].To;
    return settings;
}
