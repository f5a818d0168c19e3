// The configuration reader and writer on any configuration file: read a variable with
// and without its inheritance, then write one. The configuration classes never start a
// program; every "/" of the input becomes "_", so every name stays in the scratch folder.

#include "FuzzSupport.h"

#include "Engine/UConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string text = WithoutFolderSeparators(AsText(AData, ASize));
    ResetScratchFolder({{"Fuzz.config", text}, {"Main.config", "RESOLUTION_X=1280\nSHADER_FILE=shader.glsl\n"}});
    for (bool wholeChain : {false, true})
        ExpectOnlyOwnErrors([&] {
            TConfig config;
            config.SetWorkDirectory(ScratchFolder());
            config.SetFileName("Fuzz.config");
            std::string value, foundIn, inherited, inheritedIn;
            config.GetVariableValueAndItsInheritedValue("RESOLUTION_X", value, foundIn, inherited, inheritedIn,
                                                        wholeChain);
        });
    ExpectOnlyOwnErrors([&] {
        TConfig config;
        config.SetWorkDirectory(ScratchFolder());
        config.SetFileName("Fuzz.config");
        config.SetVariableValue("RESOLUTION_X", "640");
    });
    return 0;
}
