#pragma once

// Fragment shaders drawn off screen, to compare what two spellings of a shader show. The
// shader is drawn alone (no vertex shader: a full-screen rectangle through the fixed
// vertex stage, as 4k intros draw) into a small RGBA8 framebuffer of a GLX context on
// the X display. Uniforms get values by type and original name, the same for both
// spellings; every sampler reads one fixed pattern texture.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct TShaderPicture {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgba; // bottom row first
};

struct TShaderRendering {
    bool Compiled = false;
    bool ReadsInputs = false; // it reads varyings that only a vertex shader could give
    std::string Log;          // compile or link log when it did not compile
    std::vector<TShaderPicture> Pictures; // one per time asked for
};

class TOffscreenShaderRenderer {
public:
    TOffscreenShaderRenderer(int AWidth, int AHeight);
    ~TOffscreenShaderRenderer();
    TOffscreenShaderRenderer(const TOffscreenShaderRenderer&) = delete;
    TOffscreenShaderRenderer& operator=(const TOffscreenShaderRenderer&) = delete;

    // Empty when the renderer is usable; else why not (no display, no GLX, ...).
    const std::string& Problem() const { return FProblem; }
    // The OpenGL renderer's name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    std::string RendererName() const;

    // Draws the shader at each of ATimes (seconds). AOriginalNames maps uniform names of
    // this text to the names whose values they get (a minified shader's renamed uniforms);
    // the others get their own.
    TShaderRendering Render(const std::string& AFragmentShader, const std::vector<float>& ATimes,
                            const std::map<std::string, std::string>& AOriginalNames = {});

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
    std::string FProblem;
    int FWidth;
    int FHeight;
};

struct TPictureDifference {
    size_t Pixels = 0;         // pixels compared
    size_t DifferentPixels = 0; // pixels with a channel off by more than the tolerance
    int LargestDifference = 0; // of any channel, of 255
};

TPictureDifference ComparePictures(const TShaderPicture& A, const TShaderPicture& B, int ATolerance);
