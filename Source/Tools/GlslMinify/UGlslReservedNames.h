#pragma once

// Names that GLSL itself owns: keywords and reserved words, built-in types and built-in
// functions. The minifier never renames these and never hands them out as short names.

#include <string_view>

// A keyword or reserved word of any GLSL version (desktop, ES or Vulkan flavour).
bool IsGlslKeyword(std::string_view AName);

// A built-in type name: scalars, vectors, matrices, samplers, images, textures.
bool IsGlslBuiltInType(std::string_view AName);

// A built-in function of any GLSL version or of a common extension.
bool IsGlslBuiltInFunction(std::string_view AName);

// Anything above, or a name GLSL reserves for itself (gl_ prefix, double underscore).
bool IsGlslReservedName(std::string_view AName);
