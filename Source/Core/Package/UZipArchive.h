#pragma once

// ZIP archives made with libzip: built in memory, then written atomically.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One file of an archive: its name inside, its bytes, whether it is marked executable
// (Unix permission bits in the entry's external attributes) and its modification time.
struct TZipArchiveMember {
    std::string Name;
    std::string Contents;
    bool Executable = false;
    std::time_t ModificationTime = 0;
};

// The archive's bytes, every member deflated. Raises Exception naming the member and
// libzip's reason when the archive cannot be made (for example two members of one name).
std::string BuildZipArchive(const std::vector<TZipArchiveMember>& AMembers);

// Builds the archive and writes it through a temporary file renamed over AFileName, so
// that a failure leaves no half archive behind. Returns the archive's size in bytes.
uint64_t WriteZipArchiveAtomically(const std::string& AFileName, const std::vector<TZipArchiveMember>& AMembers);
