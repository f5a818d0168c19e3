/*
 * Rewrites shader statements in a token list by matching their shapes and then editing the tokens
 * in place. A rewrite pairs the brackets, cuts the blocks into statement spans and reads the spans
 * with small matchers that return nothing when the shape does not fit. Edits either mark tokens as
 * Removed, which leaves the indexes valid so a pass can go on, or insert tokens, which makes the
 * spans and the bracket table stale so the function returns at once. The scans do not look at
 * Removed, so marked tokens still count as code until they are dropped from the list.
 */
#include "UGlslStatements.h"

#include "UGlslExpressions.h"
#include "UGlslInlining.h"
#include "UGlslReservedNames.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace {

// Tokens [Begin, End).
struct TSpan {
    // Half-open, so [4, 7) holds tokens 4, 5 and 6. Size is unsigned and needs End to be no
    // smaller than Begin.
    size_t Begin = 0;
    size_t End = 0;
    size_t Size() const { return End - Begin; }
};

// A directive inside the span, after its first token.
bool DirectiveWithin(const std::vector<TDirective>& ADirectives, TSpan ASpan)
{
    // A directive in front of the first token or behind the last does not split the span: for [4,
    // 7) a CodeIndex of 5 or 6 counts, 4 and 7 do not. The first test keeps End - 1 from wrapping
    // around on an empty span.
    return ASpan.End > ASpan.Begin && DirectiveWithin(ADirectives, ASpan.Begin, ASpan.End - 1);
}

// The statements of every block (function bodies and compound statements), in order.
// AVisit returns true to stop.
bool ForEachBlock(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                  const std::function<bool(const std::vector<TSpan>&)>& AVisit)
{
    // Blocks come in the order of their opening braces, so an outer block is visited before those
    // nested in it. A nested block is part of one statement of the outer list and gets a list of
    // its own later.
    for (size_t open = 0; open < ACode.size(); ++open) {
        if (!ACode[open].OpensBlock || AMatch[open] == NO_TOKEN)
            continue;
        const size_t close = AMatch[open];
        std::vector<TSpan> statements;
        for (size_t start = open + 1; start < close;) {
            // StatementEnd may run past this block when a ';' is missing; the limit keeps the span
            // inside the braces.
            const size_t end = std::min(StatementEnd(ACode, AMatch, start), close);
            // A statement that starts at a stray closing bracket has no length, and the loop would
            // never move on.
            if (end <= start)
                break;
            statements.push_back({start, end});
            start = end;
        }
        // The visitor may edit the list behind ACode. Marking tokens is fine, but after inserting
        // it must return true, because AMatch and the loop index no longer fit.
        if (AVisit(statements))
            return true;
    }
    return false;
}

// The one statement that braces hold ("{return a;}"), or the statement itself.
TSpan Unwrapped(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, TSpan AStatement)
{
    // With '{' at 10 and '}' at 14, "{return a;}" is [10, 15); the statement from 11 ends at 14,
    // so [11, 14) comes back. "{a;b;}" stays whole because its first statement ends before the
    // brace, and "{}" is too short. One pair of braces is taken off, not several.
    if (AStatement.Size() > 2 && IsPunctuator(ACode[AStatement.Begin], "{") &&
        AMatch[AStatement.Begin] == AStatement.End - 1 &&
        StatementEnd(ACode, AMatch, AStatement.Begin + 1) == AStatement.End - 1)
        return {AStatement.Begin + 1, AStatement.End - 1};
    return AStatement;
}

// An if statement: its condition, then its branches.
struct TIf {
    TSpan Condition;
    TSpan Then;
    std::optional<TSpan> Else;
    // Set together with Else, and NO_TOKEN when there is none.
    size_t ElseToken = NO_TOKEN;
};

// AStatement must hold at least one token, since its first is read before any length test.
std::optional<TIf> ReadIf(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, TSpan AStatement)
{
    const size_t open = AStatement.Begin + 1;
    if (!IsName(ACode[AStatement.Begin], "if") || open >= AStatement.End || !IsPunctuator(ACode[open], "(") ||
        AMatch[open] == NO_TOKEN)
        return std::nullopt;
    TIf result;
    result.Condition = {open + 1, AMatch[open]};
    const size_t thenStart = AMatch[open] + 1;
    result.Then = {thenStart, std::min(StatementEnd(ACode, AMatch, thenStart), AStatement.End)};
    // A nested if has already taken its own else into Then. In "if(a)if(b)x;else y;" Then reaches
    // the end of the statement, so the outer if gets no else.
    if (result.Then.End < AStatement.End && IsName(ACode[result.Then.End], "else")) {
        result.ElseToken = result.Then.End;
        result.Else = TSpan{result.Then.End + 1, AStatement.End};
    }
    return result;
}

// "return a;": the span of a (none for a plain "return;").
std::optional<TSpan> ReturnedValue(const std::vector<TToken>& ACode, TSpan AStatement)
{
    // "return;" has two tokens and fails the length test. The End of the result is the index of
    // the ';', which callers use to copy that token.
    if (AStatement.Size() < 3 || !IsName(ACode[AStatement.Begin], "return") ||
        !IsPunctuator(ACode[AStatement.End - 1], ";"))
        return std::nullopt;
    return TSpan{AStatement.Begin + 1, AStatement.End - 1};
}

// "x=a;" (or +=, -=, ...) with x a plain name.
struct TAssignment {
    size_t Target;
    size_t Operator;
    TSpan Value;
};

std::optional<TAssignment> ReadAssignment(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                                          TSpan AStatement)
{
    // "x=a;" is the shortest form with four tokens. As the operator must be the second token,
    // "x.y=a;" and "x[i]=a;" do not match.
    if (AStatement.Size() < 4 || ACode[AStatement.Begin].Kind != TTokenKind::Identifier ||
        IsGlslKeyword(ACode[AStatement.Begin].Text) || !IsAssignmentOperator(ACode[AStatement.Begin + 1]) ||
        !IsPunctuator(ACode[AStatement.End - 1], ";"))
        return std::nullopt;
    const TSpan value{AStatement.Begin + 2, AStatement.End - 1};
    // In "x=a,y=b;" the assignment to x ends at the comma, so the rest of the statement is not its
    // value.
    if (ExpressionLevel(ACode, AMatch, value.Begin, value.End) <= LEVEL_COMMA)
        return std::nullopt;
    return TAssignment{AStatement.Begin, AStatement.Begin + 1, value};
}

// A statement that never goes on to the next: return, break, continue, discard, or a
// block whose last statement is one.
bool EndsInJump(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, TSpan AStatement)
{
    if (AStatement.Size() == 0)
        return false;
    const TToken& first = ACode[AStatement.Begin];
    if (IsName(first, "return") || IsName(first, "break") || IsName(first, "continue") || IsName(first, "discard"))
        return true;
    // The braces must enclose the whole statement. An if whose branches both jump is not
    // recognised, so the answer can be false for a statement that never goes on, which merely
    // loses a rewrite.
    if (!IsPunctuator(first, "{") || AMatch[AStatement.Begin] != AStatement.End - 1)
        return false;
    size_t last = NO_TOKEN;
    // Walks statement by statement, because the last tokens alone do not tell where the last
    // statement begins: "{if(c)return;}" ends in "return;" and still may go on.
    for (size_t start = AStatement.Begin + 1; start < AStatement.End - 1;) {
        last = start;
        start = StatementEnd(ACode, AMatch, start);
    }
    return last != NO_TOKEN &&
           EndsInJump(ACode, AMatch, {last, StatementEnd(ACode, AMatch, last)});
}

bool IsDeclaration(const std::vector<TToken>& ACode, TSpan AStatement)
{
    if (AStatement.Size() < 2 || ACode[AStatement.Begin].Kind != TTokenKind::Identifier)
        return false;
    const std::string& first = ACode[AStatement.Begin].Text;
    // A statement that starts with a constructor, such as "vec2(1.);", counts as a declaration
    // too; callers then leave the code as it is.
    if (IsGlslBuiltInType(first) || first == "const" || first == "struct" || first == "highp" ||
        first == "mediump" || first == "lowp" || first == "precise")
        return true;
    // Two names in a row, as in "S s;", declare a variable of a user type. Keywords are left out
    // because "return a;" looks the same.
    return !IsGlslKeyword(first) && ACode[AStatement.Begin + 1].Kind == TTokenKind::Identifier;
}

void Append(std::vector<TToken>& AOut, const std::vector<TToken>& ACode, TSpan ASpan)
{
    // AOut must be another vector than ACode, as inserting a vector's own range into itself is
    // undefined. The copies keep their flags and symbols.
    AOut.insert(AOut.end(), ACode.begin() + static_cast<long>(ASpan.Begin), ACode.begin() + static_cast<long>(ASpan.End));
}

TToken Punctuator(const std::string& AText, int ALine)
{
    TToken token;
    token.Kind = TTokenKind::Punctuator;
    token.Text = AText;
    token.Line = ALine;
    return token;
}

// Appends the expression in parentheses when it binds no tighter than ALevel.
void AppendOperand(std::vector<TToken>& AOut, const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                   TSpan ASpan, int ALevel)
{
    // A higher level binds tighter, so the bare form is used when the operand's weakest operator
    // is above ALevel.
    const bool group = ExpressionLevel(ACode, AMatch, ASpan.Begin, ASpan.End) <= ALevel;
    if (group)
        AOut.push_back(Punctuator("(", ACode[ASpan.Begin].Line));
    Append(AOut, ACode, ASpan);
    if (group)
        AOut.push_back(Punctuator(")", ACode[ASpan.End - 1].Line));
}

// "c?a:b" as tokens.
std::vector<TToken> Conditional(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, TSpan ACondition,
                                TSpan AThen, TSpan AElse)
{
    std::vector<TToken> tokens;
    // A conditional as the condition needs parentheses: "(a?b:c)?x:y" without them would read as
    // "a?b:(c?x:y)".
    AppendOperand(tokens, ACode, AMatch, ACondition, LEVEL_CONDITIONAL);
    tokens.push_back(Punctuator("?", ACode[AThen.Begin].Line));
    AppendOperand(tokens, ACode, AMatch, AThen, LEVEL_COMMA);
    tokens.push_back(Punctuator(":", ACode[AElse.Begin].Line));
    // A conditional may stand bare here because "?:" groups from the right, while an assignment
    // gets parentheses. Between '?' and ':' a comma expression is what needs them.
    AppendOperand(tokens, ACode, AMatch, AElse, LEVEL_ASSIGNMENT);
    return tokens;
}

// Puts AReplacement in the place of ASpan.
void ReplaceSpan(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, TSpan ASpan,
                 const std::vector<TToken>& AReplacement)
{
    // AReplacement has to be built before this, or its copies of these tokens would carry Removed
    // as well. Marking comes before the replacement because that may change the number of tokens
    // and shift the indexes behind Begin.
    for (size_t i = ASpan.Begin + 1; i < ASpan.End; ++i)
        ACode[i].Removed = true;
    ReplaceToken(ACode, ADirectives, ASpan.Begin, AReplacement);
}

bool SameTokens(const std::vector<TToken>& ACode, size_t A, size_t B)
{
    // Comparing the symbol tells apart two variables that share a name in different scopes.
    return ACode[A].Kind == ACode[B].Kind && ACode[A].Text == ACode[B].Text && ACode[A].Symbol == ACode[B].Symbol;
}

} // namespace

bool UseConditionalExpression(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    return ForEachBlock(ACode, match, [&](const std::vector<TSpan>& AStatements) {
        for (size_t k = 0; k < AStatements.size(); ++k) {
            // Chains collapse from the end. In "if(a)return 1;if(b)return 2;return 3;" the first
            // if is followed by no return, so the second is rewritten to "return b?2:3;", and a
            // later call makes "return a?1:b?2:3;".
            const auto branch = ReadIf(ACode, match, AStatements[k]);
            if (!branch || branch->Condition.Size() == 0)
                continue;
            const TSpan thenPart = Unwrapped(ACode, match, branch->Then);
            const auto thenValue = ReturnedValue(ACode, thenPart);
            // if(c)return a;[else] return b;
            std::optional<TSpan> otherReturn;
            TSpan whole = AStatements[k];
            if (branch->Else) {
                otherReturn = ReturnedValue(ACode, Unwrapped(ACode, match, *branch->Else));
            } else if (k + 1 < AStatements.size()) {
                // Without an else, a false condition falls through to the next statement, so that
                // one supplies the other value and is replaced along with the if.
                otherReturn = ReturnedValue(ACode, AStatements[k + 1]);
                whole.End = AStatements[k + 1].End;
            }
            if (thenValue && otherReturn && !DirectiveWithin(ADirectives, whole)) {
                // Starting from the "if" token keeps its line number; the fields that depend on
                // its old role are set anew.
                std::vector<TToken> tokens{ACode[AStatements[k].Begin]};
                tokens[0].Text = "return";
                tokens[0].Kind = TTokenKind::Identifier;
                tokens[0].Symbol = -1;
                tokens[0].BreakAfter = false;
                const auto conditional = Conditional(ACode, match, branch->Condition, *thenValue, *otherReturn);
                tokens.insert(tokens.end(), conditional.begin(), conditional.end());
                // Copied rather than made, so that flags such as BreakAfter stay with the end of
                // the statement.
                tokens.push_back(ACode[otherReturn->End]); // the ';'
                ReplaceSpan(ACode, ADirectives, whole, tokens);
                return true;
            }
            // if(c)x=a;else x=b;
            if (!branch->Else)
                continue;
            // An else is required here: without one x keeps its old value when the condition is
            // false, and there is no second value to choose.
            const auto thenAssignment = ReadAssignment(ACode, match, thenPart);
            const auto elseAssignment = ReadAssignment(ACode, match, Unwrapped(ACode, match, *branch->Else));
            // The operator stands once in the result, so both branches must use the same one:
            // "if(c)x+=a;else x+=b;" becomes "x+=c?a:b;", but "+=" against "-=" stays.
            if (!thenAssignment || !elseAssignment || !SameTokens(ACode, thenAssignment->Target, elseAssignment->Target) ||
                !SameTokens(ACode, thenAssignment->Operator, elseAssignment->Operator) ||
                DirectiveWithin(ADirectives, whole))
                continue;
            std::vector<TToken> tokens{ACode[thenAssignment->Target], ACode[thenAssignment->Operator]};
            const auto conditional =
                Conditional(ACode, match, branch->Condition, thenAssignment->Value, elseAssignment->Value);
            tokens.insert(tokens.end(), conditional.begin(), conditional.end());
            tokens.push_back(ACode[elseAssignment->Value.End]);
            ReplaceSpan(ACode, ADirectives, whole, tokens);
            return true;
        }
        return false;
    });
}

bool DropElseAfterJump(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    bool dropped = false;
    ForEachBlock(ACode, match, [&](const std::vector<TSpan>& AStatements) {
        // Only an if that stands directly in a block is looked at. In "for(;;)if(c)break;else
        // x=1.;" dropping the else would push the assignment out of the loop. In an "else if"
        // chain the inner if becomes such a statement once the outer else is gone, so a chain
        // takes several calls.
        for (const TSpan& statement : AStatements) {
            const auto branch = ReadIf(ACode, match, statement);
            // The jump makes the else redundant, since what follows runs only when the condition
            // was false. A bare declaration after else would leave its scope and become visible in
            // the whole block. With the else at 12, the directive test covers a CodeIndex of 12, a
            // line right in front of it.
            if (branch && branch->Else && EndsInJump(ACode, match, branch->Then) &&
                !IsDeclaration(ACode, *branch->Else) &&
                !DirectiveWithin(ADirectives, {branch->ElseToken - 1, branch->ElseToken + 1})) {
                ACode[branch->ElseToken].Removed = true;
                dropped = true;
                // "else{a;b;}" -> "a;b;" where the block declares nothing.
                const TSpan otherwise = *branch->Else;
                if (!IsPunctuator(ACode[otherwise.Begin], "{") || match[otherwise.Begin] != otherwise.End - 1 ||
                    DirectiveWithin(ADirectives, {otherwise.Begin, otherwise.End}))
                    continue;
                bool declares = false;
                // Looks at the direct statements of the block; declarations in deeper blocks keep
                // their own braces and do not matter.
                for (size_t start = otherwise.Begin + 1; start < otherwise.End - 1 && !declares;) {
                    const size_t end = StatementEnd(ACode, match, start);
                    declares = IsDeclaration(ACode, {start, end});
                    start = end;
                }
                // Both braces go together, so the brackets still pair up. With a declaration
                // inside they stay, because its name could clash with one in the outer block.
                if (!declares)
                    ACode[otherwise.Begin].Removed = ACode[otherwise.End - 1].Removed = true;
            }
        }
        return false;
    });
    return dropped;
}

void RemoveDeadCode(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    ForEachBlock(ACode, match, [&](const std::vector<TSpan>& AStatements) {
        for (size_t k = 0; k + 1 < AStatements.size(); ++k) {
            // A bare block that ends in a jump does not start a dead stretch, so what follows it
            // is kept.
            if (!EndsInJump(ACode, match, AStatements[k]) || IsPunctuator(ACode[AStatements[k].Begin], "{"))
                continue;
            // A label is read as one statement with the code up to its ';', so "case 1:x=1.;"
            // begins with "case". A switch can jump there, which makes it reachable despite the
            // jump above.
            size_t end = k + 1;
            while (end < AStatements.size() && !IsName(ACode[AStatements[end].Begin], "case") &&
                   !IsName(ACode[AStatements[end].Begin], "default"))
                ++end;
            // Wider than the dead code itself: if the jump ends before token 8 and the dead part
            // is [8, 15), a CodeIndex from 8 to 15 stops the removal. A line such as "#endif"
            // directly before or after the part could otherwise be separated from code it belongs
            // to.
            if (end == k + 1 || DirectiveWithin(ADirectives, {AStatements[k].End - 1, AStatements[end - 1].End + 1}))
                continue;
            for (size_t i = AStatements[k + 1].Begin; i < AStatements[end - 1].End; ++i)
                ACode[i].Removed = true;
            // The loop's increment then continues at the label, or ends at the end of the block.
            k = end - 1;
        }
        return false;
    });
}

bool UseForLoops(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    return ForEachBlock(ACode, match, [&](const std::vector<TSpan>& AStatements) {
        for (const TSpan& statement : AStatements) {
            const size_t open = statement.Begin + 1;
            // The "while" of a do loop never starts a statement here, because StatementEnd takes
            // it in with its "do". Directives are tested in the header alone, as the body is not
            // touched.
            if (!IsName(ACode[statement.Begin], "while") || open >= statement.End || !IsPunctuator(ACode[open], "(") ||
                match[open] == NO_TOKEN || DirectiveWithin(ADirectives, {statement.Begin, match[open] + 1}))
                continue;
            const size_t close = match[open];
            // Wraps the condition in two semicolons: "while(i<4)" becomes "for(;i<4;)". The result
            // starts with "for" and cannot match again, so repeated calls come to an end.
            std::vector<TToken> header{ACode[statement.Begin], ACode[open], Punctuator(";", ACode[open].Line)};
            header[0].Text = "for";
            Append(header, ACode, {open + 1, close});
            header.push_back(Punctuator(";", ACode[close].Line));
            header.push_back(ACode[close]);
            ReplaceSpan(ACode, ADirectives, {statement.Begin, close + 1}, header);
            return true;
        }
        return false;
    });
}

namespace {

// A declaration statement "T a=x,b;" of a built-in type without qualifiers or arrays: the
// [begin, end) of each declarator.
std::optional<std::vector<TSpan>> PlainDeclarators(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                                                   TSpan AStatement)
{
    // A qualified declaration starts with a word like "const" instead of the type and is turned
    // down here.
    if (AStatement.Size() < 3 || ACode[AStatement.Begin].Kind != TTokenKind::Identifier ||
        !IsGlslBuiltInType(ACode[AStatement.Begin].Text) || IsName(ACode[AStatement.Begin], "void") ||
        !IsPunctuator(ACode[AStatement.End - 1], ";"))
        return std::nullopt;
    std::vector<TSpan> declarators;
    size_t start = AStatement.Begin + 1;
    for (size_t i = start; i < AStatement.End; ++i) {
        // Skips parentheses whole, so that the comma in "vec2(1.,2.)" does not split a declarator.
        if (IsPunctuator(ACode[i], "(") && AMatch[i] != NO_TOKEN) {
            i = AMatch[i];
            continue;
        }
        // Outside parentheses this also turns down an initializer that indexes something, such as
        // "float a=b[0];".
        if (IsPunctuator(ACode[i], "[") || IsPunctuator(ACode[i], "{"))
            return std::nullopt;
        if (IsPunctuator(ACode[i], ",") || i == AStatement.End - 1) {
            const bool named = i > start && ACode[start].Declares == TDeclares::Variable && ACode[start].Symbol >= 0;
            // A declarator is a lone name, or a name, '=' and at least one token of value. For
            // "float a=1.,b;" at tokens 0 to 6 the result is [1, 4) and [5, 6).
            const bool plain = i == start + 1 || (i > start + 2 && IsPunctuator(ACode[start + 1], "="));
            if (!named || !plain)
                return std::nullopt;
            declarators.push_back({start, i});
            start = i + 1;
        }
    }
    return declarators;
}

} // namespace

bool MoveDeclarations(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    for (size_t open = 1; open < ACode.size(); ++open) {
        // A function body: "name(...){".
        if (!ACode[open].OpensBlock || match[open] == NO_TOKEN || !IsPunctuator(ACode[open - 1], ")") ||
            match[open - 1] == NO_TOKEN || match[open - 1] == 0 ||
            ACode[match[open - 1] - 1].Declares != TDeclares::Function)
            continue;
        std::vector<TSpan> statements;
        for (size_t start = open + 1; start < match[open];) {
            const size_t end = std::min(StatementEnd(ACode, match, start), match[open]);
            if (end <= start)
                break;
            statements.push_back({start, end});
            start = end;
        }
        // Filled anew for each function, so a declaration never moves into another one.
        std::map<std::string, TSpan> firsts; // type -> its first declaration
        for (size_t k = 0; k < statements.size(); ++k) {
            const TSpan& statement = statements[k];
            const auto declarators = PlainDeclarators(ACode, match, statement);
            if (!declarators)
                continue;
            const std::string& type = ACode[statement.Begin].Text;
            auto found = firsts.find(type);
            if (found == firsts.end()) {
                firsts[type] = statement;
                continue;
            }
            // Right after one of its type it merges where it stands.
            if (IsName(ACode[statements[k - 1].Begin], type) && PlainDeclarators(ACode, match, statements[k - 1]))
                continue;
            const TSpan first = found->second;
            // Between the first declaration and this one's end, its names must mean it alone.
            bool clear = !DirectiveWithin(ADirectives, {first.End - 2, statement.End});
            // Catches a use of another thing with the same name. If "x=b;" in between reads a
            // global b, moving the local b up would make it read the local one. The range includes
            // the declaration itself, because "float b=b;" may start from an outer b and would
            // turn into a self-assignment.
            for (const TSpan& declarator : *declarators)
                for (size_t i = first.Begin; i < statement.End && clear; ++i)
                    clear = !(ACode[i].Kind == TTokenKind::Identifier && ACode[i].Text == ACode[declarator.Begin].Text &&
                              ACode[i].Symbol != ACode[declarator.Begin].Symbol);
            if (!clear)
                continue;
            // "a=x,c=y;" in its place, or nothing.
            std::vector<TToken> assignments;
            std::vector<TToken> names;
            // "float b=x,c,d=y;" gives the names ",b,c,d" for the first declaration and the
            // assignments "b=x,d=y" to stay behind.
            for (const TSpan& declarator : *declarators) {
                TToken name = ACode[declarator.Begin];
                names.push_back(Punctuator(",", name.Line));
                names.push_back(name);
                if (declarator.Size() == 1)
                    continue;
                if (!assignments.empty())
                    assignments.push_back(Punctuator(",", name.Line));
                // The copy in names was stored before this and remains the declaring token; the
                // one in the assignment is a mere use.
                name.Declares = TDeclares::Nothing;
                assignments.push_back(name);
                Append(assignments, ACode, {declarator.Begin + 1, declarator.End});
            }
            if (assignments.empty()) {
                for (size_t i = statement.Begin; i < statement.End; ++i)
                    ACode[i].Removed = true;
            } else {
                assignments.push_back(ACode[statement.End - 1]);
                ReplaceSpan(ACode, ADirectives, statement, assignments);
            }
            names.push_back(ACode[first.End - 1]); // the ';'
            // Must come after the edit of the later statement: replacing one token by several here
            // shifts everything behind it, and the spans of that statement would be wrong.
            ReplaceToken(ACode, ADirectives, first.End - 1, names);
            return true;
        }
    }
    return false;
}
