// The GLSL minifier on any text; whatever it accepts, its output must minify again.

#include "FuzzSupport.h"

#include "UGlslMinifier.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const std::string_view source = AsText(AData, ASize);
    for (const TGlslMinifyOptions& options :
         {TGlslMinifyOptions {}, TGlslMinifyOptions {true, false}, TGlslMinifyOptions {false, true}}) {
        std::string once;
        try {
            once = MinifyGlsl(source, options).Text();
        } catch (const Exception&) {
            // The project's own error means these options refuse the input, which is a valid
            // answer; the remaining option sets are still tried.
            continue;
        } catch (const std::exception& error) {
            Finding(std::string("unexpected error: ") + error.what());
        }
        // Now the project's own error is a finding as well, because the text came from the
        // minifier. The second result is dropped, not compared with the first.
        try {
            MinifyGlsl(once, options);
        } catch (const std::exception& error) {
            Finding("the minifier refuses its own output: " + std::string(error.what()) + "\n--- output:\n" + once);
        }
    }
    return 0;
}
