#pragma once

// Shared by the Linux implementations that hold file descriptors.

#include <cstring>
#include <string>
#include <unistd.h>

namespace Platform {

// The system's text for an errno value.
inline std::string SystemReason(int AError)
{
    return std::strerror(AError);
}

// Closes a descriptor once, on every path.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int AFd = -1) : FFd(AFd) {}
    ~TFileDescriptor() { Close(); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }
    int Close()
    {
        int result = 0;
        if (FFd >= 0)
            result = close(FFd);
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

} // namespace Platform
