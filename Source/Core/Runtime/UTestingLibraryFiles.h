#pragma once

#include <string>

// File names of the two testing libraries in the project folder ("debug_audio" and
// "debug_visuals" with the platform's shared-library suffix).
std::string AudioTestingLibraryFileName();
std::string VisualsTestingLibraryFileName();
