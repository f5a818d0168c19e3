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

// Path helpers of the project folder form: folders end in the platform's delimiter.
// "/" becomes the platform's delimiter; a backslash is a separator only where it is the
// platform's delimiter (on Linux it is an ordinary character of a name).
std::string ForceProjectDirectoryFormat(const std::string& ADir);
std::string RemoveTrailingBackslash(const std::string& AString);
// The file-name part of a path (no folder).
std::string ExtractFileName(const std::string& APath);
// A file name with every character that is unsafe in file names or scripts replaced by "_".
std::string SanitizeFileName(const std::string& AName);
// A new project's name ("<prefix>-<n><postfix>") and folder in the folder for new projects,
// which it creates; the first n whose folder does not exist. Raises when that folder cannot
// be written.
void GetNewTempProjNameAndDir(const std::string& APrefix, const std::string& APostfix, std::string& ADir,
                              std::string& AProjName);
