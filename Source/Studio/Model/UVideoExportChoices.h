#pragma once

// The choices of the "Export video..." dialog and the settings they make, without Qt.

#include "Video/UVideoExportPlan.h"

#include <cstdint>
#include <string>
#include <vector>

class TVideoExportChoices {
public:
    struct TSize {
        int32_t Width;
        int32_t Height;
    };
    struct TRange {
        int32_t From;
        int32_t To;
    };

    // AResolution: the configuration's (0 x 0 when it has none). AProduction and ALoop in
    // audio frames; ALoop is offered only when it is not empty. ASampleRate shows them as
    // times. ADefaultFile: the proposed file, with an extension of a video container.
    TVideoExportChoices(TSize AResolution, TRange AProduction, TRange ALoop, uint32_t ASampleRate,
                        std::string ADefaultFile);

    // Captions, in the order of the dialog's lists; the first entry is the default.
    std::vector<std::string> FormatCaptions() const;
    std::vector<std::string> SizeCaptions() const;
    std::vector<std::string> FramesPerSecondCaptions() const;
    std::vector<std::string> RangeCaptions() const;
    const std::string& DefaultFile() const { return FDefaultFile; }

    // AFileName with the extension of the format at AFormatIndex (none for a PNG folder).
    static std::string FileNameForFormat(const std::string& AFileName, int AFormatIndex);

    // The settings of the chosen entries; raises Exception for a missing file name or an
    // index out of range.
    TVideoExportSettings Settings(const std::string& AFileName, int AFormatIndex, int ASizeIndex, int AFpsIndex,
                                  int ARangeIndex) const;

private:
    std::vector<TSize> FSizes;
    std::vector<TRange> FRanges;
    std::vector<std::string> FRangeCaptions;
    std::string FDefaultFile;
};
