#pragma once

// glslangValidator as the judge of shader text: it compiles a fragment shader and, for
// desktop GLSL 330 and later, turns it into optimised SPIR-V without names or debug
// information (ids renumbered by spirv-opt), so that two spellings of one program give the
// same bytes.

#include <string>

// Path of glslangValidator along PATH, empty when it is not installed.
std::string GlslangValidatorPath();

struct TGlslCompileResult {
    bool Ok = false;
    std::string Log;
};

// Compiles the text as a fragment shader (saved as a .frag file in AFolder).
TGlslCompileResult CompileFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText);

// SPIR-V of the text, without names and debug information; Ok false when glslang
// cannot make SPIR-V of it (older GLSL versions). With spirv-dis at hand it comes as
// disassembly in which declarations are named by what they are, so that the order in
// which a text first names its constants and uniforms does not count.
TGlslCompileResult SpirvOfFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText);

// A Shadertoy-style shader (mainImage, no main) as the host compiles it: the host's
// uniforms before it, and a main calling mainImage after it, plus AExtraMain lines.
std::string WithShadertoyHost(const std::string& AShader, const std::string& AExtraMain = "");

// Path of one of the sample shaders.
std::string SampleShaderPath(const std::string& AName);

// Skips the current test when glslangValidator is missing.
#define SKIP_WITHOUT_GLSLANG()                                                                              \
    do {                                                                                                    \
        if (GlslangValidatorPath().empty())                                                                 \
            GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools): "            \
                            "compile checks skipped";                                                       \
    } while (false)
