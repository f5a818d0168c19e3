/*
 * Answers whether a name belongs to GLSL by looking it up in three hash sets, one each for
 * keywords, built-in types and built-in functions. Each set is a function-local static, built at
 * the first lookup that needs it and only read after that. The keyword and function sets view
 * string literals, while the type names are put together from prefixes and sizes and so need
 * storage of their own. The combined test adds two rules on the spelling itself. Lookups are exact
 * and case-sensitive.
 */
#include "UGlslReservedNames.h"

#include <string>
#include <unordered_set>

namespace {

using TNameSet = std::unordered_set<std::string_view>;

// Returned by reference, so a lookup never copies the set. The words need no sorting or grouping
// for the code; the groups only help a reader find a gap.
const TNameSet& Keywords()
{
    static const TNameSet names = {
        // Storage, layout, interpolation and precision qualifiers.
        "attribute", "const", "uniform", "varying", "buffer", "shared", "coherent", "volatile", "restrict",
        "readonly", "writeonly", "layout", "centroid", "flat", "smooth", "noperspective", "patch", "sample",
        "invariant", "precise", "in", "out", "inout", "lowp", "mediump", "highp", "precision", "subroutine",
        "devicecoherent", "queuefamilycoherent", "workgroupcoherent", "subgroupcoherent", "nonprivate",
        // Statements and literals.
        "break", "continue", "do", "for", "while", "switch", "case", "default", "if", "else", "discard",
        "return", "true", "false", "struct", "demote", "terminateInvocation", "terminateRayEXT",
        "ignoreIntersectionEXT",
        // Reserved for future use.
        "common", "partition", "active", "asm", "class", "union", "enum", "typedef", "template", "this",
        "resource", "goto", "inline", "noinline", "public", "static", "extern", "external", "interface",
        "long", "short", "half", "fixed", "unsigned", "superp", "input", "output", "hvec2", "hvec3", "hvec4",
        "fvec2", "fvec3", "fvec4", "filter", "sizeof", "cast", "namespace", "using", "sampler3DRect",
        "packed", "row_major",
        // Preprocessor operator, never a variable name.
        "defined",
    };
    return names;
}

// Runs once, from the static in BuiltInTypes. It first collects every composed name as an owned
// string and only then builds the set of views over them.
TNameSet MakeBuiltInTypes()
{
    // Static because the returned set holds views into these strings, which have to outlive this
    // call. An unordered_set keeps its elements in place when it rehashes, so the addresses stay
    // good as long as nothing is erased.
    static std::unordered_set<std::string> storage;
    // Inserting a name twice is harmless, so the groups below may overlap.
    auto add = [](const std::string& AName) { storage.insert(AName); };
    for (const char* scalar : {"void", "bool", "int", "uint", "float", "double", "atomic_uint", "sampler",
                               "samplerShadow", "float16_t", "int64_t", "uint64_t", "accelerationStructureEXT",
                               "rayQueryEXT"})
        add(scalar);
    // Eight prefixes with sizes 2 to 4 give 24 names, from vec2 to u64vec4.
    for (const char* vector : {"vec", "ivec", "uvec", "bvec", "dvec", "f16vec", "i64vec", "u64vec"})
        for (int size = 2; size <= 4; ++size)
            add(std::string(vector) + std::to_string(size));
    // Each prefix gives twelve names: for two columns these are mat2, mat2x2, mat2x3 and mat2x4,
    // and the same again for three and four.
    for (const char* matrix : {"mat", "dmat", "f16mat"})
        for (int columns = 2; columns <= 4; ++columns) {
            add(std::string(matrix) + std::to_string(columns));
            for (int rows = 2; rows <= 4; ++rows)
                add(std::string(matrix) + std::to_string(columns) + "x" + std::to_string(rows));
        }
    // Suffixes shared by the sampler, image and texture families below. A new dimension added here
    // reaches all three families and their i and u variants at once.
    const char* dimensions[] = {"1D",   "2D",      "3D",        "Cube",  "2DRect",  "1DArray",
                                "2DArray", "CubeArray", "Buffer", "2DMS", "2DMSArray", "External"};
    // The full product of 3 prefixes, 3 families and 12 dimensions, 108 names: "u", "image" and
    // "2DArray" make uimage2DArray. Nothing filters the combinations, so a name counts as a type
    // as soon as its parts are listed.
    for (const char* prefix : {"", "i", "u"})
        for (const char* family : {"sampler", "image", "texture"})
            for (const char* dimension : dimensions)
                add(std::string(prefix) + family + dimension);
    // Names that do not follow the pattern of prefix, family and dimension, so they are spelled
    // out.
    for (const char* shadow : {"sampler1DShadow", "sampler2DShadow", "samplerCubeShadow", "sampler2DRectShadow",
                               "sampler1DArrayShadow", "sampler2DArrayShadow", "samplerCubeArrayShadow",
                               "samplerExternalOES", "sampler2DRectARB"})
        add(shadow);
    for (const char* prefix : {"", "i", "u"})
        for (const char* input : {"subpassInput", "subpassInputMS"})
            add(std::string(prefix) + input);
    // The views are taken only now that storage is complete. They point at its strings and not at
    // the temporaries handed to add, which are gone by this time.
    TNameSet names;
    for (const auto& name : storage)
        names.insert(name);
    return names;
}

const TNameSet& BuiltInTypes()
{
    static const TNameSet names = MakeBuiltInTypes();
    return names;
}

// Some names are in this set and in the type set too: texture2D is a function in older GLSL and a
// texture type in the Vulkan flavour. A caller that must tell the two apart has to look at how the
// name is used.
const TNameSet& BuiltInFunctions()
{
    static const TNameSet names = {
        // Angle, trigonometry, exponential.
        "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh",
        "acosh", "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt",
        // Common.
        "abs", "sign", "floor", "trunc", "round", "roundEven", "ceil", "fract", "mod", "modf", "min", "max",
        "clamp", "mix", "step", "smoothstep", "isnan", "isinf", "floatBitsToInt", "floatBitsToUint",
        "intBitsToFloat", "uintBitsToFloat", "fma", "frexp", "ldexp",
        // Packing.
        "packUnorm2x16", "packSnorm2x16", "packUnorm4x8", "packSnorm4x8", "unpackUnorm2x16", "unpackSnorm2x16",
        "unpackUnorm4x8", "unpackSnorm4x8", "packHalf2x16", "unpackHalf2x16", "packDouble2x32",
        "unpackDouble2x32",
        // Geometry and matrices.
        "length", "distance", "dot", "cross", "normalize", "ftransform", "faceforward", "reflect", "refract",
        "matrixCompMult", "outerProduct", "transpose", "determinant", "inverse",
        // Vector relations.
        "lessThan", "lessThanEqual", "greaterThan", "greaterThanEqual", "equal", "notEqual", "any", "all",
        "not",
        // Integer.
        "uaddCarry", "usubBorrow", "umulExtended", "imulExtended", "bitfieldExtract", "bitfieldInsert",
        "bitfieldReverse", "bitCount", "findLSB", "findMSB",
        // Textures.
        "textureSize", "textureQueryLod", "textureQueryLevels", "textureSamples", "texture", "textureProj",
        "textureLod", "textureOffset", "texelFetch", "texelFetchOffset", "textureProjOffset",
        "textureLodOffset", "textureProjLod", "textureProjLodOffset", "textureGrad", "textureGradOffset",
        "textureProjGrad", "textureProjGradOffset", "textureGather", "textureGatherOffset",
        "textureGatherOffsets", "texture1D", "texture1DProj", "texture1DLod", "texture1DProjLod", "texture2D",
        "texture2DProj", "texture2DLod", "texture2DProjLod", "texture3D", "texture3DProj", "texture3DLod",
        "texture3DProjLod", "textureCube", "textureCubeLod", "shadow1D", "shadow2D", "shadow1DProj",
        "shadow2DProj", "shadow1DLod", "shadow2DLod", "shadow1DProjLod", "shadow2DProjLod", "texture2DRect",
        "texture2DRectProj", "shadow2DRect", "shadow2DRectProj", "texture2DLodEXT", "texture2DProjLodEXT",
        "textureCubeLodEXT", "texture2DGradEXT", "texture2DProjGradEXT", "textureCubeGradEXT",
        "texture2DGradARB", "texture2DProjGradARB", "textureCubeGradARB", "textureSparseResidentARB",
        // Fragment processing.
        "dFdx", "dFdy", "dFdxFine", "dFdyFine", "dFdxCoarse", "dFdyCoarse", "fwidth", "fwidthFine",
        "fwidthCoarse", "interpolateAtCentroid", "interpolateAtSample", "interpolateAtOffset",
        // Noise (deprecated but still declared).
        "noise1", "noise2", "noise3", "noise4",
        // Geometry shaders, barriers, atomics, images.
        "EmitStreamVertex", "EndStreamPrimitive", "EmitVertex", "EndPrimitive", "barrier", "memoryBarrier",
        "memoryBarrierAtomicCounter", "memoryBarrierBuffer", "memoryBarrierShared", "memoryBarrierImage",
        "groupMemoryBarrier", "atomicCounterIncrement", "atomicCounterDecrement", "atomicCounter",
        "atomicCounterAdd", "atomicCounterSubtract", "atomicCounterMin", "atomicCounterMax",
        "atomicCounterAnd", "atomicCounterOr", "atomicCounterXor", "atomicCounterExchange",
        "atomicCounterCompSwap", "atomicAdd", "atomicMin", "atomicMax", "atomicAnd", "atomicOr", "atomicXor",
        "atomicExchange", "atomicCompSwap", "imageSize", "imageSamples", "imageLoad", "imageStore",
        "imageAtomicAdd", "imageAtomicMin", "imageAtomicMax", "imageAtomicAnd", "imageAtomicOr",
        "imageAtomicXor", "imageAtomicExchange", "imageAtomicCompSwap", "subpassLoad", "anyInvocation",
        "allInvocations", "allInvocationsEqual", "beginInvocationInterlockARB", "endInvocationInterlockARB",
        "helperInvocationEXT",
    };
    return names;
}

} // namespace

// The view is looked up as it is, without making a string. The same holds for the two lookups that
// follow.
bool IsGlslKeyword(std::string_view AName)
{
    return Keywords().contains(AName);
}

bool IsGlslBuiltInType(std::string_view AName)
{
    return BuiltInTypes().contains(AName);
}

bool IsGlslBuiltInFunction(std::string_view AName)
{
    return BuiltInFunctions().contains(AName);
}

bool IsGlslReservedName(std::string_view AName)
{
    // The spelling rules come first, as they need no set: gl_FragCoord stops at the prefix and
    // a__b at the double underscore, which counts anywhere in the name. The lookups run only for
    // names that pass both, and the first hit ends the test.
    return AName.starts_with("gl_") || AName.find("__") != std::string_view::npos || IsGlslKeyword(AName) ||
           IsGlslBuiltInType(AName) || IsGlslBuiltInFunction(AName);
}
