/*
 * Lays out the three-level configuration project on disk and points the engine's callbacks at Log
 * and Events. Nothing is opened until Load() runs, so a test can still change the files before
 * that.
 */
#include "EngineFixture.h"

#include <gtest/gtest.h>

TEngineFixture::TEngineFixture()
{
    Write("Demo.introforger", "AUTOREBUILD_DLLS=0\nACTIVE_CONFIG=Child.config\n");
    Write("Root.config", "# root\nSHADER_FILE=root.glsl\nRESOLUTION_X=1920\nRESOLUTION_Y=1080\n"
                         "TIME_UNIFORM_NAME=time\nOUTPUT_EXE_NAME=intro\n");
    Write("Child.config", "PARENT_CONFIG=Root.config\ninclude $(PARENT_CONFIG)\nRESOLUTION_X=1280\n"
                          "LOOP_START=4\nLOOP_START=8\n");
    Write("Grandchild.config", "PARENT_CONFIG=Child.config\ninclude Child.config\nRESOLUTION_Y=720\n");
    Engine.SetProgramPath(Folder / "program/");
    // The callbacks capture this, so the fixture must stay where it was constructed.
    Engine.SetOnAddProcessOutputLine(
        [this](const std::string& ALine, int32_t ADepth) { Log.push_back(std::string(ADepth * 2, ' ') + ALine); });
    Engine.OnBuildStart = [this](TEngine&, const std::string& A) { Events.push_back("start:" + A); };
    Engine.OnBuildEnd = [this](TEngine&, const std::string& A) { Events.push_back("end:" + A); };
}

void TEngineFixture::Load()
{
    ASSERT_TRUE(Engine.LoadProject(ProjectDir() + "Demo.introforger"));
    // Drops the lines that loading logged, so tests match their own.
    Log.clear();
}
