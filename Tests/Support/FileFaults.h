#pragma once

// Ways to make file writes fail in tests. CI runs as root, where permissions do not make
// a folder read-only, so failures come from a double of the file layer; where the test
// runs as root, a real read-only bind mount or a tiny tmpfs shows the same on a real
// file system.

#include "Platform/PlatformFiles.h"

#include <string>
#include <string_view>
#include <vector>

// While it exists, every file the studio writes goes through it. It records the files
// written; with a fault set, every write fails as on a read-only folder or a full disk
// and the file on disk stays as it was.
class TFaultyFileLayer : public Platform::TFileWriteLayer {
public:
    enum TFault { fNone, fReadOnly, fDiskFull };

    explicit TFaultyFileLayer(TFault AFault = fNone);
    ~TFaultyFileLayer() override;
    TFaultyFileLayer(const TFaultyFileLayer&) = delete;
    TFaultyFileLayer& operator=(const TFaultyFileLayer&) = delete;

    void SetFault(TFault AFault) { FFault = AFault; }
    // Every write asked for (also the failed ones), in order.
    const std::vector<std::string>& Attempts() const { return FAttempts; }
    void WriteFileAtomically(const std::string& AFileName, std::string_view AContents) override;

private:
    TFault FFault;
    std::vector<std::string> FAttempts;
    Platform::TFileWriteLayer* FPrevious;
};

// A mount made for a test and undone afterwards. Mounting needs root; Mounted() tells
// whether it worked (skip the test when not).
class TTestMount {
public:
    // A tmpfs of AKilobytes at AFolder (created when missing).
    static TTestMount SmallDisk(const std::string& AFolder, int AKilobytes);
    // AFolder bound onto itself read-only.
    static TTestMount ReadOnly(const std::string& AFolder);

    TTestMount(TTestMount&& AOther) noexcept;
    ~TTestMount();
    bool Mounted() const { return !FFolder.empty(); }
    // Why mounting failed, for the skip message.
    const std::string& Reason() const { return FReason; }

private:
    TTestMount() = default;
    std::string FFolder;
    std::string FReason;
};

// Fills the file system of AFolder up to the last byte with a file "filler" in it.
void FillFileSystem(const std::string& AFolder);
