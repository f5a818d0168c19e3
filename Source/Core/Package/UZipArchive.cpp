/*
 * Turns in-memory members into the bytes of a ZIP archive through libzip, and can save those bytes
 * to a file. A memory source receives the archive: members are added with name, mode, compression
 * and time, closing the archive writes them into that source, and the source is then read back
 * into a string. Adding a member does not copy its contents, so the member list has to stay
 * unchanged until the close.
 */
#include "Package/UZipArchive.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace {

// Unix permissions stored for a member: a regular file, rwxr-xr-x or rw-r--r--.
constexpr uint32_t UNIX_REGULAR_FILE = 0100000;
constexpr uint32_t UNIX_EXECUTABLE_PERMISSIONS = 0755;
constexpr uint32_t UNIX_PLAIN_PERMISSIONS = 0644;

struct TZipSourceRelease {
    void operator()(zip_source_t* ASource) const { zip_source_free(ASource); }
};
using TZipSourcePtr = std::unique_ptr<zip_source_t, TZipSourceRelease>;

[[noreturn]] void RaiseZipError(const std::string& AWhat, zip_error_t* AError)
{
    throw Exception(AWhat + ": " + zip_error_strerror(AError));
}

void AddMember(zip_t* AArchive, const TZipArchiveMember& AMember)
{
    zip_source_t* source = zip_source_buffer(AArchive, AMember.Contents.data(), AMember.Contents.size(), 0);
    if (!source)
        RaiseZipError("Cannot add \"" + AMember.Name + "\" to the ZIP archive", zip_get_error(AArchive));
    // On success the archive takes over the source, so it is freed by hand only when the add
    // fails. No overwrite flag is given, so a name already present is refused.
    const zip_int64_t index = zip_file_add(AArchive, AMember.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        RaiseZipError("Cannot add \"" + AMember.Name + "\" to the ZIP archive", zip_get_error(AArchive));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    const uint32_t mode =
        UNIX_REGULAR_FILE | (AMember.Executable ? UNIX_EXECUTABLE_PERMISSIONS : UNIX_PLAIN_PERMISSIONS);
    // The Unix mode sits in the upper 16 bits of the attributes: 0100000 | 0755 is 0100755, then
    // shifted left by 16. A modification time of zero or less leaves the time to libzip.
    if (zip_file_set_external_attributes(AArchive, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
        zip_set_file_compression(AArchive, entry, ZIP_CM_DEFLATE, 9) != 0 ||
        (AMember.ModificationTime > 0 && zip_file_set_mtime(AArchive, entry, AMember.ModificationTime, 0) != 0))
        RaiseZipError("Cannot describe \"" + AMember.Name + "\" in the ZIP archive", zip_get_error(AArchive));
}

std::string ReadWholeSource(zip_source_t* ASource)
{
    if (zip_source_open(ASource) != 0)
        RaiseZipError("Cannot read the ZIP archive back", zip_source_error(ASource));
    std::string bytes;
    char block[65536];
    zip_int64_t count;
    while ((count = zip_source_read(ASource, block, sizeof block)) > 0)
        bytes.append(block, static_cast<size_t>(count));
    const bool failed = count < 0;
    zip_source_close(ASource);
    if (failed)
        RaiseZipError("Cannot read the ZIP archive back", zip_source_error(ASource));
    return bytes;
}

} // namespace

std::string BuildZipArchive(const std::vector<TZipArchiveMember>& AMembers)
{
    zip_error_t error;
    zip_error_init(&error);
    TZipSourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Exception("Cannot make a ZIP archive: " + reason);
    }
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) {
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Exception("Cannot make a ZIP archive: " + reason);
    }
    zip_error_fini(&error);
    // The archive takes the buffer's reference on close; this one keeps its bytes readable.
    zip_source_keep(buffer.get());
    try {
        for (const TZipArchiveMember& member : AMembers)
            AddMember(archive, member);
        if (zip_close(archive) != 0)
            RaiseZipError("Cannot make the ZIP archive", zip_get_error(archive));
    } catch (...) {
        // A failed zip_close leaves the archive open, so it needs discarding just as after a
        // failed member. The exception already holds the reason text, which would be lost with the
        // archive.
        zip_discard(archive);
        throw;
    }
    return ReadWholeSource(buffer.get());
}

// The whole archive exists in memory before the file is touched, so a libzip failure leaves an
// existing file as it was.
uint64_t WriteZipArchiveAtomically(const std::string& AFileName, const std::vector<TZipArchiveMember>& AMembers)
{
    const std::string bytes = BuildZipArchive(AMembers);
    SaveStringToFileAtomically(AFileName, bytes);
    return bytes.size();
}
