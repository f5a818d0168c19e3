// The main of every window test program: one application object for all tests, made only
// when tests run (listing them needs no display).
#include "UGuard.h"
#include "UWindowSystemThreads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    InitWindowSystemThreads();
    // Looked for before InitGoogleTest, which takes its own flags out of argv.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<TStudioApplication> application;
    if (!listing)
        application = std::make_unique<TStudioApplication>(argc, argv);
    return RUN_ALL_TESTS();
}
