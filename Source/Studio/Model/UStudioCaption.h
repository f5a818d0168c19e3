#pragma once

#include <string>

// The main window's caption: the product title followed by the author credit. The window
// shows the same caption at start and after every build.
std::string StudioCaption();
