#pragma once

#include "Engine/UEngine.h"
#include "Support/TestSupport.h"

#include <string>
#include <vector>

// A small real project: a root configuration, a child and a grandchild, in a temporary
// folder, with an engine that logs into Log and records its events in Events.
class TEngineFixture {
public:
    TTempFolder Folder;
    TEngine Engine;
    std::vector<std::string> Log;
    std::vector<std::string> Events;

    TEngineFixture();

    // The project folder with a trailing delimiter.
    std::string ProjectDir() const { return Folder / "project/"; }
    std::string Write(const std::string& ARelative, const std::string& AContents) const
    {
        return Folder.Write("project/" + ARelative, AContents);
    }
    std::string Read(const std::string& ARelative) const { return Folder.Read("project/" + ARelative); }
    // Loads the fixture project; the active configuration is Child.config.
    void Load();
};
