#include "GlslCompiler.h"

#include "Common/UTextFiles.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"

std::string GlslangValidatorPath()
{
    static const std::string path = FindFileFromSearchPath("glslangValidator");
    return path;
}

TGlslCompileResult CompileFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText)
{
    const std::string file = AFolder + AName + ".frag";
    SaveStringToFileAtomically(file, AText);
    TProgramRun run = RunProgram(GlslangValidatorPath(), {file});
    return {run.ExitCode == 0, run.Output};
}

TGlslCompileResult SpirvOfFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText)
{
    const std::string file = AFolder + AName + ".frag";
    const std::string spirv = AFolder + AName + ".spv";
    SaveStringToFileAtomically(file, AText);
    // OpenGL SPIR-V, locations and bindings assigned automatically, no names (-g0),
    // optimised, with the ids numbered afresh: what is left is what the shader computes.
    TProgramRun run =
        RunProgram(GlslangValidatorPath(), {"-G", "--aml", "--amb", "-g0", "-Os", "-o", spirv, file});
    if (run.ExitCode != 0)
        return {false, run.Output};
    const std::string optimiser = FindFileFromSearchPath("spirv-opt");
    if (!optimiser.empty()) {
        run = RunProgram(optimiser, {"--compact-ids", spirv, "-o", spirv});
        if (run.ExitCode != 0)
            return {false, run.Output};
    }
    return {true, LoadFileToString(spirv)};
}

std::string WithShadertoyHost(const std::string& AShader, const std::string& AExtraMain)
{
    return "#version 330\n"
           "uniform vec3 iResolution;\nuniform float iTime;\nuniform float iTimeDelta;\nuniform int iFrame;\n"
           "uniform vec4 iMouse;\nuniform vec4 iDate;\nuniform sampler2D iChannel0;\nuniform sampler2D iChannel1;\n"
           "out vec4 hostColor;\n" +
           AShader + "\nvoid main()\n{\n    mainImage(hostColor, gl_FragCoord.xy);\n" + AExtraMain + "}\n";
}

std::string SampleShaderPath(const std::string& AName)
{
    return std::string(MINIFIER_SHADER_DIR) + "/" + AName;
}
