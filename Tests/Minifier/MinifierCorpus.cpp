/*
 * Reads the shaders of two configured folders into memory, one folder after the other, and marks
 * those written for the Shadertoy host, so that Compilable can wrap them, or a rewritten text of
 * them, before a compile.
 */
#include "MinifierCorpus.h"

#include "Common/UTextFiles.h"
#include "GlslCompiler.h"

#include <algorithm>
#include <filesystem>

std::string TCorpusShader::Compilable(const std::string& AText) const
{
    return Shadertoy ? WithShadertoyHost(AText) : AText;
}

std::vector<TCorpusShader> LoadCorpus()
{
    std::vector<TCorpusShader> shaders;
    for (const std::string& folder : {std::string(MINIFIER_SHADER_DIR), std::string(MINIFIER_CORPUS_DIR)}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".glsl" || entry.path().extension() == ".frag")
                files.push_back(entry.path());
        // directory_iterator promises no order; sorting within each folder makes runs repeatable.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            TCorpusShader shader{file.filename().string(), LoadFileToString(file.string()), false};
            // The search is literal: a shader that has mainImage and also its own main counts as
            // whole and gets no host.
            shader.Shadertoy = shader.Text.find("void mainImage(") != std::string::npos &&
                               shader.Text.find("void main(") == std::string::npos;
            shaders.push_back(std::move(shader));
        }
    }
    return shaders;
}
