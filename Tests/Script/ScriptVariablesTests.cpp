/*
 * Checks how dollar references expand from a list of NAME=value strings, how assignments change
 * that list, and which script lines the conditional directives leave active. Tables of input and
 * expected result drive most of it. The conditional tests feed lines in order to one
 * TConditionalStack, which carries the nesting from line to line, so the order inside a case
 * matters. Failures are compared by their exact message.
 */
#include "Common/UExceptions.h"
#include "Script/UScriptVariables.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TExpansionCase {
    const char* Text;
    const char* Expected;
};

class ExpansionTest : public testing::TestWithParam<TExpansionCase> {};

TEST_P(ExpansionTest, ExpandsReferencesAgainstTheStore)
{
    // Entries are written straight into the list, so it can hold "A$(B", a name
    // Strings_SetVariable would refuse for its dollar. "@x" stands beside "@" to show that the
    // two-character name wins in $@x, while $@.obj falls back to "@" and gives target.obj.
    const TVariableStore store = {"NAME=value", "X=1", "@=target", "@x=at-x", "<=first", "^=all items",
                                  "A$(B=odd", "EQ=a=b"};
    EXPECT_EQ(Strings_ExpandVariables(store, GetParam().Text), GetParam().Expected) << GetParam().Text;
}

// Names match in any case and unknown ones give nothing. A bracketed name ends at the first
// closing bracket: $(A$(B)) looks up "A$(B" and leaves the last bracket as text, giving "odd)". A
// dollar with no name after it vanishes, so "$ X" becomes " X".
INSTANTIATE_TEST_SUITE_P(
    References, ExpansionTest,
    testing::Values(TExpansionCase {"$(NAME)", "value"}, TExpansionCase {"$(name) and $(Name)", "value and value"},
                    TExpansionCase {"[$(UNKNOWN)]", "[]"}, TExpansionCase {"a$", "a"}, TExpansionCase {"$$X", "1"},
                    TExpansionCase {"$(NAME", "value"}, TExpansionCase {"$@ $< $^", "target first all items"},
                    TExpansionCase {"$@x", "at-x"}, TExpansionCase {"$@.obj", "target.obj"},
                    TExpansionCase {"$(A$(B))", "odd)"}, TExpansionCase {"$X$(X)x", "11x"},
                    TExpansionCase {"$ X", " X"}, TExpansionCase {"$(EQ)", "a=b"},
                    TExpansionCase {"no references", "no references"}));

TEST(VariableStoreTest, AssignmentExpandsAtOnceAndKeepsOrderAndLatestSpelling)
{
    TVariableStore store;
    EXPECT_EQ(Strings_SetVariable(store, "X", "1"), "1");
    Strings_SetVariable(store, "Other", "o");
    // The value is expanded before it is stored, so $(X) still reads the old "1" and gives "12".
    // The entry keeps its first place in the list but takes the new spelling "x".
    EXPECT_EQ(Strings_SetVariable(store, "x", "$(X)2"), "12");
    Strings_SetVariable(store, "with space", "s");
    Strings_SetVariable(store, "EMPTY", "");
    // ref receives "o" at this point, so the later change to Other does not reach it.
    Strings_SetVariable(store, "ref", "$(Other)");
    Strings_SetVariable(store, "Other", "changed");
    EXPECT_EQ(store, (TVariableStore {"x=12", "Other=changed", "with space=s", "EMPTY=", "ref=o"}));
    EXPECT_EQ(Strings_GetVariable(store, "OTHER"), "changed");
    EXPECT_EQ(Strings_GetVariable(store, "missing"), "");
}

TEST(VariableStoreTest, NameWithDollarIsRejected)
{
    TVariableStore store;
    EXPECT_EQ(ErrorMessageOf([&] { Strings_SetVariable(store, "A$B", "1"); }),
              "Variable name A$B contains illegal characters.");
    EXPECT_TRUE(store.empty());
}

// Feeds lines to a conditional stack the way the interpreter does and returns the
// statement lines that are active.
std::vector<std::string> ActiveLines(const std::vector<std::string>& ALines, const TVariableStore& AStore = {})
{
    TConditionalStack stack;
    std::vector<std::string> active;
    // The update call has to come first: it consumes directives and sets the state that
    // ConditionIsTrueNow then reports for ordinary lines.
    for (const auto& line : ALines)
        if (!stack.UpdateAndReturnTrueIffLineIsAConditional(line, AStore) && stack.ConditionIsTrueNow())
            active.push_back(line);
    EXPECT_EQ(stack.NumUnterminatedConditionals(), 0);
    return active;
}

struct TConditionalCase {
    std::vector<std::string> Lines;
    std::vector<std::string> Active;
};

class ConditionalTest : public testing::TestWithParam<TConditionalCase> {};

TEST_P(ConditionalTest, SelectsTheActiveLines)
{
    const TVariableStore store = {"YES=yes", "EMPTY=", "LIST=b,c"};
    EXPECT_EQ(ActiveLines(GetParam().Lines, store), GetParam().Active);
}

// Blanks and case count in comparisons, so (a, a) is false. A directive needs a blank after its
// word; "ifeq(a,a)" and a tab after ifdef make ordinary lines. An "else ifeq" is judged by its own
// condition even after a taken branch, which is why A and B are both active in one case. Inside a
// false block a malformed ifeq raises nothing but still needs its endif. A variable with an empty
// value counts as undefined for ifdef.
INSTANTIATE_TEST_SUITE_P(
    Directives, ConditionalTest,
    testing::Values(
        TConditionalCase {{"ifeq (a,a)", "A", "else", "B", "endif"}, {"A"}},
        TConditionalCase {{"ifeq (a, a)", "A", "else", "B", "endif"}, {"B"}},
        TConditionalCase {{"ifeq (A,a)", "A", "endif"}, {}},
        TConditionalCase {{"ifeq ($(YES),yes)", "A", "endif", "ifneq ($(YES),yes)", "B", "endif"}, {"A"}},
        TConditionalCase {{"ifeq (a,$(LIST))", "A", "endif", "ifeq (a,a,b)", "B", "endif"}, {}},
        TConditionalCase {{"ifeq(a,a)"}, {"ifeq(a,a)"}},
        TConditionalCase {{"ifeq (x,y)", "A", "else ifeq (x,x)", "B", "endif"}, {"B"}},
        TConditionalCase {{"ifeq (a,a)", "A", "else ifeq (b,b)", "B", "endif"}, {"A", "B"}},
        TConditionalCase {{"ifeq (a,b)", "ifeq (a,a)", "A", "else", "B", "endif", "C", "endif", "D"}, {"D"}},
        TConditionalCase {{"ifeq (a,b)", "ifeq broken", "endif", "endif"}, {}},
        TConditionalCase {{"ifdef YES", "A", "endif", "ifdef EMPTY", "B", "endif", "ifndef MISSING", "C", "endif"},
                          {"A", "C"}},
        TConditionalCase {{"ifdef\tYES", "A"}, {"ifdef\tYES", "A"}},
        TConditionalCase {{"ifeq (1,1)", "ifeq (2,2)", "ifeq (3,3)", "ifeq (4,4)", "ifeq (5,5)", "ifeq (6,6)",
                           "ifeq (7,7)", "ifeq (8,8)", "ifeq (9,9)", "ifeq (10,10)", "ifeq (11,11)", "ifeq (12,12)",
                           "deep", "endif", "endif", "endif", "endif", "endif", "endif", "endif", "endif", "endif",
                           "endif", "endif", "endif"},
                          {"deep"}}));

struct TConditionalErrorCase {
    std::vector<std::string> Lines;
    const char* Message;
};

class ConditionalErrorTest : public testing::TestWithParam<TConditionalErrorCase> {};

TEST_P(ConditionalErrorTest, RaisesTheMessage)
{
    TConditionalStack stack;
    EXPECT_EQ(ErrorMessageOf([&] {
                  for (const auto& line : GetParam().Lines)
                      stack.UpdateAndReturnTrueIffLineIsAConditional(line, {});
              }),
              GetParam().Message);
}

// The leading blanks of "  else foo bar" do not hide the directive, and the message repeats the
// line with them. The last four cases lack, in turn, the brackets, a closing bracket at the end,
// the comma, and the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConditionalErrorTest,
    testing::Values(
        TConditionalErrorCase {{"ifeq (a,a)", "else", "else"}, "Multiple elses in the same conditional"},
        TConditionalErrorCase {{"else"}, "Unmatched else"}, TConditionalErrorCase {{"endif"}, "Unmatched endif"},
        TConditionalErrorCase {{"ifeq (a,a)", "endif now"}, "Extra text after endif."},
        TConditionalErrorCase {{"ifeq (a,a)", "  else foo bar"}, "Invalid conditional:   else foo bar"},
        TConditionalErrorCase {{"ifeq x"}, "invalid or unknown equivalence condition statement"},
        TConditionalErrorCase {{"ifeq (a)b"}, "invalid or unknown equivalence condition statement"},
        TConditionalErrorCase {{"ifneq (ab)"}, "invalid or unknown equivalence condition statement"},
        TConditionalErrorCase {{"ifeq (a,"}, "invalid or unknown equivalence condition statement"}));

TEST(ConditionalStackTest, EmptyConditionTextsAndUnderflowRaise)
{
    TConditionalStack stack;
    EXPECT_EQ(ErrorMessageOf([&] { stack.EvaluateEquivalenceCondition(" \t", {}); }),
              "invalid ifeq/ifneq condition statement");
    EXPECT_EQ(ErrorMessageOf([&] { stack.EvaluateDefinedCondition("", {}); }), "invalid ifdef/ifndef condition statement");
    // The two failed evaluations above left nothing on the stack, so this Pop finds it empty.
    EXPECT_EQ(ErrorMessageOf([&] { stack.Pop(); }), "TConditionalStack: underflow in Pop");
}

} // namespace
