#pragma once

// The minifier's corpus: every shader of Corpus/ and Shaders/, in name order.

#include <string>
#include <vector>

struct TCorpusShader {
    std::string Name;
    std::string Text;
    bool Shadertoy = false; // mainImage without main: compiled inside the host

    // The text as a whole fragment shader: inside the host when it is Shadertoy-style.
    std::string Compilable(const std::string& AText) const;
};

std::vector<TCorpusShader> LoadCorpus();
