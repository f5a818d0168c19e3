#pragma once

// The two pieces of the script language that carry state between lines: the variable
// store with its $(NAME) expansion, and the stack of conditionals.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The variables of one interpreter: "name=value" lines in order of first assignment.
// Names compare without regard to case; unknown names read as empty. An index by name
// is kept with the lines, so looking a name up does not walk the whole store.
class TVariableStore {
public:
    static constexpr size_t NoEntry = static_cast<size_t>(-1);

    TVariableStore() = default;
    TVariableStore(std::initializer_list<std::string> ALines);

    // Index of the line whose name (the text before its first "=") is AName, or NoEntry.
    size_t Find(std::string_view AName) const;
    const std::string& operator[](size_t AIndex) const { return FLines[AIndex]; }
    // Replaces a line by one of the same name, or appends a line.
    void Replace(size_t AIndex, std::string ALine) { FLines[AIndex] = std::move(ALine); }
    void Append(std::string ALine);

    const std::vector<std::string>& Lines() const { return FLines; }
    size_t size() const { return FLines.size(); }
    bool empty() const { return FLines.empty(); }
    std::vector<std::string>::const_iterator begin() const { return FLines.begin(); }
    std::vector<std::string>::const_iterator end() const { return FLines.end(); }
    bool operator==(const TVariableStore& AOther) const { return FLines == AOther.FLines; }

private:
    struct TCaseInsensitiveHash {
        using is_transparent = void;
        size_t operator()(std::string_view AName) const;
    };
    struct TCaseInsensitiveEqual {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const;
    };

    std::vector<std::string> FLines;
    std::unordered_map<std::string, size_t, TCaseInsensitiveHash, TCaseInsensitiveEqual> FIndex;
};

std::string Strings_GetVariable(const TVariableStore& AVariables, std::string_view AVariableName);

// Replaces every $(NAME) and bare $NAME reference by the stored value. References do
// not nest and replacements are not expanded again.
std::string Strings_ExpandVariables(const TVariableStore& AVariables, std::string_view AString);

// Expands AVariableValueExpression against the store, then stores the result under the
// name (replacing an existing entry in place). Returns the stored value. A name with a
// "$" in it raises Exception.
std::string Strings_SetVariable(TVariableStore& AVariables, const std::string& AVariableName,
                                std::string_view AVariableValueExpression);

struct TConditionalStackItemRec {
    bool ParentStackIsTrue;
    bool IsTrue;
    bool IsElse;
};

// The open ifeq/ifneq/ifdef/ifndef conditionals of one script text.
class TConditionalStack {
public:
    TConditionalStack();
    virtual ~TConditionalStack() = default;

    void Push(bool AParentIsTrue, bool AIsTrue, bool AIsElse);
    void Pop();
    bool ConditionIsTrueNow() const;
    bool ParentStackIsTrueNow() const;
    bool InElseNow() const;
    int32_t NumUnterminatedConditionals() const;

    bool EvaluateEquivalenceCondition(const std::string& AConditionalString, const TVariableStore& AVariables) const;
    bool EvaluateDefinedCondition(const std::string& AConditionalString, const TVariableStore& AVariables) const;

    // Recognises and applies one directive line; true if and only if it was one.
    bool UpdateAndReturnTrueIffLineIsAConditional(const std::string& ALine, const TVariableStore& AVariables);

private:
    std::vector<TConditionalStackItemRec> FItems;
    int32_t FStackTop;
};
