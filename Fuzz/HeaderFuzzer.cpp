// The minifier-header-to-shader-text conversion on any text, with both treatments of
// escape sequences.

#include "FuzzSupport.h"

#include "ShaderText/UShaderTextProcessing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const TStringLines lines = SplitTextIntoLines(std::string(AsText(AData, ASize)));
    for (TEscapeSequenceHandling handling : {eshReplace, eshKeep})
        ExpectOnlyOwnErrors([&] {
            TStringLines header = lines;
            std::string plain;
            TStringLines names;
            ShaderMinifierHToPlainString(header, plain, &names, handling);
        });
    return 0;
}
