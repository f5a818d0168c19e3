/* File generated with Shader Minifier 1.3.6
 * http://www.ctrl-alt-test.fr
 */
#ifndef SHADER_MINIFIER_HEADER
# define SHADER_MINIFIER_HEADER
# define VAR_resolution "f"
# define VAR_time "v"
#endif

// /home/user/intro/shader.glsl
const char *shader_glsl =
 "#version 130\n"
 "uniform float v;"
 "uniform vec2 f;"
 "void main(){gl_FragColor=vec4(v);}";
