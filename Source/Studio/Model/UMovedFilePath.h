#pragma once

// After a project was saved under a new folder, the editor windows move the file they edit
// along: a file directly inside the old folder is the same file name inside the new one.

#include <string>

// The path inside ANewDir when the folder of AFilePath is AOldDir (both compared with the
// platform's separators and a trailing separator); otherwise AFilePath unchanged.
std::string FilePathAfterDirectoryMoved(const std::string& AFilePath, const std::string& AOldDir,
                                        const std::string& ANewDir);
