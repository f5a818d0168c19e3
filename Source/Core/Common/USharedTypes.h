#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The one log chain: receives a line of text and the include depth of the script that
// produced it (0 for banners, command echoes and program output).
using TAddProcessOutputLineEvent = std::function<void(const std::string& ALine, int32_t ADepth)>;
