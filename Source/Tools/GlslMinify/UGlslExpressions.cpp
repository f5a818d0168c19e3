/*
 * Answers questions about GLSL expressions held as a flat token vector, and strips parentheses
 * that the grammar makes redundant. There is no syntax tree: an expression is a half-open range of
 * token indexes, and brackets are jumped with the table from MatchBrackets. ExpressionLevel
 * reduces a range to its loosest operator; IsFloatExpression splits the range at that level and
 * recurses, with names looked up in the table DeclaredTypes builds. RemoveNeedlessParentheses
 * compares the same level with what the neighbouring tokens demand. It marks tokens as Removed and
 * erases none, so indexes and bracket tables stay valid.
 */
#include "UGlslExpressions.h"

#include "UGlslReservedNames.h"

#include <algorithm>
#include <set>

// Looks at the text alone and knows nothing of position: "-" gives LEVEL_ADDITIVE in "-a" as well,
// so callers must check with EndsOperand that an operand precedes it. Commas, assignments and "?:"
// are not in the table and give 0, which no operator uses because the levels start at 1.
int BinaryLevel(const std::string& AText)
{
    static const std::pair<const char*, int> LEVELS[] = {
        {"||", LEVEL_LOGICAL_OR},   {"^^", LEVEL_LOGICAL_XOR}, {"&&", LEVEL_LOGICAL_AND},
        {"|", LEVEL_BIT_OR},        {"^", LEVEL_BIT_XOR},      {"&", LEVEL_BIT_AND},
        {"==", LEVEL_EQUALITY},     {"!=", LEVEL_EQUALITY},    {"<", LEVEL_RELATIONAL},
        {">", LEVEL_RELATIONAL},    {"<=", LEVEL_RELATIONAL},  {">=", LEVEL_RELATIONAL},
        {"<<", LEVEL_SHIFT},        {">>", LEVEL_SHIFT},       {"+", LEVEL_ADDITIVE},
        {"-", LEVEL_ADDITIVE},      {"*", LEVEL_MULTIPLICATIVE}, {"/", LEVEL_MULTIPLICATIVE},
        {"%", LEVEL_MULTIPLICATIVE}};
    for (const auto& [text, level] : LEVELS)
        if (AText == text)
            return level;
    return 0;
}

namespace {

bool IsOpening(const TToken& AToken)
{
    return IsPunctuator(AToken, "(") || IsPunctuator(AToken, "[") || IsPunctuator(AToken, "{");
}

} // namespace

// Tells a binary operator from a unary one by what stands before it: in "a-b" the name ends an
// operand, in "return-b" the keyword does not.
bool EndsOperand(const std::vector<TToken>& ACode, size_t AIndex)
{
    const TToken& token = ACode[AIndex];
    if (token.Kind == TTokenKind::Number)
        return true;
    // true and false are values even if they are listed as keywords.
    if (token.Kind == TTokenKind::Identifier)
        return !IsGlslKeyword(token.Text) || IsName(token, "true") || IsName(token, "false");
    if (IsPunctuator(token, ")") || IsPunctuator(token, "]"))
        return true;
    // These end an operand only when they follow one: in "a++-b" the minus is binary, while in
    // "++a" nothing precedes the operator.
    if (IsPunctuator(token, "++") || IsPunctuator(token, "--"))
        return AIndex > 0 && EndsOperand(ACode, AIndex - 1); // postfix
    return false;
}

namespace {

bool IsFloatLiteralText(const std::string& AText)
{
    // Hexadecimal is ruled out because its digits may contain an E, as in 0xE. The suffix lf marks
    // a double, which IsFloatType does not accept either.
    return !AText.starts_with("0x") && !AText.starts_with("0X") && AText.find_first_of(".eE") != std::string::npos &&
           !AText.ends_with("lf") && !AText.ends_with("LF");
}

// Built-ins whose result is float-typed whatever their arguments.
bool ReturnsFloat(const std::string& AName)
{
    static const std::set<std::string> NAMES = {
        "radians", "degrees", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "asinh",
        "acosh", "atanh", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "floor", "ceil", "trunc",
        "round", "roundEven", "fract", "mod", "mix", "step", "smoothstep", "length", "distance", "dot", "cross",
        "normalize", "faceforward", "reflect", "refract", "matrixCompMult", "outerProduct", "transpose",
        "determinant", "inverse", "intBitsToFloat", "uintBitsToFloat", "texture", "texture2D", "texture3D",
        "textureCube", "textureLod", "texture2DLod", "textureGrad", "textureProj", "texelFetch",
        "textureOffset", "texelFetchOffset", "dFdx", "dFdy", "fwidth"};
    return NAMES.contains(AName);
}

// Built-ins whose result has the type of their arguments.
bool KeepsArgumentType(const std::string& AName)
{
    return AName == "abs" || AName == "sign" || AName == "min" || AName == "max" || AName == "clamp";
}

} // namespace

bool IsAssignmentOperator(const TToken& AToken)
{
    // The whole token is compared, so "==" and "<=" are not taken for assignments.
    static const std::set<std::string> OPERATORS = {"=",  "+=", "-=", "*=",  "/=",  "%=",
                                                    "&=", "|=", "^=", "<<=", ">>="};
    return AToken.Kind == TTokenKind::Punctuator && OPERATORS.contains(AToken.Text);
}

bool IsPureBuiltInFunction(const std::string& AName)
{
    // A name that is not listed gives false. Functions that write through a parameter, such as
    // modf and frexp, are in none of the lists and so count as not pure.
    return ReturnsFloat(AName) || KeepsArgumentType(AName) || AName == "floatBitsToInt" ||
           AName == "floatBitsToUint" || AName == "lessThan" || AName == "greaterThan" || AName == "equal" ||
           AName == "notEqual" || AName == "any" || AName == "all" || AName == "not" || AName == "textureSize";
}

// Takes the minimum over the operators found: "a*b+c" meets LEVEL_MULTIPLICATIVE, then
// LEVEL_ADDITIVE, and gives the latter. A range without operators, even an empty one, gives
// LEVEL_PRIMARY. The result 0 means that the range is no expression, because a bracket has no
// partner or a token such as ";" turned up. AMatch must be indexed like ACode.
int ExpressionLevel(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin, size_t AEnd)
{
    int level = LEVEL_PRIMARY;
    for (size_t i = ABegin; i < AEnd; ++i) {
        const TToken& token = ACode[i];
        if (token.Kind != TTokenKind::Punctuator)
            continue;
        if (IsOpening(token)) {
            if (AMatch[i] == NO_TOKEN)
                return 0;
            // Jumps to the closing bracket, so "(a+b)*c" counts only the product.
            i = AMatch[i];
            continue;
        }
        // A sign that opens the range is unary, whatever stands before ABegin.
        const bool binary = i > ABegin && EndsOperand(ACode, i - 1);
        int here = LEVEL_PRIMARY;
        if (IsPunctuator(token, ","))
            here = LEVEL_COMMA;
        else if (IsAssignmentOperator(token))
            here = LEVEL_ASSIGNMENT;
        else if (IsPunctuator(token, "?") || IsPunctuator(token, ":"))
            here = LEVEL_CONDITIONAL;
        else if (binary && BinaryLevel(token.Text) > 0)
            here = BinaryLevel(token.Text);
        else if (!binary && (IsPunctuator(token, "-") || IsPunctuator(token, "+") || IsPunctuator(token, "!") ||
                             IsPunctuator(token, "~") || IsPunctuator(token, "++") || IsPunctuator(token, "--")))
            here = LEVEL_UNARY;
        else if (IsPunctuator(token, ".") || IsPunctuator(token, "++") || IsPunctuator(token, "--"))
            here = LEVEL_PRIMARY;
        else
            return 0; // nothing an expression holds
        level = std::min(level, here);
    }
    return level;
}

// Goes back from the token that declares a symbol to the type in front of it. The result is
// indexed by symbol; once a declaration has given a type, later ones of the same symbol are
// skipped.
std::vector<std::string> DeclaredTypes(const std::vector<TToken>& ACode, const TScopes& AScopes)
{
    std::vector<std::string> types(AScopes.Symbols.size());
    auto isType = [&](const TToken& AToken) {
        return AToken.Kind == TTokenKind::Identifier &&
               (IsGlslBuiltInType(AToken.Text) ||
                (AToken.Symbol >= 0 && AScopes.Symbols[AToken.Symbol].Type));
    };
    for (size_t i = 0; i < ACode.size(); ++i) {
        const TToken& token = ACode[i];
        if (token.Symbol < 0 || (token.Declares != TDeclares::Variable && token.Declares != TDeclares::Function) ||
            !types[token.Symbol].empty() || i == 0)
            continue;
        size_t k = i - 1;
        // Each round steps back over one bracket pair, so "float[2][3] a" takes two rounds to
        // reach float.
        while (k > 0 && IsPunctuator(ACode[k], "]")) { // "float[2] a"
            int depth = 0;
            for (; k > 0; --k) {
                if (IsPunctuator(ACode[k], "]"))
                    ++depth;
                else if (IsPunctuator(ACode[k], "[") && --depth == 0)
                    break;
            }
            if (k > 0)
                --k;
        }
        if (isType(ACode[k])) {
            types[token.Symbol] = ACode[k].Text;
            continue;
        }
        // Any other token in front of the name leaves the type empty, which IsFloatType treats as
        // not float.
        if (!IsPunctuator(ACode[k], ","))
            continue;
        // "float a=1.,b": the type opens the statement.
        int depth = 0;
        while (k > 0) {
            const TToken& before = ACode[k - 1];
            if (IsPunctuator(before, ")") || IsPunctuator(before, "]") || IsPunctuator(before, "}"))
                ++depth;
            else if (IsOpening(before) && depth-- == 0)
                break;
            else if (depth == 0 && IsPunctuator(before, ";"))
                break;
            --k;
        }
        for (; k < i; ++k)
            if (isType(ACode[k])) {
                types[token.Symbol] = ACode[k].Text;
                break;
            }
    }
    return types;
}

bool IsFloatType(const std::string& AType)
{
    // The lengths admit mat2 (four characters) as well as forms like mat4x3 (six).
    return AType == "float" || AType == "vec2" || AType == "vec3" || AType == "vec4" ||
           (AType.starts_with("mat") && AType.size() >= 4 && AType.size() <= 6);
}

// Recurses on the loosest operator and answers false for what it cannot settle, so only true is a
// promise. In "i*2.+j" with int i and j the range splits at +, the part "i*2." splits at *, and
// the literal makes the whole expression float.
bool IsFloatExpression(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin,
                       size_t AEnd, const TScopes& AScopes, const std::vector<std::string>& ATypes)
{
    if (ABegin >= AEnd)
        return false;
    const int level = ExpressionLevel(ACode, AMatch, ABegin, AEnd);
    auto recurse = [&](size_t ABeginPart, size_t AEndPart) {
        return IsFloatExpression(ACode, AMatch, ABeginPart, AEndPart, AScopes, ATypes);
    };
    // The operands of the top-level operators of one level: float when one of them is.
    auto anyOperand = [&](auto AIsSplit) {
        size_t start = ABegin;
        // i also takes the value AEnd, where no operator is read, to hand over the last operand.
        for (size_t i = ABegin; i <= AEnd; ++i) {
            if (i < AEnd && IsOpening(ACode[i])) {
                // The partner exists: ExpressionLevel has walked this range already and would have
                // given 0 otherwise.
                i = AMatch[i];
                continue;
            }
            if (i == AEnd || (i > ABegin && AIsSplit(i))) {
                if (start == ABegin && i == AEnd)
                    return false; // no operator of that level after all
                if (recurse(start, i))
                    return true;
                start = i + 1;
            }
        }
        return false;
    };
    if (level == LEVEL_ADDITIVE || level == LEVEL_MULTIPLICATIVE) {
        bool remainder = false;
        const bool any = anyOperand([&](size_t i) {
            const bool split = ACode[i].Kind == TTokenKind::Punctuator && BinaryLevel(ACode[i].Text) == level &&
                               EndsOperand(ACode, i - 1);
            // % takes integers only, so one met while splitting overrules the operands.
            remainder = remainder || (split && ACode[i].Text == "%");
            return split;
        });
        return any && !remainder;
    }
    if (level == LEVEL_CONDITIONAL) {
        // c ? a : b, where a may hold conditionals of its own
        size_t question = NO_TOKEN;
        size_t colon = NO_TOKEN;
        // Counts the "?" that still wait for their ":". In "c?d?a:b:e" it goes 1, 2, 1, 0, so the
        // second ":" is the partner of the first "?".
        int open = 0;
        for (size_t i = ABegin; i < AEnd && colon == NO_TOKEN; ++i) {
            if (IsOpening(ACode[i]))
                i = AMatch[i];
            else if (IsPunctuator(ACode[i], "?") && open++ == 0)
                question = i;
            else if (IsPunctuator(ACode[i], ":") && --open == 0)
                colon = i;
        }
        // One float branch is enough, since an int in the other is converted to match it.
        return colon != NO_TOKEN && (recurse(question + 1, colon) || recurse(colon + 1, AEnd));
    }
    // "!" gives a bool and "~" an integer; a prefix "++" or "--" is left undecided.
    if (level == LEVEL_UNARY)
        return (IsPunctuator(ACode[ABegin], "-") || IsPunctuator(ACode[ABegin], "+")) && recurse(ABegin + 1, AEnd);
    // Comparisons and logic give bool, shifts and bit operators integers. Assignments, commas and
    // unreadable ranges end here too, with false as the cautious answer.
    if (level != LEVEL_PRIMARY)
        return false;

    // A primary, then fields, swizzles and indexes.
    const TToken& first = ACode[ABegin];
    bool isFloat = false;
    size_t next = ABegin + 1;
    if (first.Kind == TTokenKind::Number) {
        isFloat = IsFloatLiteralText(first.Text);
    } else if (IsPunctuator(first, "(") && AMatch[ABegin] != NO_TOKEN) {
        isFloat = recurse(ABegin + 1, AMatch[ABegin]);
        next = AMatch[ABegin] + 1;
    } else if (first.Kind == TTokenKind::Identifier && next < AEnd && IsPunctuator(ACode[next], "(") &&
               AMatch[next] != NO_TOKEN) {
        const size_t close = AMatch[next];
        if (IsFloatType(first.Text) || ReturnsFloat(first.Text))
            isFloat = true;
        else if (first.Symbol >= 0)
            isFloat = IsFloatType(ATypes[first.Symbol]);
        else if (KeepsArgumentType(first.Text))
            isFloat = ExpressionLevel(ACode, AMatch, next + 1, close) > LEVEL_COMMA
                          ? recurse(next + 1, close)
                          : [&] {
                                // With several arguments one float among them settles it, as in
                                // "max(i,1.)". The loop includes the closing bracket so that the
                                // last argument is handed over too.
                                size_t start = next + 1;
                                for (size_t i = next + 1; i <= close; ++i) {
                                    if (i < close && IsOpening(ACode[i])) {
                                        i = AMatch[i];
                                        continue;
                                    }
                                    if (i == close || IsPunctuator(ACode[i], ",")) {
                                        if (recurse(start, i))
                                            return true;
                                        start = i + 1;
                                    }
                                }
                                return false;
                            }();
        next = close + 1;
    } else if (first.Kind == TTokenKind::Identifier && first.Symbol >= 0) {
        isFloat = IsFloatType(ATypes[first.Symbol]);
    }
    // Swizzles and indexes keep a float vector float; a field or .length() may be anything.
    for (size_t i = next; i < AEnd && isFloat; ++i) {
        if (IsPunctuator(ACode[i], "[") && AMatch[i] != NO_TOKEN) {
            i = AMatch[i];
        } else if (IsPunctuator(ACode[i], ".") && i + 1 < AEnd) {
            const std::string& field = ACode[++i].Text;
            isFloat = field.find_first_not_of("xyzwrgbastpq") == std::string::npos && field.size() <= 4;
        } else {
            isFloat = false;
        }
    }
    return isFloat;
}

// Goes from left to right, so an outer pair is settled before the pairs inside it. In "x=((a));"
// the outer pair goes first; before() and after() then show "=" and ";" to the inner pair, which
// goes as well. A group stays when a neighbour is missing or not one of those listed below.
void RemoveNeedlessParentheses(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    // Operators and brackets next to a group, with their removed neighbours skipped.
    auto before = [&](size_t AIndex) -> size_t {
        while (AIndex > 0) {
            --AIndex;
            if (!ACode[AIndex].Removed)
                return AIndex;
        }
        return NO_TOKEN;
    };
    auto after = [&](size_t AIndex) -> size_t {
        for (++AIndex; AIndex < ACode.size(); ++AIndex)
            if (!ACode[AIndex].Removed)
                return AIndex;
        return NO_TOKEN;
    };
    for (size_t open = 0; open < ACode.size(); ++open) {
        if (!IsPunctuator(ACode[open], "(") || match[open] == NO_TOKEN || ACode[open].Removed)
            continue;
        const size_t close = match[open];
        // A preprocessor directive inside the group or right behind it keeps the parentheses,
        // since the tokens around it may not all be compiled together.
        const bool directiveInside = std::any_of(ADirectives.begin(), ADirectives.end(), [&](const TDirective& A) {
            return A.CodeIndex > open && A.CodeIndex <= close + 1;
        });
        const size_t left = before(open);
        const size_t right = after(close);
        if (directiveInside || left == NO_TOKEN || right == NO_TOKEN)
            continue;
        const TToken& l = ACode[left];
        const TToken& r = ACode[right];
        // How tightly the group must bind, seen from the left and from the right.
        int needLeft = 0;
        // These neighbours delimit an expression, so everything but a bare comma may stand open.
        // "f((a,b))" keeps its inner pair, or the call would get two arguments.
        if (IsName(l, "return") || IsPunctuator(l, "(") || IsPunctuator(l, "[") || IsPunctuator(l, ",") ||
            IsPunctuator(l, ";") || IsPunctuator(l, "{") || IsPunctuator(l, "}") || IsPunctuator(l, "?") ||
            IsAssignmentOperator(l))
            needLeft = LEVEL_COMMA + 1;
        else if (IsPunctuator(l, ":"))
            needLeft = LEVEL_CONDITIONAL;
        else if (l.Kind == TTokenKind::Punctuator && BinaryLevel(l.Text) > 0 && before(left) != NO_TOKEN &&
                 EndsOperand(ACode, before(left)))
            needLeft = BinaryLevel(l.Text) + 1; // the same level would regroup: a-(b-c)
        else if (IsPunctuator(l, "-") || IsPunctuator(l, "+") || IsPunctuator(l, "!") || IsPunctuator(l, "~"))
            needLeft = LEVEL_PRIMARY;
        else
            continue; // a call, a constructor, if/for/while, ...
        // Before "?" the group must bind tighter than a conditional: without its parentheses,
        // "(a?b:c)?d:e" would group as a?b:(c?d:e).
        int needRight = 0;
        if (IsPunctuator(r, ")") || IsPunctuator(r, "]") || IsPunctuator(r, ",") || IsPunctuator(r, ";") ||
            IsPunctuator(r, ":"))
            needRight = 0;
        else if (IsPunctuator(r, "?"))
            needRight = LEVEL_CONDITIONAL + 1;
        else if (r.Kind == TTokenKind::Punctuator && BinaryLevel(r.Text) > 0)
            needRight = BinaryLevel(r.Text); // left to right: (a-b)-c is a-b-c
        else if (IsPunctuator(r, ".") || IsPunctuator(r, "[") || IsPunctuator(r, "++") || IsPunctuator(r, "--") ||
                 IsAssignmentOperator(r))
            needRight = LEVEL_PRIMARY;
        else
            continue;
        // The level of what the group holds, its removed tokens skipped.
        std::vector<TToken> inner;
        for (size_t i = open + 1; i < close; ++i)
            if (!ACode[i].Removed)
                inner.push_back(ACode[i]);
        if (inner.empty())
            continue;
        // The copy has indexes of its own, so match does not fit it and its brackets are paired
        // anew.
        const int level = ExpressionLevel(inner, MatchBrackets(inner), 0, inner.size());
        // In "a-(b*c)" the left side needs LEVEL_ADDITIVE + 1, which the product just reaches, so
        // the pair goes. In "a/(b*c)" it needs LEVEL_MULTIPLICATIVE + 1 and the pair stays.
        if (level == 0 || level < needLeft || level < needRight)
            continue;
        ACode[open].Removed = true;
        ACode[close].Removed = true;
    }
}
