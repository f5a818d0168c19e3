#include "UMovedFilePath.h"

#include "Common/UFileSystem.h"
#include "Platform/PlatformFiles.h"

std::string FilePathAfterDirectoryMoved(const std::string& AFilePath, const std::string& AOldDir,
                                        const std::string& ANewDir)
{
    std::string path = AFilePath;
    // The same separators as the project folder's form: a backslash is a name character
    // where it is not the platform's delimiter.
    for (char& c : path)
        if (c == '/')
            c = Platform::PathDelimiter;
    const size_t lastDelimiter = path.find_last_of(Platform::PathDelimiter);
    if (lastDelimiter == std::string::npos || lastDelimiter + 1 == path.size())
        return AFilePath;
    const std::string directory = path.substr(0, lastDelimiter + 1);
    if (directory != ForceProjectDirectoryFormat(AOldDir))
        return AFilePath;
    return ForceProjectDirectoryFormat(ANewDir) + path.substr(lastDelimiter + 1);
}
