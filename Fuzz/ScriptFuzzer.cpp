// The build-script interpreter on any text. Commands are only looked at, never run, and
// every file name the script can form stays inside the scratch folder: every "/" of the
// input becomes "_", and the interpreter has no other source of names (no environment,
// no predefined variables), so a name is a plain entry of the current folder.

#include "FuzzSupport.h"

#include "Common/UTextFiles.h"
#include "Script/UScriptRunner.h"

namespace {

class TFuzzRunner : public TScriptRunner {
public:
    TFuzzRunner()
    {
        SetOnAddProcessOutputLine([](const std::string&, int32_t) {});
        SetWorkDirectory(ScratchFolder());
    }

protected:
    bool HandleBuildTarget(const std::string&, const std::string&, const std::string& ACommand) override
    {
        // A command may say whether it "worked"; nothing is ever started.
        return ACommand != "fail";
    }
    bool HandleVariable(const std::string&, std::string& AName, std::string&,
                        TThingsThatCanBeDoneToAVariableInAVariableHandlerMethod& AAction) override
    {
        if (AName == "DELETE")
            AAction = DoDelete;
        else if (AName == "CHANGE")
            AAction = DoChange;
        return AName != "STOP";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string text = WithoutFolderSeparators(AsText(AData, ASize));
    ResetScratchFolder({{"fuzz.script", text}, {"old.txt", "old\n"}, {"inc.script", "A=1\nB=$(A)2\n"}});
    TStringLines lines = SplitTextIntoLines(std::string(text));
    for (bool dummyTarget : {false, true}) {
        TFuzzRunner runner;
        runner.SetIsDummyTarget(dummyTarget);
        TStringLines script = lines;
        ExpectOnlyOwnErrors([&] { runner.RunScript("fuzz.script", script, 0); });
    }
    return 0;
}
