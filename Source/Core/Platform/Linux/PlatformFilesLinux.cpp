// Files and folders of the platform layer: POSIX files.

#include "Platform/PlatformFiles.h"

#include "Common/UExceptions.h"
#include "Platform/Linux/PlatformDescriptorLinux.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

const char PathDelimiter = '/';
const char SearchPathSeparator = ':';
const char* const LineBreak = "\n";

bool IsExecutableFile(const std::string& APath)
{
    struct stat info {};
    // The file type is tested because a folder with search permission would pass the X_OK check
    // too.
    if (APath.empty() || stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return access(APath.c_str(), X_OK) == 0;
}

std::string TemporaryDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string result = (dir && *dir) ? dir : "/tmp";
    // Stops at one character so that the root folder survives: "/tmp//" becomes "/tmp", but "/"
    // stays "/".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::string NewProjectsDirectory()
{
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && *temporary)
        return TemporaryDirectory();
    std::string data;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (dataHome && dataHome[0] == '/') {
        data = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        data = std::string(home && *home ? home : "") + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    return data + "/introforger-studio/new-projects";
}

bool IsWritableFolder(const std::string& AFolder)
{
    struct stat info {};
    // Creating an entry in a folder needs both write and search permission.
    return stat(AFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(AFolder.c_str(), W_OK | X_OK) == 0;
}

TFileStamp GetFileStamp(const std::string& APath)
{
    struct stat info {};
    if (stat(APath.c_str(), &info) != 0)
        return TFileStamp {-1, 0, 0};
    // The time is in nanoseconds: 2 s and 5 ns give 2000000005. The inode helps to tell a file
    // replaced by a rename from the old one even when time and size agree.
    return TFileStamp {static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size)};
}

namespace {

// For "a.txt" this gives a name such as ".a.txt.tmp812-40417-0" in the target's own folder, which
// keeps the later rename within one folder. The counter separates writes of this process.
// WriterOfFreshSibling parses this form, so the two must change together.
std::string FreshSiblingName(const std::filesystem::path& ATarget)
{
    static std::atomic<unsigned> counter {0};
    static const unsigned seed = std::random_device {}();
    std::string name = "." + ATarget.filename().string() + ".tmp" + std::to_string(getpid()) + "-" +
                       std::to_string(seed % 100000) + "-" + std::to_string(counter++);
    return (ATarget.parent_path() / name).string();
}

// Repeats after partial writes and interruptions until nothing is left. A failure is thrown as the
// plain errno number, which the callers catch as int and turn into EWriteError.
void WriteAll(int AFd, std::string_view AContents)
{
    const char* data = AContents.data();
    size_t left = AContents.size();
    while (left > 0) {
        ssize_t written = write(AFd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw errno;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

// The process id in the name of a fresh file that WriteFileAtomicallyOnDisk made for the
// target ("." name ".tmp" pid "-" number "-" number), or 0 when the name is no such file.
pid_t WriterOfFreshSibling(const std::string& AName, const std::string& ATargetName)
{
    const std::string prefix = "." + ATargetName + ".tmp";
    if (AName.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::string_view rest = std::string_view(AName).substr(prefix.size());
    long long pid = 0;
    int groups = 0;
    size_t digits = 0;
    for (char c : rest) {
        if (c >= '0' && c <= '9') {
            // Only the first group is the process id, and twelve digits cannot overflow long long.
            // For "812-40417-0" the loop ends with pid 812, two dashes and one digit in the last
            // group, so 812 is returned; "812-40417-" fails for want of a last digit.
            if (groups == 0 && digits < 12)
                pid = pid * 10 + (c - '0');
            ++digits;
        } else if (c == '-' && digits > 0 && groups < 2) {
            ++groups;
            digits = 0;
        } else {
            return 0;
        }
    }
    if (groups != 2 || digits == 0 || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return 0;
    return static_cast<pid_t>(pid);
}

// Removes the fresh files that writes of the target left behind when their process died
// before renaming them. Files of live processes (a save going on now) stay.
void RemoveStaleFreshSiblings(const std::filesystem::path& ATarget)
{
    std::error_code error;
    const std::filesystem::path folder = ATarget.parent_path();
    const std::string targetName = ATarget.filename().string();
    // Cleaning up is best effort: an error in listing the folder just ends the loop, and the write
    // goes on.
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const pid_t writer = WriterOfFreshSibling(entry->path().filename().string(), targetName);
        // This process's own files are left alone, because another thread may be writing one now.
        if (writer == 0 || writer == getpid())
            continue;
        // Signal 0 only asks whether the process exists. A refusal for lack of permission means
        // that it does, so ESRCH alone allows the removal.
        if (kill(writer, 0) != 0 && errno == ESRCH)
            unlink(entry->path().c_str());
    }
}

std::atomic<TFileWriteLayer*> InstalledFileWriteLayer {nullptr};

} // namespace

// Returns the previous layer so that a caller can put it back; null sends writes to the disk. The
// pointer is not owned, so a layer has to outlive its installation and the writes still running
// through it.
TFileWriteLayer* SetFileWriteLayer(TFileWriteLayer* ALayer)
{
    return InstalledFileWriteLayer.exchange(ALayer);
}

void WriteFileAtomically(const std::string& AFileName, std::string_view AContents)
{
    if (TFileWriteLayer* layer = InstalledFileWriteLayer.load())
        layer->WriteFileAtomically(AFileName, AContents);
    else
        WriteFileAtomicallyOnDisk(AFileName, AContents);
}

void WriteFileAtomicallyOnDisk(const std::string& AFileName, std::string_view AContents)
{
    std::filesystem::path target(AFileName);
    std::error_code error;
    // The link is followed first, because a rename over it would replace the link instead of the
    // file it points to.
    if (std::filesystem::is_symlink(target, error)) {
        auto resolved = std::filesystem::canonical(target, error);
        if (!error)
            target = resolved;
    }
    // A bare "a.txt" becomes "./a.txt", so that its folder has a path that can be listed and
    // opened below.
    if (target.parent_path().empty())
        target = std::filesystem::path(".") / target;

    struct stat old {};
    bool hadOldFile = stat(target.c_str(), &old) == 0;
    if (hadOldFile && S_ISDIR(old.st_mode))
        throw EWriteError("Cannot write file \"" + AFileName + "\": " + SystemReason(EISDIR));
    if (hadOldFile && !S_ISREG(old.st_mode)) {
        // A device or a pipe is written to as it is; renaming over it would replace it.
        TFileDescriptor device(open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        try {
            if (device.Get() < 0)
                throw errno;
            WriteAll(device.Get(), AContents);
            if (device.Close() != 0)
                throw errno;
        } catch (int reason) {
            throw EWriteError("Cannot write file \"" + AFileName + "\": " + SystemReason(reason));
        }
        return;
    }

    RemoveStaleFreshSiblings(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = FreshSiblingName(target);
        // O_EXCL makes sure that the file is new. A taken name leads to another attempt with the
        // next counter value, while other errors end the loop with errno intact for the message.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw EFOpenError("Cannot write file \"" + AFileName + "\": " + SystemReason(errno));

    TFileDescriptor file(fd);
    try {
        // The old permissions are set before the rename, so the target name never shows the new
        // contents under others. The mask drops the file type: 0100640 becomes 0640. A new file
        // keeps 0666 less the umask.
        if (hadOldFile && fchmod(fd, old.st_mode & 07777) != 0)
            throw errno;
        WriteAll(fd, AContents);
        // The data must reach the disk before the rename; otherwise a crash could leave the target
        // name on an incomplete file.
        if (fsync(fd) != 0)
            throw errno;
        if (file.Close() != 0)
            throw errno;
        if (rename(temporary.c_str(), target.c_str()) != 0)
            throw errno;
    } catch (int reason) {
        // The reason was caught by value, so these calls may change errno. Closing again after a
        // successful or failed Close does nothing.
        file.Close();
        unlink(temporary.c_str());
        throw EWriteError("Cannot write file \"" + AFileName + "\": " + SystemReason(reason));
    }
    // Make the rename itself durable; a failure here no longer endangers the data.
    TFileDescriptor folder(open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        fsync(folder.Get());
}

} // namespace Platform
