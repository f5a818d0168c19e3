// The main of every window test program: one application object for all tests, made only
// when tests run (listing them needs no display).
#include "Support/TestSupport.h"
#include "UGuard.h"
#include "Platform/PlatformWindowSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    Platform::PrepareWindowSystemForThreads();
    // Looked for before InitGoogleTest, which takes its own flags out of argv.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    testing::InitGoogleTest(&argc, argv);
    // The editors keep recovery copies of unsaved text in the per-user state folder: the
    // tests' copies go into a folder of their own, not into the user's.
    const TTempFolder stateFolder;
    setenv("XDG_STATE_HOME", stateFolder.Path().c_str(), 1);
    // The window tests hand X11 window ids around: they need the xcb platform.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::unique_ptr<TStudioApplication> application;
    if (!listing)
        application = std::make_unique<TStudioApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
