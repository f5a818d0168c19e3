#pragma once

#include "Support/TestSupport.h"

#include <string>

// The real template project copied into a temporary folder, for window tests. Auto-rebuild
// is switched off in the copy unless asked for, so that a test builds only when it means to.
// New projects made while it lives land in its own temporary folder (TMPDIR).
class TStudioTestProject {
public:
    explicit TStudioTestProject(bool AAutoRebuild = false);
    ~TStudioTestProject();
    TStudioTestProject(const TStudioTestProject&) = delete;
    TStudioTestProject& operator=(const TStudioTestProject&) = delete;

    TTempFolder Folder;

    // The program folder of the build (templates and tools beside the programs).
    static std::string ProgramDir();
    // The project folder, with a trailing delimiter, and the project file in it.
    std::string ProjectDir() const { return Folder / "project/"; }
    std::string ProjectFile() const { return ProjectDir() + "MyProject.introforger"; }
    // The folder that TMPDIR names while the project lives.
    std::string TempDir() const { return Folder / "tmp/"; }

    std::string Read(const std::string& ARelative) const { return Folder.Read("project/" + ARelative); }
    std::string Write(const std::string& ARelative, const std::string& AContents) const
    {
        return Folder.Write("project/" + ARelative, AContents);
    }
    // Adds a configuration below Minified.config (a third level), with the given assignments.
    void AddGrandchildConfig(const std::string& AName, const std::string& AAssignments = "") const;

private:
    std::string FPreviousTempDir;
    bool FHadTempDir = false;
};
