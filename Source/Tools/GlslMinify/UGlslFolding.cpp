/*
 * Shortens a shader's token list by rewriting constant arithmetic, float vector constructors,
 * leading zero terms and two built-in calls. The passes edit ACode in place: they overwrite tokens
 * or mark them as Removed and never insert or erase one, so indexes, bracket tables and parallel
 * vectors stay valid during a pass. FoldConstants works on its own results and therefore looks
 * past removed tokens with Before and After; the other passes take neighbours by plain index. A
 * rewrite is skipped when DirectiveWithin reports a preprocessor directive in its span. Names get
 * their types from DeclaredTypes, where an empty type blocks the rewrites that depend on it.
 */
#include "UGlslFolding.h"

#include "UGlslExpressions.h"
#include "UGlslMinifier.h"
#include "UGlslReservedNames.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Tokens not removed, next to AIndex.
size_t Before(const std::vector<TToken>& ACode, size_t AIndex)
{
    // The index moves before the look, so the token at AIndex itself is not considered and index 0
    // gives NO_TOKEN.
    while (AIndex > 0)
        if (!ACode[--AIndex].Removed)
            return AIndex;
    return NO_TOKEN;
}

size_t After(const std::vector<TToken>& ACode, size_t AIndex)
{
    for (++AIndex; AIndex < ACode.size(); ++AIndex)
        if (!ACode[AIndex].Removed)
            return AIndex;
    return NO_TOKEN;
}

// The same name, naming the same thing (or the same other token).
bool SameSymbol(const TToken& A, const TToken& B)
{
    return A.Kind == B.Kind && A.Text == B.Text && A.Symbol == B.Symbol;
}

// A literal: its value read as double, and whether it is a float (else a plain decimal int).
struct TLiteral {
    // Without a sign: a minus is a token of its own and is applied by FoldConstants.
    double Value = 0;
    bool Float = false;
};

// Gives nothing for literals that the folding does not handle. "1.5f" and "1e3" are read as floats
// and "42" as an int, while "0x1E", "012", "7u" and "1.0lf" are refused.
std::optional<TLiteral> ReadLiteral(const TToken& AToken)
{
    if (AToken.Kind != TTokenKind::Number)
        return std::nullopt;
    std::string text = AToken.Text;
    // The hexadecimal test is needed because E is also a hexadecimal digit.
    const bool isFloat = text.find_first_of(".eE") != std::string::npos && !text.starts_with("0x") &&
                         !text.starts_with("0X");
    if (isFloat) {
        if (text.ends_with("f") || text.ends_with("F"))
            text.pop_back();
        if (text.find_first_not_of("0123456789.eE+-") != std::string::npos) // 1.0lf
            return std::nullopt;
    } else if (text.find_first_not_of("0123456789") != std::string::npos || (text.size() > 1 && text[0] == '0') ||
               text.size() > 9) { // hex, octal, unsigned
        // The limit of nine digits also keeps each accepted int below 2^31.
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must have been read, and a value too large for a double is refused.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return TLiteral{value, isFloat};
}

// The token before an operand starting at AStart lets it group with what follows (the
// operator of level ALevel) and not with something on its left.
bool FreeOnTheLeft(const std::vector<TToken>& ACode, size_t AStart, int ALevel)
{
    const size_t left = Before(ACode, AStart);
    if (left == NO_TOKEN)
        return false;
    const TToken& l = ACode[left];
    if (IsName(l, "return") || IsPunctuator(l, "(") || IsPunctuator(l, "[") || IsPunctuator(l, ",") ||
        IsPunctuator(l, "?") || IsPunctuator(l, ":") || IsAssignmentOperator(l))
        return true;
    const size_t beforeLeft = Before(ACode, left);
    // The operator on the left must be strictly looser, because equal levels group from the left.
    // In "x-2.+3." folding 2.+3. would give x-5. where x+1. is meant, while "x-2.*3." may become
    // x-6.
    return l.Kind == TTokenKind::Punctuator && BinaryLevel(l.Text) > 0 && BinaryLevel(l.Text) < ALevel &&
           beforeLeft != NO_TOKEN && EndsOperand(ACode, beforeLeft);
}

// The token after an operand ending at AEnd does not take it away from the operator on its
// left (of level ALevel).
bool FreeOnTheRight(const std::vector<TToken>& ACode, size_t AEnd, int ALevel)
{
    const size_t right = After(ACode, AEnd);
    if (right == NO_TOKEN)
        return false;
    const TToken& r = ACode[right];
    if (IsPunctuator(r, ")") || IsPunctuator(r, "]") || IsPunctuator(r, ",") || IsPunctuator(r, ";") ||
        IsPunctuator(r, ":") || IsPunctuator(r, "?"))
        return true;
    // An equal level is fine on this side, as "2.+3.-x" groups as (2.+3.)-x. A tighter one is not:
    // in "2.+3.*x" the 3. belongs to the product.
    return r.Kind == TTokenKind::Punctuator && BinaryLevel(r.Text) > 0 && BinaryLevel(r.Text) <= ALevel;
}

size_t SpanLength(const std::vector<TToken>& ACode, size_t AFirst, size_t ALast)
{
    // Both ends are included, and only the characters of the tokens count, not any space printed
    // between them.
    size_t length = 0;
    for (size_t i = AFirst; i <= ALast; ++i)
        if (!ACode[i].Removed)
            length += ACode[i].Text.size();
    return length;
}

TToken MadeToken(TTokenKind AKind, std::string AText, int ALine)
{
    TToken token;
    token.Kind = AKind;
    token.Text = std::move(AText);
    token.Line = ALine;
    // A made token is a number or a sign, so there is no name to replace.
    token.MayRename = false;
    return token;
}

// Writes AReplacement over the tokens of [AFirst, ALast] that are not removed (there must
// be as many or more of them) and removes the rest. Returns the index of the last written.
size_t Overwrite(std::vector<TToken>& ACode, size_t AFirst, size_t ALast, const std::vector<TToken>& AReplacement)
{
    size_t k = 0;
    size_t last = AFirst;
    for (size_t i = AFirst; i <= ALast; ++i) {
        if (ACode[i].Removed)
            continue;
        if (k < AReplacement.size()) {
            ACode[i] = AReplacement[k++];
            last = i;
        } else {
            ACode[i].Removed = true;
        }
    }
    return last;
}

// A number written with its sign: "-" then the literal when negative.
std::vector<TToken> SignedNumber(bool ANegative, const std::string& AText, int ALine)
{
    // A negative number takes two tokens, so a span that Overwrite fills with it must have at
    // least two left.
    std::vector<TToken> tokens;
    if (ANegative)
        tokens.push_back(MadeToken(TTokenKind::Punctuator, "-", ALine));
    tokens.push_back(MadeToken(TTokenKind::Number, AText, ALine));
    return tokens;
}

} // namespace

// Tries one to nine significant digits and takes the first text that reads back as AValue; nine
// are enough for every finite float. For 16, one digit gives "2e+01", which reads as 20; two give
// "16", which gets its dot before it is shortened.
std::optional<std::string> FloatLiteralOf(float AValue)
{
    // Subnormal values are refused, since a GPU may flush them to zero. Zero itself passes.
    if (!std::isfinite(AValue) || (AValue != 0 && std::fabs(AValue) < FLT_MIN))
        return std::nullopt;
    for (int digits = 1; digits <= 9; ++digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(AValue));
        std::string text = buffer;
        const double read = std::strtod(buffer, nullptr);
        // Reading as a double and then narrowing can round differently from reading as a float
        // directly, so both must give AValue.
        if (static_cast<float>(read) != AValue || std::strtof(buffer, nullptr) != AValue)
            continue;
        // Without a dot or an exponent GLSL would read the text as an int.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".";
        return ShortenFloatLiteral(text);
    }
    return std::nullopt;
}

// Repeats its sweeps until one changes nothing, so that a result can be an operand of the next
// fold: "2.*3.+1." becomes "6.+1." and then "7.". It ends because each change leaves fewer tokens
// than before. Only literals of the same type fold, and only where neither neighbour has a claim
// on them.
void FoldConstants(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    // Results computed from a rounded value: folding them again could round differently
    // from a compiler that keeps the unrounded value.
    std::vector<bool> rounded(ACode.size(), false);
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t op = 0; op < ACode.size(); ++op) {
            const TToken& opToken = ACode[op];
            if (opToken.Removed || opToken.Kind != TTokenKind::Punctuator ||
                (opToken.Text != "+" && opToken.Text != "-" && opToken.Text != "*" && opToken.Text != "/"))
                continue;
            // The left operand: a literal, perhaps with a minus sign of its own.
            const size_t leftLiteral = Before(ACode, op);
            if (leftLiteral == NO_TOKEN || ACode[leftLiteral].Kind != TTokenKind::Number)
                continue;
            size_t leftStart = leftLiteral;
            bool leftNegative = false;
            const size_t sign = Before(ACode, leftLiteral);
            if (sign != NO_TOKEN && IsPunctuator(ACode[sign], "-")) {
                // After an operand the minus is a subtraction and not part of the literal. In
                // "a-1.+2." the left operand is therefore 1., and FreeOnTheLeft then refuses the
                // fold.
                const size_t beforeSign = Before(ACode, sign);
                if (beforeSign == NO_TOKEN || !EndsOperand(ACode, beforeSign)) {
                    leftStart = sign;
                    leftNegative = true;
                }
            } else if (sign != NO_TOKEN && (IsPunctuator(ACode[sign], "+") || IsPunctuator(ACode[sign], "!") ||
                                            IsPunctuator(ACode[sign], "~"))) {
                // Another unary sign would make the operand more than a literal, so the fold is
                // given up.
                const size_t beforeSign = Before(ACode, sign);
                if (beforeSign == NO_TOKEN || !EndsOperand(ACode, beforeSign))
                    continue;
            }
            // The right operand.
            size_t rightLiteral = After(ACode, op);
            bool rightNegative = false;
            // A minus right after an operator can only be a sign, as in "2.*-3.".
            if (rightLiteral != NO_TOKEN && IsPunctuator(ACode[rightLiteral], "-")) {
                rightNegative = true;
                rightLiteral = After(ACode, rightLiteral);
            }
            if (rightLiteral == NO_TOKEN || ACode[rightLiteral].Kind != TTokenKind::Number)
                continue;
            const int level = BinaryLevel(opToken.Text);
            // leftStart includes the minus of the left operand, so the neighbour tested is the one
            // before the sign.
            if (!FreeOnTheLeft(ACode, leftStart, level) || !FreeOnTheRight(ACode, rightLiteral, level) ||
                DirectiveWithin(ADirectives, leftStart, rightLiteral))
                continue;
            const auto left = ReadLiteral(ACode[leftLiteral]);
            const auto right = ReadLiteral(ACode[rightLiteral]);
            // An int and a float are not folded together; the conversion is left to the shader
            // compiler.
            if (!left || !right || left->Float != right->Float)
                continue;
            const double a = leftNegative ? -left->Value : left->Value;
            const double b = rightNegative ? -right->Value : right->Value;
            const char operation = opToken.Text[0];
            std::vector<TToken> result;
            bool resultRounded = false;
            const int line = opToken.Line;
            if (left->Float) {
                // Division by zero has no finite result to write down.
                if (rounded[leftLiteral] || rounded[rightLiteral] || (operation == '/' && b == 0))
                    continue;
                // The operation is done in float and in double, since a shader compiler may fold
                // either way. Unless both end at the same float, the expression stays.
                const float fa = static_cast<float>(a);
                const float fb = static_cast<float>(b);
                volatile float single = 0; // no wider intermediate
                double wide = 0;
                switch (operation) {
                case '+': single = fa + fb; wide = a + b; break;
                case '-': single = fa - fb; wide = a - b; break;
                case '*': single = fa * fb; wide = a * b; break;
                default: single = fa / fb; wide = a / b; break;
                }
                const float value = single;
                if (static_cast<float>(wide) != value)
                    continue;
                const auto text = FloatLiteralOf(std::fabs(value));
                if (!text)
                    continue;
                // signbit also catches negative zero, which a test for less than zero would miss,
                // so the minus is kept.
                result = SignedNumber(std::signbit(value), *text, line);
                // Exact only if both operands and the result fit a float without rounding.
                // "0.5*4." gives 2. and may be folded again. "0.1+0.2" gives 0.3 but is marked, so
                // in "0.1+0.2+0.3" the second sum stays.
                resultRounded = static_cast<double>(value) != wide || static_cast<double>(fa) != a ||
                                static_cast<double>(fb) != b;
            } else {
                double value = 0;
                switch (operation) {
                case '+': value = a + b; break;
                case '-': value = a - b; break;
                case '*': value = a * b; break;
                default:
                    // An int division folds only when nothing remains: "6/3" gives 2, while "7/2"
                    // stays as it is.
                    if (b == 0 || std::fmod(a, b) != 0)
                        continue;
                    value = a / b;
                }
                // A result beyond the positive range of a 32-bit int is not folded, nor is its
                // negative counterpart. Within the range a double holds each int exactly.
                if (std::fabs(value) > 2147483647.0)
                    continue;
                // The comparison is false for a zero of either sign, so "0*-5" gives 0 without a
                // minus.
                result = SignedNumber(value < 0, std::to_string(static_cast<long long>(std::fabs(value))), line);
            }
            size_t resultLength = 0;
            for (const auto& token : result)
                resultLength += token.Text.size();
            // A fold has to save characters. "1./3." has five, while its float value needs eight
            // digits, so the division stays.
            if (resultLength >= SpanLength(ACode, leftStart, rightLiteral))
                continue;
            // The span has at least three tokens left (literal, operator, literal) and the result
            // at most two, as Overwrite requires. The index returned is that of the number, also
            // when a minus comes before it.
            const size_t number = Overwrite(ACode, leftStart, rightLiteral, result);
            rounded[number] = resultRounded;
            changed = true;
        }
        // "float(3)" -> "3."
        for (size_t i = 0; i < ACode.size(); ++i) {
            if (ACode[i].Removed || !IsName(ACode[i], "float"))
                continue;
            const size_t open = After(ACode, i);
            // NO_TOKEN is handed on from step to step, so the single test of close covers a list
            // that ends early.
            const size_t literal = open == NO_TOKEN ? NO_TOKEN : After(ACode, open);
            const size_t close = literal == NO_TOKEN ? NO_TOKEN : After(ACode, literal);
            if (close == NO_TOKEN || !IsPunctuator(ACode[open], "(") || !IsPunctuator(ACode[close], ")") ||
                DirectiveWithin(ADirectives, i, close))
                continue;
            const auto value = ReadLiteral(ACode[literal]);
            const size_t next = After(ACode, close);
            // Up to 2^24 each int has an exact float. A call followed by a field or an index is
            // left alone.
            if (!value || value->Float || value->Value > 16777216.0 ||
                (next != NO_TOKEN && (IsPunctuator(ACode[next], ".") || IsPunctuator(ACode[next], "["))))
                continue;
            // The number lands at the index of the name, and the next sweep can fold it:
            // "float(3)*2." becomes "3.*2." and then "6.".
            Overwrite(ACode, i, close, {MadeToken(TTokenKind::Number, ACode[literal].Text + ".", ACode[i].Line)});
            changed = true;
        }
    }
}

namespace {

// The size of a float vector type (vec2 .. vec4), 0 for any other type.
size_t FloatVectorSize(const std::string& AType)
{
    // The text must match in full, so ivec3 and bvec2 give 0, as does an empty type.
    return AType.size() == 4 && AType.starts_with("vec") && AType[3] >= '2' && AType[3] <= '4'
               ? static_cast<size_t>(AType[3] - '0')
               : 0;
}

bool IsSwizzle(const std::string& AText)
{
    if (AText.empty() || AText.size() > 4)
        return false;
    // All letters must come from one set, so "xy" and "rg" pass while "xg" does not.
    for (const char* set : {"xyzw", "rgba", "stpq"})
        if (AText.find_first_not_of(set) == std::string::npos)
            return true;
    return false;
}

// The type a name of the shader was declared with, "" when it is none or unknown.
std::string TypeOf(const TToken& AToken, const std::vector<std::string>& ATypes)
{
    return AToken.Kind == TTokenKind::Identifier && AToken.Symbol >= 0 ? ATypes[AToken.Symbol] : "";
}

// The float vector size of ACode[ABegin, AEnd) when it is a name or a call of the shader's
// function, perhaps swizzled: 0 when it cannot be told.
size_t VectorSizeOf(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin, size_t AEnd,
                    const std::vector<std::string>& ATypes)
{
    // For a call, next moves behind the closing bracket. After that the range must end or hold
    // just one swizzle, whose length is then the size: "p.xy" gives 2 for a vec3 p, and "p+q"
    // gives 0.
    size_t next = ABegin + 1;
    if (next < AEnd && IsPunctuator(ACode[next], "(") && AMatch[next] != NO_TOKEN)
        next = AMatch[next] + 1;
    const TToken& first = ACode[ABegin];
    const size_t size = first.Symbol < 0 && next > ABegin + 1 && IsGlslBuiltInType(first.Text)
                            ? FloatVectorSize(first.Text) // a constructor
                            : FloatVectorSize(TypeOf(first, ATypes));
    if (size == 0 || first.Declares != TDeclares::Nothing)
        return 0;
    if (next == AEnd)
        return size;
    if (next + 2 == AEnd && IsPunctuator(ACode[next], ".") && IsSwizzle(ACode[next + 1].Text))
        return ACode[next + 1].Text.size();
    return 0;
}

} // namespace

// Walks the list twice: first for swizzles that name a whole vector, then for float constructors.
// For a vector constructor the rewrites are tried in the order below, and one that removes or
// replaces the constructor ends the work on it. Without ASwizzles, components are not joined:
// "vec3(v.x,v.x,v.x)" then becomes "vec3(v.x)" where it would otherwise be "v.xxx".
void SimplifyConstructors(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                          const TScopes& AScopes, bool ASwizzles)
{
    const auto match = MatchBrackets(ACode);
    const auto types = DeclaredTypes(ACode, AScopes);
    auto remove = [&](size_t AFirst, size_t AEnd) {
        for (size_t i = AFirst; i < AEnd; ++i)
            ACode[i].Removed = true;
    };
    // "p.xy" -> "p" for a vec2 p: a swizzle that names every component in order.
    for (size_t i = 0; i + 2 < ACode.size(); ++i) {
        const size_t size = FloatVectorSize(TypeOf(ACode[i], types));
        const std::string& swizzle = ACode[i + 2].Text;
        // The swizzle must start at position 0, 4 or 8 of the joined sets: "xy" and "rg" do, "yz"
        // is at 1. Text that is not found, such as "yx", gives npos, whose remainder by 4 is 3, so
        // it is refused by the same test.
        if (size == 0 || ACode[i].Declares != TDeclares::Nothing || !IsPunctuator(ACode[i + 1], ".") ||
            (i > 0 && IsPunctuator(ACode[i - 1], ".")) || swizzle.size() != size || !IsSwizzle(swizzle) ||
            std::string("xyzwrgbastpq").find(swizzle) % 4 != 0 || DirectiveWithin(ADirectives, i, i + 2))
            continue;
        ACode[i + 1].Removed = ACode[i + 2].Removed = true;
    }
    for (size_t i = 0; i + 1 < ACode.size(); ++i) {
        const TToken& name = ACode[i];
        // Matrix constructors are let in for the int conversion only; their size is 0, which ends
        // their turn right after it.
        const bool floatConstructor = name.Kind == TTokenKind::Identifier &&
                                      (FloatVectorSize(name.Text) > 0 || name.Text.starts_with("mat")) &&
                                      IsGlslBuiltInType(name.Text);
        if (!floatConstructor || !IsPunctuator(ACode[i + 1], "(") || match[i + 1] == NO_TOKEN || ACode[i].Removed ||
            (i > 0 && IsPunctuator(ACode[i - 1], ".")) || DirectiveWithin(ADirectives, i, match[i + 1] + 1))
            continue;
        const size_t open = i + 1;
        const size_t close = match[open];
        const auto arguments = ListItems(ACode, match, open);
        const size_t size = FloatVectorSize(name.Text);
        // "vec2(float(i),float(j))" -> "vec2(i,j)": the constructor converts ints itself.
        for (const auto& [begin, end] : arguments) {
            // "float(i)" is four tokens with the name in third place, so only a plain name
            // qualifies and its declared type can be looked up.
            const std::string type = end == begin + 4 ? TypeOf(ACode[begin + 2], types) : "";
            if (IsName(ACode[begin], "float") && IsPunctuator(ACode[begin + 1], "(") && (type == "int" || type == "uint"))
                ACode[begin].Removed = ACode[begin + 1].Removed = ACode[begin + 3].Removed = true;
        }
        if (size == 0)
            continue;
        // "vec3(p)" -> "p": a float vector of that size already. (Not "vec3(p.xyx)": the
        // compiler builds that from components where the swizzle alone is one shuffle.)
        if (arguments.size() == 1 && !IsPunctuator(ACode[arguments[0].second - 2], ".") &&
            VectorSizeOf(ACode, match, arguments[0].first, arguments[0].second, types) == size) {
            // Only the name and its parentheses go. The walk then moves on into the argument,
            // where an inner constructor gets its own turn.
            remove(i, open + 1);
            ACode[close].Removed = true;
            continue;
        }
        if (arguments.size() != size)
            continue;
        // "vec3(v.x,v.y,v.z)" -> "v.xyz": components of one float vector.
        std::string components;
        // Collects the letters of the arguments. One argument of another form or another vector
        // empties the string, which marks the attempt as failed.
        for (const auto& [begin, end] : arguments) {
            const bool component = end == begin + 3 && IsPunctuator(ACode[begin + 1], ".") &&
                                   ACode[begin + 2].Text.size() == 1 && IsSwizzle(ACode[begin + 2].Text) &&
                                   SameSymbol(ACode[begin], ACode[arguments[0].first]) &&
                                   FloatVectorSize(TypeOf(ACode[begin], types)) > 0;
            if (!component) {
                components.clear();
                break;
            }
            components += ACode[begin + 2].Text;
        }
        // IsSwizzle also refuses letters collected from different sets, as from v.x and v.g.
        if (ASwizzles && !components.empty() && IsSwizzle(components)) {
            const size_t first = arguments[0].first;
            // Of the whole call only the first "v." survives. The second removal also takes the
            // first component, which is brought back afterwards to carry all the letters.
            remove(i, first);
            remove(first + 2, close + 1);
            ACode[first + 2].Removed = false;
            ACode[first + 2].Text = components;
            // "vec3(v.x,v.y,v.z)" for a vec3 v is v itself.
            const bool whole = components == std::string("xyzw").substr(0, size) ||
                               components == std::string("rgba").substr(0, size) ||
                               components == std::string("stpq").substr(0, size);
            // This has to be done here because the walk that drops whole swizzles is already over.
            // The sizes must match: for a vec4 v, "v.xyz" has to stay.
            if (whole && FloatVectorSize(TypeOf(ACode[first], types)) == size)
                ACode[first + 1].Removed = ACode[first + 2].Removed = true;
            continue;
        }
        // "vec3(a,a,a)" -> "vec3(a)": one scalar name (or component) repeated.
        bool repeated = true;
        const auto [firstBegin, firstEnd] = arguments[0];
        const std::string firstType = TypeOf(ACode[firstBegin], types);
        // Only a name or a single component qualifies. A call could give another result, or have
        // another effect, each time it is made.
        const bool scalar = (firstEnd == firstBegin + 1 && (firstType == "float" || firstType == "int")) ||
                            (firstEnd == firstBegin + 3 && IsPunctuator(ACode[firstBegin + 1], ".") &&
                             ACode[firstBegin + 2].Text.size() == 1 && FloatVectorSize(firstType) > 0);
        for (const auto& [begin, end] : arguments) {
            repeated = repeated && end - begin == firstEnd - firstBegin;
            // Compares token by token, so "v.x" and "v.y" differ at the third token.
            for (size_t k = 0; repeated && k < end - begin; ++k)
                repeated = SameSymbol(ACode[begin + k], ACode[firstBegin + k]);
        }
        if (scalar && repeated)
            remove(firstEnd, close);
    }
}

// Removes "0.+" at the start of an operand: "x=0.+a*b-c;" becomes "x=a*b-c;". The term behind the
// plus must be float by itself. In "0.+i" with an int i the zero is what makes the sum a float, so
// it stays.
void DropLeadingZeroTerms(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                          const TScopes& AScopes)
{
    const auto match = MatchBrackets(ACode);
    const auto types = DeclaredTypes(ACode, AScopes);
    for (size_t i = 1; i + 2 < ACode.size(); ++i) {
        const auto zero = ReadLiteral(ACode[i]);
        const TToken& before = ACode[i - 1];
        // The zero must open its expression. In "x-0.+a" it belongs to the subtraction, and
        // dropping it with the plus would leave x-a.
        const bool first = IsPunctuator(before, "(") || IsPunctuator(before, ",") || IsPunctuator(before, "?") ||
                           IsPunctuator(before, ":") || IsAssignmentOperator(before) || IsName(before, "return");
        if (!zero || !zero->Float || zero->Value != 0 || !first || !IsPunctuator(ACode[i + 1], "+"))
            continue;
        // The term: up to the next operator that binds no tighter than +.
        size_t end = i + 2;
        while (end < ACode.size()) {
            const TToken& token = ACode[end];
            if ((IsPunctuator(token, "(") || IsPunctuator(token, "[")) && match[end] != NO_TOKEN) {
                // Brackets are skipped whole, so a comma or a plus inside a call does not end the
                // term.
                end = match[end] + 1;
                continue;
            }
            // A sign ends the term only after an operand. In "0.+-a" the minus has none before it,
            // so the term is "-a".
            if (IsPunctuator(token, ")") || IsPunctuator(token, "]") || IsPunctuator(token, ";") ||
                IsPunctuator(token, ",") || IsPunctuator(token, "?") || IsPunctuator(token, ":") ||
                IsAssignmentOperator(token) ||
                (EndsOperand(ACode, end - 1) && BinaryLevel(token.Text) > 0 && BinaryLevel(token.Text) <= LEVEL_ADDITIVE))
                break;
            ++end;
        }
        // A term that runs to the end of the list without a delimiter is not touched.
        if (end >= ACode.size() || DirectiveWithin(ADirectives, i - 1, end) ||
            !IsFloatExpression(ACode, match, i + 2, end, AScopes, types))
            continue;
        ACode[i].Removed = ACode[i + 1].Removed = true;
    }
}

// Handles calls with exactly two arguments and changes them without adding a token. ListItems
// gives each argument as a half-open range, so the end of the first one is the index of the comma.
void SimplifyBuiltInCalls(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    for (size_t i = 0; i + 1 < ACode.size(); ++i) {
        // A symbol means that the shader declares this name itself, so the call need not do what
        // the built-in does.
        if (ACode[i].Kind != TTokenKind::Identifier || ACode[i].Symbol >= 0 || !IsPunctuator(ACode[i + 1], "(") ||
            match[i + 1] == NO_TOKEN || (i > 0 && IsPunctuator(ACode[i - 1], ".")) ||
            DirectiveWithin(ADirectives, i, match[i + 1] + 1))
            continue;
        const auto arguments = ListItems(ACode, match, i + 1);
        if (arguments.size() != 2)
            continue;
        const auto [firstBegin, firstEnd] = arguments[0];
        const auto [secondBegin, secondEnd] = arguments[1];
        if (IsName(ACode[i], "pow") && secondEnd == secondBegin + 1) {
            // "pow(x,1.)" -> "(x)"; the parentheses go later where they may.
            const auto exponent = ReadLiteral(ACode[secondBegin]);
            // The comma and the exponent go while the parentheses stay, because the context may
            // need them: "pow(a+b,1.)*c" becomes "(a+b)*c".
            if (exponent && exponent->Float && exponent->Value == 1.0) {
                ACode[i].Removed = true;
                for (size_t k = firstEnd; k < secondEnd; ++k)
                    ACode[k].Removed = true;
            }
        } else if (IsName(ACode[i], "distance") &&
                   ExpressionLevel(ACode, match, firstBegin, firstEnd) >= LEVEL_ADDITIVE &&
                   ExpressionLevel(ACode, match, secondBegin, secondEnd) > LEVEL_ADDITIVE) {
            // "distance(a,b)" becomes "length(a-b)". The first argument may be a sum, since the
            // new minus applies to all of it. The second must bind tighter: "distance(a,b-c)"
            // would turn into a-b-c. An argument whose level is 0 fails both tests.
            ACode[i].Text = "length";
            // The comma already is a punctuator, so changing its text is enough to make it the
            // minus.
            ACode[firstEnd].Text = "-";
        }
    }
}
