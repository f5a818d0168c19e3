/*
 * Draws fragment shaders into an offscreen OpenGL framebuffer through GLX and compares the
 * resulting pictures. The constructor sets up display, context, framebuffer and a pattern texture
 * once; the first step that fails leaves its reason in FProblem, which the other methods check
 * before they touch GL. Render builds a program from the shader text and then, for each time, sets
 * the uniforms, draws one rectangle and reads the pixels back. The context is made current only in
 * the constructor, so a renderer has to be used on the thread that built it, while its context is
 * still current.
 */
#include "ShaderPictures.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

// Holds what the constructor has obtained so far. A handle that is still null or 0 marks a step
// that was not reached, which the destructor relies on after an early return.
struct TOffscreenShaderRenderer::TContext {
    Display* XDisplay = nullptr;
    GLXPbuffer Pbuffer = 0;
    GLXContext Context = nullptr;
    GLuint Framebuffer = 0;
    GLuint Colour = 0;
    GLuint Pattern = 0;

    ~TContext()
    {
        // The GL objects go first because deleting them needs the context. Names that are still 0
        // are ignored by GL, for example Pattern after an incomplete framebuffer.
        if (Context != nullptr) {
            glDeleteTextures(1, &Pattern);
            glDeleteRenderbuffers(1, &Colour);
            glDeleteFramebuffers(1, &Framebuffer);
            glXMakeContextCurrent(XDisplay, None, None, nullptr);
            glXDestroyContext(XDisplay, Context);
        }
        if (Pbuffer != 0)
            glXDestroyPbuffer(XDisplay, Pbuffer);
        // The display closes last, since the GLX calls above go through it.
        if (XDisplay != nullptr)
            XCloseDisplay(XDisplay);
    }
};

namespace {

// A small texture with edges and gradients, so that a changed texture coordinate shows.
std::vector<unsigned char> PatternTexels(int ASize)
{
    std::vector<unsigned char> texels;
    for (int y = 0; y < ASize; ++y)
        for (int x = 0; x < ASize; ++x) {
            // Red grows with x and green with y, each from 0 to 255. ASize must be at least 2, or
            // this divides by zero.
            texels.push_back(static_cast<unsigned char>(x * 255 / (ASize - 1)));
            texels.push_back(static_cast<unsigned char>(y * 255 / (ASize - 1)));
            // Blue makes a checkerboard of 4 by 4 texels: x = 3, y = 0 gives 20 and x = 4, y = 0
            // gives 230.
            texels.push_back(((x / 4 + y / 4) % 2) != 0 ? 230 : 20);
            // At size 32 the last texel gets 255 - 62 * 4 = 7. A larger size would go below 0 and
            // wrap around.
            texels.push_back(static_cast<unsigned char>(255 - (x + y) * 4));
        }
    return texels;
}

// The info log of a shader (glGetShaderiv, glGetShaderInfoLog) or program (the program's pair).
std::string InfoLog(GLuint AObject, void (*AGetValue)(GLuint, GLenum, GLint*),
                    void (*AGetLog)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    GLint length = 0;
    AGetValue(AObject, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length and reports 0 when there is no log. At least
    // one byte is kept, so the result ends with a null character and is never empty.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    AGetLog(AObject, length, nullptr, log.data());
    return log;
}

// A float that depends on the name, so that two uniforms swapped by a renaming show.
float NameValue(const std::string& AName)
{
    unsigned sum = 0;
    for (char c : AName)
        sum = sum * 31 + static_cast<unsigned char>(c);
    // Gives one of five values from 0.25 to 0.75: "a" is 97, 97 % 5 = 2, so 0.5, and "b" gives
    // 0.625. Different names can share a value, as "a" and "f" do.
    return 0.25f + 0.125f * static_cast<float>(sum % 5);
}

// Values by type: time-like floats get the time, sizes the picture's size.
void SetUniforms(GLuint AProgram, float ATime, int AWidth, int AHeight,
                 const std::map<std::string, std::string>& AOriginalNames)
{
    GLint count = 0;
    glGetProgramiv(AProgram, GL_ACTIVE_UNIFORMS, &count);
    const float width = static_cast<float>(AWidth);
    const float height = static_cast<float>(AHeight);
    for (GLint k = 0; k < count; ++k) {
        char buffer[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(AProgram, static_cast<GLuint>(k), sizeof buffer, nullptr, &size, &type, buffer);
        std::string name = buffer;
        if (name.starts_with("gl_"))
            continue;
        // The location has to be asked for under the name the shader itself uses, so before the
        // name is cut and translated below. A uniform in a block yields -1, which the glUniform
        // calls ignore.
        const GLint location = glGetUniformLocation(AProgram, name.c_str());
        // GL reports an array as name[0], while the map is searched for the bare name.
        if (auto bracket = name.find('['); bracket != std::string::npos)
            name.erase(bracket);
        // With z mapped to time, the minified shader gets the same value as the original. Without
        // this step the values would follow the new names and the pictures would differ.
        if (auto found = AOriginalNames.find(name); found != AOriginalNames.end())
            name = found->second;
        // Leaving out the first letter matches time as well as iTime.
        const bool timeLike = name.find("ime") != std::string::npos;
        switch (type) {
        // Other floats also drift with time: a uniform "a" at time 2 gets 0.5 + 0.2 = 0.7.
        case GL_FLOAT: glUniform1f(location, timeLike ? ATime : NameValue(name) + 0.1f * ATime); break;
        case GL_FLOAT_VEC2: glUniform2f(location, width, height); break;
        case GL_FLOAT_VEC3: glUniform3f(location, width, height, 1.0f); break;
        case GL_FLOAT_VEC4: glUniform4f(location, width * 0.5f, height * 0.25f, 1.0f, ATime); break;
        case GL_INT: glUniform1i(location, static_cast<GLint>(ATime * 60.0f)); break;
        default: break; // samplers read texture unit 0, which holds the pattern
        }
    }
}

// Fragment shader inputs other than built-ins come from a vertex shader, which there is not.
bool ReadsInputs(GLuint AProgram)
{
    GLint count = 0;
    // The program has only a fragment stage, so its program inputs are the inputs of that stage.
    glGetProgramInterfaceiv(AProgram, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &count);
    for (GLint k = 0; k < count; ++k) {
        char name[256] = "";
        glGetProgramResourceName(AProgram, GL_PROGRAM_INPUT, static_cast<GLuint>(k), sizeof name, nullptr, name);
        if (!std::string(name).starts_with("gl_"))
            return true;
    }
    return false;
}

} // namespace

TOffscreenShaderRenderer::TOffscreenShaderRenderer(int AWidth, int AHeight)
    : FContext(std::make_unique<TContext>()), FWidth(AWidth), FHeight(AHeight)
{
    if (std::getenv("DISPLAY") == nullptr) {
        FProblem = "DISPLAY is not set";
        return;
    }
    TContext& c = *FContext;
    c.XDisplay = XOpenDisplay(nullptr);
    if (c.XDisplay == nullptr) {
        FProblem = "cannot open the X display";
        return;
    }
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(c.XDisplay, DefaultScreen(c.XDisplay), attributes, &count);
    if (configs == nullptr || count == 0) {
        FProblem = "no GLX configuration with pbuffers";
        return;
    }
    // XFree releases only the array; the chosen configuration stays usable after it is copied out.
    const GLXFBConfig config = configs[0];
    XFree(configs);
    // One pixel is enough, because the pbuffer only serves to make the context current; drawing
    // goes to the framebuffer object.
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    c.Pbuffer = glXCreatePbuffer(c.XDisplay, config, pbufferAttributes);
    // This call makes a context that still has the fixed functions, which Render needs for glRectf
    // without a vertex shader.
    c.Context = glXCreateNewContext(c.XDisplay, config, GLX_RGBA_TYPE, nullptr, True);
    if (c.Pbuffer == 0 || c.Context == nullptr || !glXMakeContextCurrent(c.XDisplay, c.Pbuffer, c.Pbuffer, c.Context)) {
        FProblem = "no GLX context";
        return;
    }
    glGenFramebuffers(1, &c.Framebuffer);
    glGenRenderbuffers(1, &c.Colour);
    glBindRenderbuffer(GL_RENDERBUFFER, c.Colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, AWidth, AHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, c.Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c.Colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        FProblem = "the framebuffer is incomplete";
        return;
    }
    constexpr int PATTERN_SIZE = 32;
    const auto texels = PatternTexels(PATTERN_SIZE);
    glGenTextures(1, &c.Pattern);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, c.Pattern);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PATTERN_SIZE, PATTERN_SIZE, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The default minifying filter wants mipmaps, and only level 0 is loaded, so the texture would
    // be incomplete without this. GL_NEAREST also keeps the edges of the pattern sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The viewport starts at the size of the 1 by 1 pbuffer, so it must be set to the picture's
    // size.
    glViewport(0, 0, AWidth, AHeight);
    // Rows are read back without padding, which the buffer size in Render counts on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

// Defined here because the unique_ptr can only delete TContext where that type is complete.
TOffscreenShaderRenderer::~TOffscreenShaderRenderer() = default;

std::string TOffscreenShaderRenderer::RendererName() const
{
    if (!FProblem.empty())
        return "";
    const auto* name = glGetString(GL_RENDERER);
    return name == nullptr ? "" : reinterpret_cast<const char*>(name);
}

// Returns one picture per time, in the order of ATimes. If setup, compiling or linking fails,
// Compiled is not set, there are no pictures and Log holds the reason.
TShaderRendering TOffscreenShaderRenderer::Render(const std::string& AFragmentShader, const std::vector<float>& ATimes,
                                                  const std::map<std::string, std::string>& AOriginalNames)
{
    TShaderRendering result;
    if (!FProblem.empty()) {
        result.Log = FProblem;
        return result;
    }
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = AFragmentShader.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        result.Log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(shader);
        return result;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The attached shader is only marked here; GL frees it together with the program.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        result.Log = InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
        return result;
    }
    result.Compiled = true;
    result.ReadsInputs = ReadsInputs(program);
    glUseProgram(program);
    for (float time : ATimes) {
        // glUniform calls act on the program in use, so this must come after glUseProgram.
        SetUniforms(program, time, FWidth, FHeight, AOriginalNames);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Pixels the shader discards would otherwise still show the picture of the previous time.
        glClear(GL_COLOR_BUFFER_BIT);
        // The matrices are left at identity, so these corners cover the whole viewport.
        glRectf(-1.0f, -1.0f, 1.0f, 1.0f);
        TShaderPicture picture{FWidth, FHeight, {}};
        picture.Rgba.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 4);
        // GL delivers the bottom row first, four bytes per pixel.
        glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.Rgba.data());
        result.Pictures.push_back(std::move(picture));
    }
    glUseProgram(0);
    glDeleteProgram(program);
    return result;
}

TPictureDifference ComparePictures(const TShaderPicture& A, const TShaderPicture& B, int ATolerance)
{
    TPictureDifference difference;
    // Only the byte counts are compared, so callers should pass pictures of equal width and
    // height. On a mismatch every pixel of the larger one counts as different.
    if (A.Rgba.size() != B.Rgba.size()) {
        difference.Pixels = difference.DifferentPixels = std::max(A.Rgba.size(), B.Rgba.size()) / 4;
        difference.LargestDifference = 255;
        return difference;
    }
    difference.Pixels = A.Rgba.size() / 4;
    for (size_t pixel = 0; pixel < difference.Pixels; ++pixel) {
        int largest = 0;
        for (size_t channel = 0; channel < 4; ++channel)
            largest = std::max(largest, std::abs(int(A.Rgba[pixel * 4 + channel]) - int(B.Rgba[pixel * 4 + channel])));
        // A pixel counts once, by its worst channel: with tolerance 2, differences of 1, 3, 0 and
        // 0 count it. LargestDifference also records differences within the tolerance.
        difference.DifferentPixels += largest > ATolerance;
        difference.LargestDifference = std::max(difference.LargestDifference, largest);
    }
    return difference;
}
