#pragma once

// The two pieces of the script language that carry state between lines: the variable
// store with its $(NAME) expansion, and the stack of conditionals.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The variables of one interpreter: "name=value" lines in order of first assignment.
// Names compare without regard to case; unknown names read as empty.
using TVariableStore = std::vector<std::string>;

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
