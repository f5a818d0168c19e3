/*
 * Makes file writes fail on purpose, in two ways. The faulty layer puts itself in front of the
 * studio's file writing and throws in place of a write, while the mounts and the filler file bring
 * about real failures in the file system. Both undo themselves on destruction, so they have to
 * live as long as the code under test writes.
 */
#include "FileFaults.h"

#include "Common/UExceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

TFaultyFileLayer::TFaultyFileLayer(TFault AFault)
    : FFault(AFault), FPrevious(Platform::SetFileWriteLayer(this))
{
}

// Layers that overlap must end in reverse order, or an older one would be put back too early.
TFaultyFileLayer::~TFaultyFileLayer()
{
    Platform::SetFileWriteLayer(FPrevious);
}

void TFaultyFileLayer::WriteFileAtomically(const std::string& AFileName, std::string_view AContents)
{
    // Recorded before the fault is looked at, so failed attempts count too.
    FAttempts.push_back(AFileName);
    switch (FFault) {
    case fReadOnly:
        throw EFOpenError("Cannot write file \"" + AFileName + "\": " + std::strerror(EROFS));
    case fDiskFull:
        throw EWriteError("Cannot write file \"" + AFileName + "\": " + std::strerror(ENOSPC));
    case fNone:
        break;
    }
    Platform::WriteFileAtomicallyOnDisk(AFileName, AContents);
}

TTestMount TTestMount::SmallDisk(const std::string& AFolder, int AKilobytes)
{
    TTestMount result;
    std::error_code error;
    std::filesystem::create_directories(AFolder, error);
    const std::string options = "size=" + std::to_string(AKilobytes) + "k";
    if (mount("tmpfs", AFolder.c_str(), "tmpfs", 0, options.c_str()) == 0)
        result.FFolder = AFolder;
    else
        result.FReason = "cannot mount a tmpfs (needs root): " + std::string(std::strerror(errno));
    return result;
}

TTestMount TTestMount::ReadOnly(const std::string& AFolder)
{
    TTestMount result;
    if (mount(AFolder.c_str(), AFolder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        result.FReason = "cannot bind-mount (needs root): " + std::string(std::strerror(errno));
        return result;
    }
    result.FFolder = AFolder;
    // Linux ignores the read-only flag on the first bind call, so a remount has to set it.
    if (mount(nullptr, AFolder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        result.FReason = "cannot make the bind mount read-only: " + std::string(std::strerror(errno));
        umount2(AFolder.c_str(), MNT_DETACH);
        result.FFolder.clear();
    }
    return result;
}

TTestMount::TTestMount(TTestMount&& AOther) noexcept
    : FFolder(std::move(AOther.FFolder)), FReason(std::move(AOther.FReason))
{
    // A moved-from string may keep its text, and then both objects would unmount the folder.
    AOther.FFolder.clear();
}

TTestMount::~TTestMount()
{
    if (!FFolder.empty())
        umount2(FFolder.c_str(), MNT_DETACH);
}

void FillFileSystem(const std::string& AFolder)
{
    const std::string path = (std::filesystem::path(AFolder) / "filler").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::vector<char> block(4096, 'x');
    // Each failed write halves the block, 4096, 2048 and so on down to 1, so the last free bytes
    // are used up too.
    for (size_t size = block.size(); size > 0;) {
        if (write(fd, block.data(), size) < 0)
            size /= 2;
    }
    close(fd);
}
