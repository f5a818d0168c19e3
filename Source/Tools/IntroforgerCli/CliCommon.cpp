/*
 * Helpers the commands share: a printer for indented log lines, and a folder form to which a file
 * name can be appended directly.
 */
#include "CliCommon.h"

#include "Platform/PlatformFiles.h"

#include <cstdio>

TAddProcessOutputLineEvent CliLogPrinter()
{
    return [](const std::string& ALine, int32_t ADepth) {
        for (int32_t level = 0; level < ADepth; ++level)
            std::fputs("    ", stdout);
        std::fwrite(ALine.data(), 1, ALine.size(), stdout);
        std::fputc('\n', stdout);
    };
}

std::string WithTrailingDelimiter(const std::string& AFolder)
{
    // An empty folder stays empty, because a lone delimiter would name the root.
    if (AFolder.empty() || AFolder.back() == Platform::PathDelimiter)
        return AFolder;
    return AFolder + Platform::PathDelimiter;
}
