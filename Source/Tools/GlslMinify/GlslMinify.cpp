// shader_minifier: minifies a GLSL shader into a C header (see UGlslMinifyCommand.h).

#include "UGlslMinifyCommand.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = RunShaderMinifier(arguments, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
