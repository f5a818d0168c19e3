#include "UGlslTokens.h"

#include <algorithm>
#include <unordered_map>

namespace {

bool IsWordStart(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || AChar == '_';
}

bool IsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

bool IsWordChar(char AChar)
{
    return IsWordStart(AChar) || IsDigit(AChar);
}

bool IsSpace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\f' || AChar == '\v';
}

bool IsLineEnd(char AChar)
{
    return AChar == '\n' || AChar == '\r';
}

constexpr const char* KEYWORDS[] = {
    "break", "case", "continue", "default", "discard", "do", "else", "false", "for", "if", "return", "struct",
    "subroutine", "switch", "true", "while",
};

constexpr const char* TYPES[] = {
    "atomic_uint", "bool", "bvec2", "bvec3", "bvec4", "dmat2", "dmat2x2", "dmat2x3", "dmat2x4", "dmat3", "dmat3x2",
    "dmat3x3", "dmat3x4", "dmat4", "dmat4x2", "dmat4x3", "dmat4x4", "double", "dvec2", "dvec3", "dvec4", "float",
    "image1D", "image1DArray", "image2D", "image2DArray", "image2DMS", "image2DMSArray", "image2DRect", "image3D",
    "imageBuffer", "imageCube", "imageCubeArray", "iimage1D", "iimage2D", "iimage2DArray", "iimage3D", "iimageBuffer",
    "iimageCube", "int", "isampler1D", "isampler1DArray", "isampler2D", "isampler2DArray", "isampler2DMS",
    "isampler2DMSArray", "isampler2DRect", "isampler3D", "isamplerBuffer", "isamplerCube", "isamplerCubeArray",
    "ivec2", "ivec3", "ivec4", "mat2", "mat2x2", "mat2x3", "mat2x4", "mat3", "mat3x2", "mat3x3", "mat3x4", "mat4",
    "mat4x2", "mat4x3", "mat4x4", "sampler1D", "sampler1DArray", "sampler1DArrayShadow", "sampler1DShadow",
    "sampler2D", "sampler2DArray", "sampler2DArrayShadow", "sampler2DMS", "sampler2DMSArray", "sampler2DRect",
    "sampler2DRectShadow", "sampler2DShadow", "sampler3D", "samplerBuffer", "samplerCube", "samplerCubeArray",
    "samplerCubeArrayShadow", "samplerCubeShadow", "uimage1D", "uimage2D", "uimage2DArray", "uimage3D",
    "uimageBuffer", "uimageCube", "uint", "usampler1D", "usampler1DArray", "usampler2D", "usampler2DArray",
    "usampler2DMS", "usampler2DMSArray", "usampler2DRect", "usampler3D", "usamplerBuffer", "usamplerCube",
    "usamplerCubeArray", "uvec2", "uvec3", "uvec4", "vec2", "vec3", "vec4", "void",
};

constexpr const char* QUALIFIERS[] = {
    "attribute", "buffer", "centroid", "coherent", "const", "flat", "highp", "in", "inout", "invariant", "layout",
    "lowp", "mediump", "noperspective", "out", "patch", "precise", "precision", "readonly", "restrict", "sample",
    "shared", "smooth", "uniform", "varying", "volatile", "writeonly",
};

constexpr const char* BUILTIN_FUNCTIONS[] = {
    "abs", "acos", "acosh", "all", "any", "asin", "asinh", "atan", "atanh", "atomicAdd", "atomicAnd",
    "atomicCompSwap", "atomicCounter", "atomicCounterDecrement", "atomicCounterIncrement", "atomicExchange",
    "atomicMax", "atomicMin", "atomicOr", "atomicXor", "barrier", "bitCount", "bitfieldExtract", "bitfieldInsert",
    "bitfieldReverse", "ceil", "clamp", "cos", "cosh", "cross", "dFdx", "dFdxCoarse", "dFdxFine", "dFdy",
    "dFdyCoarse", "dFdyFine", "degrees", "determinant", "distance", "dot", "equal", "exp", "exp2", "faceforward",
    "findLSB", "findMSB", "floatBitsToInt", "floatBitsToUint", "floor", "fma", "fract", "frexp", "fwidth",
    "greaterThan", "greaterThanEqual", "imageLoad", "imageSize", "imageStore", "intBitsToFloat", "inverse",
    "inversesqrt", "isinf", "isnan", "ldexp", "length", "lessThan", "lessThanEqual", "log", "log2",
    "matrixCompMult", "max", "memoryBarrier", "min", "mix", "mod", "modf", "normalize", "not", "notEqual",
    "outerProduct", "packHalf2x16", "packSnorm2x16", "packSnorm4x8", "packUnorm2x16", "packUnorm4x8", "pow",
    "radians", "reflect", "refract", "round", "roundEven", "sign", "sin", "sinh", "smoothstep", "sqrt", "step",
    "tan", "tanh", "texelFetch", "texelFetchOffset", "texture", "texture1D", "texture2D", "texture2DLod",
    "texture2DProj", "texture3D", "textureCube", "textureGather", "textureGatherOffset", "textureGrad",
    "textureGradOffset", "textureLod", "textureLodOffset", "textureOffset", "textureProj", "textureProjGrad",
    "textureProjLod", "textureProjLodOffset", "textureProjOffset", "textureQueryLevels", "textureQueryLod",
    "textureSize", "transpose", "trunc", "uintBitsToFloat", "unpackHalf2x16", "unpackSnorm2x16",
    "unpackSnorm4x8", "unpackUnorm2x16", "unpackUnorm4x8",
};

// For completion; the colouring takes every "gl_" name.
constexpr const char* BUILTIN_VARIABLES[] = {
    "gl_ClipDistance", "gl_FragColor", "gl_FragCoord", "gl_FragData", "gl_FragDepth", "gl_FrontFacing",
    "gl_GlobalInvocationID", "gl_InstanceID", "gl_LocalInvocationID", "gl_Layer", "gl_NumWorkGroups",
    "gl_PointCoord", "gl_PointSize", "gl_Position", "gl_PrimitiveID", "gl_SampleID", "gl_SamplePosition",
    "gl_VertexID", "gl_WorkGroupID",
};

const std::unordered_map<std::string_view, TGlslTokenKind>& WordKinds()
{
    static const std::unordered_map<std::string_view, TGlslTokenKind> kinds = [] {
        std::unordered_map<std::string_view, TGlslTokenKind> map;
        for (const char* word : KEYWORDS)
            map.emplace(word, TGlslTokenKind::Keyword);
        for (const char* word : TYPES)
            map.emplace(word, TGlslTokenKind::Type);
        for (const char* word : QUALIFIERS)
            map.emplace(word, TGlslTokenKind::Qualifier);
        for (const char* word : BUILTIN_FUNCTIONS)
            map.emplace(word, TGlslTokenKind::BuiltinFunction);
        for (const char* word : BUILTIN_VARIABLES)
            map.emplace(word, TGlslTokenKind::BuiltinVariable);
        return map;
    }();
    return kinds;
}

// Appends a token, or lengthens the last one when it is of the same kind and ends at AStart.
void Emit(std::vector<TGlslToken>& ATokens, size_t AStart, size_t AEnd, TGlslTokenKind AKind)
{
    if (AEnd <= AStart)
        return;
    if (!ATokens.empty() && ATokens.back().Kind == AKind && ATokens.back().Start + ATokens.back().Length == AStart) {
        ATokens.back().Length += AEnd - AStart;
        return;
    }
    ATokens.push_back({AStart, AEnd - AStart, AKind});
}

// The end of a number starting at AStart: digits, one fraction, an exponent with its sign,
// hexadecimal digits after "0x", and the suffixes u, U, f, F, lf, LF.
size_t NumberEnd(std::string_view ALine, size_t AStart)
{
    size_t at = AStart;
    const size_t size = ALine.size();
    if (at + 1 < size && ALine[at] == '0' && (ALine[at + 1] == 'x' || ALine[at + 1] == 'X')) {
        at += 2;
        while (at < size && (IsDigit(ALine[at]) || (ALine[at] >= 'a' && ALine[at] <= 'f') ||
                             (ALine[at] >= 'A' && ALine[at] <= 'F')))
            ++at;
    } else {
        while (at < size && IsDigit(ALine[at]))
            ++at;
        if (at < size && ALine[at] == '.') {
            ++at;
            while (at < size && IsDigit(ALine[at]))
                ++at;
        }
        if (at < size && (ALine[at] == 'e' || ALine[at] == 'E')) {
            size_t exponent = at + 1;
            if (exponent < size && (ALine[exponent] == '+' || ALine[exponent] == '-'))
                ++exponent;
            if (exponent < size && IsDigit(ALine[exponent])) {
                at = exponent;
                while (at < size && IsDigit(ALine[at]))
                    ++at;
            }
        }
    }
    if (at + 1 < size && (ALine.substr(at, 2) == "lf" || ALine.substr(at, 2) == "LF"))
        return at + 2;
    if (at < size && (ALine[at] == 'u' || ALine[at] == 'U' || ALine[at] == 'f' || ALine[at] == 'F'))
        return at + 1;
    return at;
}

// Where the line's content ends (before "\n", "\r\n" or "\r").
size_t ContentEnd(std::string_view ALine)
{
    size_t end = ALine.size();
    while (end > 0 && IsLineEnd(ALine[end - 1]))
        --end;
    return end;
}

bool EndsWithBackslash(std::string_view ALine, size_t AContentEnd)
{
    size_t at = AContentEnd;
    while (at > 0 && IsSpace(ALine[at - 1]))
        --at;
    return at > 0 && ALine[at - 1] == '\\';
}

} // namespace

TGlslTokenKind GlslWordKind(std::string_view AWord)
{
    const auto& kinds = WordKinds();
    const auto found = kinds.find(AWord);
    if (found != kinds.end())
        return found->second;
    if (AWord.size() > 3 && AWord.substr(0, 3) == "gl_")
        return TGlslTokenKind::BuiltinVariable;
    return TGlslTokenKind::Identifier;
}

TGlslLineState TokenizeGlslLine(std::string_view ALine, TGlslLineState AEntry, std::vector<TGlslToken>& ATokens)
{
    ATokens.clear();
    const size_t contentEnd = ContentEnd(ALine);
    size_t at = 0;
    bool inComment = AEntry == TGlslLineState::InBlockComment;
    bool preprocessor = AEntry == TGlslLineState::InPreprocessor;
    if (!inComment && !preprocessor) {
        size_t first = 0;
        while (first < contentEnd && IsSpace(ALine[first]))
            ++first;
        preprocessor = first < contentEnd && ALine[first] == '#';
    }
    while (at < contentEnd) {
        if (inComment) {
            const size_t close = ALine.find("*/", at);
            const size_t end = close == std::string_view::npos || close + 2 > contentEnd ? contentEnd : close + 2;
            Emit(ATokens, at, end, TGlslTokenKind::Comment);
            inComment = close == std::string_view::npos || close + 2 > contentEnd;
            at = end;
            continue;
        }
        const char c = ALine[at];
        const char next = at + 1 < contentEnd ? ALine[at + 1] : '\0';
        if (c == '/' && next == '/') {
            Emit(ATokens, at, contentEnd, TGlslTokenKind::Comment);
            at = contentEnd;
        } else if (c == '/' && next == '*') {
            inComment = true;
            Emit(ATokens, at, at + 2, TGlslTokenKind::Comment);
            at += 2;
        } else if (IsSpace(c)) {
            size_t end = at + 1;
            while (end < contentEnd && IsSpace(ALine[end]))
                ++end;
            // Spaces inside a preprocessor line belong to it, so the line is one run.
            Emit(ATokens, at, end, preprocessor ? TGlslTokenKind::Preprocessor : TGlslTokenKind::Default);
            at = end;
        } else if (c == '"') {
            size_t end = at + 1;
            while (end < contentEnd && ALine[end] != '"') {
                end += ALine[end] == '\\' && end + 1 < contentEnd ? 2 : 1;
            }
            end = std::min(contentEnd, end + 1);
            Emit(ATokens, at, end, TGlslTokenKind::String);
            at = end;
        } else if (preprocessor) {
            size_t end = at + 1;
            while (end < contentEnd && !IsSpace(ALine[end]) && ALine[end] != '"' && ALine[end] != '/')
                ++end;
            Emit(ATokens, at, end, TGlslTokenKind::Preprocessor);
            at = end;
        } else if (IsWordStart(c)) {
            size_t end = at + 1;
            while (end < contentEnd && IsWordChar(ALine[end]))
                ++end;
            Emit(ATokens, at, end, GlslWordKind(ALine.substr(at, end - at)));
            at = end;
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            const size_t end = NumberEnd(ALine.substr(0, contentEnd), at);
            // "1.0abc": the letters glued to a number are part of the mistake, shown as one.
            size_t wordEnd = end;
            while (wordEnd < contentEnd && IsWordChar(ALine[wordEnd]))
                ++wordEnd;
            Emit(ATokens, at, wordEnd, TGlslTokenKind::Number);
            at = wordEnd;
        } else {
            Emit(ATokens, at, at + 1, TGlslTokenKind::Operator);
            at += 1;
        }
    }
    Emit(ATokens, contentEnd, ALine.size(), TGlslTokenKind::Default);
    if (inComment)
        return TGlslLineState::InBlockComment;
    if (preprocessor && EndsWithBackslash(ALine, contentEnd))
        return TGlslLineState::InPreprocessor;
    return TGlslLineState::Normal;
}

const std::vector<std::string>& GlslBuiltinWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const auto& [word, kind] : WordKinds())
            list.emplace_back(word);
        std::sort(list.begin(), list.end());
        return list;
    }();
    return words;
}

std::string_view GlslWordBeforeCaret(std::string_view AText, size_t ACaret)
{
    ACaret = std::min(ACaret, AText.size());
    size_t start = ACaret;
    while (start > 0 && IsWordChar(AText[start - 1]))
        --start;
    if (start == ACaret || IsDigit(AText[start]))
        return {};
    return AText.substr(start, ACaret - start);
}

bool GlslOfferCompletionWhileTyping(std::string_view AText, size_t ACaret, size_t AThreshold)
{
    if (ACaret < AText.size() && IsWordChar(AText[ACaret]))
        return false;
    return GlslWordBeforeCaret(AText, ACaret).size() == AThreshold;
}

std::vector<std::string> GlslCompletions(std::string_view AText, size_t ACaret)
{
    const std::string_view prefix = GlslWordBeforeCaret(AText, ACaret);
    std::vector<std::string> result;
    if (prefix.empty())
        return result;
    const size_t typedStart = std::min(ACaret, AText.size()) - prefix.size();
    auto offer = [&](std::string_view AWord) {
        if (AWord.size() > prefix.size() && AWord.substr(0, prefix.size()) == prefix)
            result.emplace_back(AWord);
    };
    for (const std::string& word : GlslBuiltinWords())
        offer(word);

    std::vector<TGlslToken> tokens;
    TGlslLineState state = TGlslLineState::Normal;
    size_t lineStart = 0;
    while (lineStart < AText.size()) {
        size_t lineEnd = AText.find('\n', lineStart);
        lineEnd = lineEnd == std::string_view::npos ? AText.size() : lineEnd + 1;
        const std::string_view line = AText.substr(lineStart, lineEnd - lineStart);
        state = TokenizeGlslLine(line, state, tokens);
        for (const TGlslToken& token : tokens) {
            std::string_view word = line.substr(token.Start, token.Length);
            if (token.Kind == TGlslTokenKind::Preprocessor) {
                // "#define NAME ...": the defined name completes like an identifier.
                const size_t define = word.find("define");
                if (define == std::string_view::npos || word.find_first_not_of("# \t") != define)
                    continue;
                size_t nameStart = word.find_first_not_of(" \t", define + 6);
                if (nameStart == define + 6 || nameStart == std::string_view::npos)
                    continue;
                size_t nameEnd = nameStart;
                while (nameEnd < word.size() && IsWordChar(word[nameEnd]))
                    ++nameEnd;
                word = word.substr(nameStart, nameEnd - nameStart);
            } else if (token.Kind != TGlslTokenKind::Identifier || lineStart + token.Start == typedStart) {
                continue;
            }
            offer(word);
        }
        lineStart = lineEnd;
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}
