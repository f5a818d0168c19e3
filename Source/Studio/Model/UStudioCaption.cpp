/*
 * Returns one fixed caption text, built anew on each call.
 */
#include "UStudioCaption.h"

std::string StudioCaption() {
    return "Introforger Studio v1.0 Beta - by the Introforger team";
}
