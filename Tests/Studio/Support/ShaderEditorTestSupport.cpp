/*
 * Compiles a fragment shader in a short-lived OpenGL context on an offscreen surface and returns
 * the driver's messages.
 */
#include "Support/ShaderEditorTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <stdexcept>
#include <vector>

std::string DriverCompileLog(const std::string& AFragmentShader)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        throw std::runtime_error("no OpenGL context for compiling the shader");
    QOpenGLFunctions* gl = context.functions();
    const GLuint shader = gl->glCreateShader(GL_FRAGMENT_SHADER);
    const char* source = AFragmentShader.c_str();
    gl->glShaderSource(shader, 1, &source, nullptr);
    gl->glCompileShader(shader);
    GLint length = 0;
    gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the closing zero and is 0 without a log. One byte at least
    // keeps data() usable, so an empty log comes back as an empty string.
    std::vector<char> log(static_cast<size_t>(std::max(length, 1)), '\0');
    gl->glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    gl->glDeleteShader(shader);
    context.doneCurrent();
    return std::string(log.data());
}
