// IntroforgerPreviewHost STARTER-PID TIMEOUT-MS
//
// Started by the studio (or IntroforgerCli) with its request socket and the status block's
// shared memory as inherited descriptors; never run by hand. Ends with its starter.

#include "PreviewHostWindowSystem.h"

#include "Platform/PlatformHostProcess.h"
#include "Runtime/UPreviewHostServer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "IntroforgerPreviewHost is started by Introforger Studio, not by hand.\n");
        return 2;
    }
    Platform::EndWithStarter(std::atoi(argv[1]));
    Platform::CloseOtherInheritedHandles();
    PrepareHostWindowSystem();
    const long timeout = std::strtol(argv[2], nullptr, 10);
    return RunPreviewHost(Platform::HELPER_SOCKET_HANDLE, Platform::HELPER_SHARED_HANDLE,
                          static_cast<uint32_t>(timeout > 0 ? timeout : 15000));
}
