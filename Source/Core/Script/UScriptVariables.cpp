/*
 * Stores script variables, expands references to them and tracks nested conditionals. Variables
 * are kept as "name=value" lines, with an index from the name, matched without regard to case, to
 * the line's position. Strings_SetVariable expands a value before storing it, so later changes to
 * a referenced variable do not reach it. TConditionalStack evaluates its conditions through the
 * same expansion and must be given the directives of a script in order, as its answer depends on
 * those before.
 */
#include "UScriptVariables.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"

namespace {

constexpr size_t NoEntry = TVariableStore::NoEntry;

size_t FindEntry(const TVariableStore& AVariables, std::string_view AVariableName)
{
    return AVariables.Find(AVariableName);
}

// The characters a reference without parentheses may use. The run is taken as far as it goes:
// "$@x" names "@x", and "$(@)x" is needed to put x after the value of "@".
bool IsBareNameChar(char AChar)
{
    return (AChar >= '0' && AChar <= '9') || (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') ||
           AChar == '<' || AChar == '@' || AChar == '^' || AChar == '_';
}

} // namespace

TVariableStore::TVariableStore(std::initializer_list<std::string> ALines)
{
    for (const auto& line : ALines)
        Append(line);
}

size_t TVariableStore::TCaseInsensitiveHash::operator()(std::string_view AName) const
{
    size_t hash = 14695981039346656037ull;
    for (char c : AName) {
        // Folds ASCII capitals, because names that TCaseInsensitiveEqual treats as equal must hash
        // alike or the index would miss them.
        hash ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool TVariableStore::TCaseInsensitiveEqual::operator()(std::string_view A, std::string_view B) const
{
    return SameText(A, B);
}

size_t TVariableStore::Find(std::string_view AName) const
{
    // A line's name ends at its first "=", so a name with "=" matches none.
    if (AName.find('=') != std::string_view::npos)
        return NoEntry;
    auto found = FIndex.find(AName);
    return found == FIndex.end() ? NoEntry : found->second;
}

void TVariableStore::Append(std::string ALine)
{
    const size_t equals = ALine.find('=');
    // The position is taken before the push, so it is that of the new line. emplace leaves an
    // existing key alone, so among appended duplicates the first line is the one Find returns; a
    // line without "=" is kept but not indexed.
    if (equals != std::string::npos)
        FIndex.emplace(ALine.substr(0, equals), FLines.size());
    FLines.push_back(std::move(ALine));
}

std::string Strings_GetVariable(const TVariableStore& AVariables, std::string_view AVariableName)
{
    size_t entry = FindEntry(AVariables, AVariableName);
    // The match ignores case but not length, so the size of the requested name also fits the
    // stored one: "PATH" finds "Path=x" and the text from 5 is "x".
    return entry == NoEntry ? std::string() : AVariables[entry].substr(AVariableName.size() + 1);
}

// Works in a single pass, so a '$' inside an inserted value is not expanded again. With A=1 and B
// unset, "x$(A)y$B" becomes "x1y".
std::string Strings_ExpandVariables(const TVariableStore& AVariables, std::string_view AString)
{
    std::string result;
    size_t position = 0;
    for (;;) {
        size_t dollar = AString.find('$', position);
        if (dollar == std::string_view::npos) {
            result.append(AString.substr(position));
            return result;
        }
        result.append(AString.substr(position, dollar - position));
        size_t p = dollar + 1;
        std::string_view name;
        if (p < AString.size() && AString[p] == '(') {
            size_t close = AString.find(')', p + 1);
            if (close == std::string_view::npos) {
                name = AString.substr(p + 1);
                position = AString.size();
            } else {
                name = AString.substr(p + 1, close - p - 1);
                position = close + 1;
            }
        } else {
            size_t end = p;
            while (end < AString.size() && IsBareNameChar(AString[end]))
                ++end;
            name = AString.substr(p, end - p);
            position = end;
        }
        // An empty name, as after a lone '$' or in "$()", adds nothing, and an unknown name does
        // the same; in both cases the '$' itself is gone.
        if (!name.empty()) {
            size_t entry = FindEntry(AVariables, name);
            if (entry != NoEntry)
                result.append(AVariables[entry], name.size() + 1, std::string::npos);
        }
    }
}

std::string Strings_SetVariable(TVariableStore& AVariables, const std::string& AVariableName,
                                std::string_view AVariableValueExpression)
{
    if (AVariableName.find('$') != std::string::npos)
        throw Exception("Variable name " + AVariableName + " contains illegal characters.");
    // Expanded before the entry is replaced, so a variable can extend itself: with P=a, the
    // expression "$(P) b" stores "P=a b".
    std::string value = Strings_ExpandVariables(AVariables, AVariableValueExpression);
    std::string line = AVariableName + "=" + value;
    size_t entry = FindEntry(AVariables, AVariableName);
    if (entry != NoEntry)
        AVariables.Replace(entry, std::move(line));
    else
        AVariables.Append(std::move(line));
    return value;
}

TConditionalStack::TConditionalStack() : FStackTop(-1)
{
    FItems.resize(10);
}

void TConditionalStack::Push(bool AParentIsTrue, bool AIsTrue, bool AIsElse)
{
    ++FStackTop;
    if (static_cast<size_t>(FStackTop) >= FItems.size())
        FItems.resize(static_cast<size_t>(FStackTop) + 1);
    FItems[static_cast<size_t>(FStackTop)] = {AParentIsTrue, AIsTrue, AIsElse};
}

void TConditionalStack::Pop()
{
    if (FStackTop < 0)
        throw Exception("TConditionalStack: underflow in Pop");
    --FStackTop;
}

bool TConditionalStack::ConditionIsTrueNow() const
{
    return FStackTop < 0 || FItems[static_cast<size_t>(FStackTop)].IsTrue;
}

bool TConditionalStack::ParentStackIsTrueNow() const
{
    return FStackTop < 0 || FItems[static_cast<size_t>(FStackTop)].ParentStackIsTrue;
}

bool TConditionalStack::InElseNow() const
{
    return FStackTop >= 0 && FItems[static_cast<size_t>(FStackTop)].IsElse;
}

int32_t TConditionalStack::NumUnterminatedConditionals() const
{
    return FStackTop + 1;
}

bool TConditionalStack::EvaluateEquivalenceCondition(const std::string& AConditionalString,
                                                     const TVariableStore& AVariables) const
{
    std::string text = Trim(AConditionalString);
    if (text.empty())
        throw Exception("invalid ifeq/ifneq condition statement");
    if (text.size() < 5 || text.front() != '(' || text.back() != ')' || text.find(',') == std::string::npos)
        throw Exception("invalid or unknown equivalence condition statement");
    std::string first;
    std::string second;
    SplitStringInTwo(std::string_view(text).substr(1, text.size() - 2), ",", first, second);
    // Expansion comes after the split, so a comma inside a variable's value cannot move it. Values
    // are compared with regard to case, unlike names.
    return Strings_ExpandVariables(AVariables, first) == Strings_ExpandVariables(AVariables, second);
}

bool TConditionalStack::EvaluateDefinedCondition(const std::string& AConditionalString,
                                                 const TVariableStore& AVariables) const
{
    std::string text = Trim(AConditionalString);
    if (text.empty())
        throw Exception("invalid ifdef/ifndef condition statement");
    // A variable that is set to an empty value counts as not defined.
    return !Strings_ExpandVariables(AVariables, "$(" + text + ")").empty();
}

bool TConditionalStack::UpdateAndReturnTrueIffLineIsAConditional(const std::string& ALine,
                                                                 const TVariableStore& AVariables)
{
    std::string word;
    std::string rest;
    SplitStringInTwo(Trim(ALine), " ", word, rest);

    bool isDirective = false;
    bool conditionalMustFollow = false;
    if (word == "else") {
        if (InElseNow())
            throw Exception("Multiple elses in the same conditional");
        if (FStackTop < 0)
            throw Exception("Unmatched else");
        if (!rest.empty()) {
            Pop();
            conditionalMustFollow = true;
        } else {
            auto& top = FItems[static_cast<size_t>(FStackTop)];
            // In a skipped outer branch the item was pushed as false, and a plain else must leave
            // it so; flipping it would bring lines inside the skipped branch to life.
            if (ParentStackIsTrueNow())
                top.IsTrue = !top.IsTrue;
            else if (top.IsTrue)
                throw Exception("internal error in TConditionalStack");
            top.IsElse = true;
            isDirective = true;
        }
        std::string remainder = rest;
        SplitStringInTwo(remainder, " ", word, rest);
    }

    if (!rest.empty() && (word == "ifeq" || word == "ifneq" || word == "ifdef" || word == "ifndef")) {
        if (ParentStackIsTrueNow() && ConditionIsTrueNow()) {
            bool result = (word == "ifeq" || word == "ifneq") ? EvaluateEquivalenceCondition(rest, AVariables)
                                                              : EvaluateDefinedCondition(rest, AVariables);
            if (word == "ifneq" || word == "ifndef")
                result = !result;
            Push(true, result, false);
        } else {
            // Pushed without evaluating the condition, so that the matching endif has an item to
            // pop.
            Push(false, false, false);
        }
        return true;
    }
    if (word == "endif") {
        if (!rest.empty())
            throw Exception("Extra text after endif.");
        if (FStackTop < 0)
            throw Exception("Unmatched endif");
        Pop();
        return true;
    }
    if (conditionalMustFollow)
        throw Exception("Invalid conditional: " + ALine);
    // True only after a plain else; any other line arriving here is ordinary text for the caller.
    return isDirective;
}
