/*
 * Gives each test its own copy of the template project and points TMPDIR at a folder of its own
 * until the object is destroyed. As the environment belongs to the whole process, objects with
 * overlapping lives must end in reverse order.
 */
#include "UStudioTestProject.h"

#include "Common/UFileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

TStudioTestProject::TStudioTestProject(bool AAutoRebuild)
{
    if (!CopyTreeKeepingFileTimes(ProgramDir() + "Templates/4k_intro/", ProjectDir()))
        throw std::runtime_error("cannot copy the template project");
    std::string project = Read("MyProject.introforger");
    const std::string autoRebuildOn = "AUTOREBUILD_DLLS=1";
    const size_t at = project.find(autoRebuildOn);
    // Without this check, a changed template would leave AAutoRebuild without effect.
    if (at == std::string::npos)
        throw std::runtime_error("the template project no longer sets AUTOREBUILD_DLLS=1");
    project.replace(at, autoRebuildOn.size(), AAutoRebuild ? "AUTOREBUILD_DLLS=1" : "AUTOREBUILD_DLLS=0");
    Write("MyProject.introforger", project);

    fs::create_directories(TempDir());
    // The value is copied because setenv may invalidate getenv's pointer; the flag tells an unset
    // variable from an empty one.
    if (const char* previous = std::getenv("TMPDIR")) {
        FHadTempDir = true;
        FPreviousTempDir = previous;
    }
    setenv("TMPDIR", TempDir().c_str(), 1);
}

TStudioTestProject::~TStudioTestProject()
{
    if (FHadTempDir)
        setenv("TMPDIR", FPreviousTempDir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::string TStudioTestProject::ProgramDir()
{
    return ProgramPath("");
}

void TStudioTestProject::AddGrandchildConfig(const std::string& AName, const std::string& AAssignments) const
{
    Write(AName, "PARENT_CONFIG=Minified.config\ninclude $(PARENT_CONFIG)\n" + AAssignments);
}
