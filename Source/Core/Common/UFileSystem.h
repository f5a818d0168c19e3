#pragma once

#include <string>

// Copies a folder tree into a destination folder (created when missing) without
// overwriting files that exist there, and gives every copied file and folder the
// modification time of its source. Returns false when anything could not be copied.
bool CopyTreeKeepingFileTimes(const std::string& ASource, const std::string& ADestination);

// The extension of a file name, dot included ("" when there is none); a leading dot of
// the name part does not start an extension of an otherwise empty name.
std::string ExtractFileExt(const std::string& AFileName);
// The file name with its extension replaced by AExtension (added when there is none).
std::string ChangeFileExt(const std::string& AFileName, const std::string& AExtension);

// The folder of the running program, with a trailing delimiter. The system tells the
// program's real location, whatever links led to it (such as a link in bin/ to an installed
// program), so this is the folder that holds the program's templates and tools.
std::string RunningProgramFolder();
