/*
 * Gives the rewrites their view of a token list's structure: bracket pairs, statement ends, list
 * parts and the places of directives. MatchBrackets builds a table with one entry per token, and
 * StatementEnd and ListItems use it to jump over nested code. The table fits only the list it was
 * built from, so it must be built again after tokens are inserted or CompactTokens has run.
 */
#include "UGlslTokens.h"

#include <algorithm>

namespace {

bool IsOpener(const TToken& AToken)
{
    return IsPunctuator(AToken, "(") || IsPunctuator(AToken, "[") || IsPunctuator(AToken, "{");
}

bool IsCloser(const TToken& AToken)
{
    return IsPunctuator(AToken, ")") || IsPunctuator(AToken, "]") || IsPunctuator(AToken, "}");
}

} // namespace

std::vector<size_t> MatchBrackets(const std::vector<TToken>& ACode)
{
    std::vector<size_t> match(ACode.size(), NO_TOKEN);
    std::vector<size_t> open;
    for (size_t i = 0; i < ACode.size(); ++i) {
        if (IsOpener(ACode[i])) {
            open.push_back(i);
        } else if (IsCloser(ACode[i]) && !open.empty()) {
            // A closer always uses up the innermost opener, even of the wrong kind: in "(]" both
            // keep NO_TOKEN. An opener that is never closed keeps it too.
            const char wanted = ACode[i].Text[0] == ')' ? '(' : ACode[i].Text[0] == ']' ? '[' : '{';
            if (ACode[open.back()].Text[0] == wanted) {
                match[open.back()] = i;
                match[i] = open.back();
            }
            open.pop_back();
        }
    }
    return match;
}

size_t StatementEnd(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AStart)
{
    const size_t count = ACode.size();
    // Past the bracket that opens at APos, or at its end when it is not closed.
    auto past = [&](size_t APos) { return AMatch[APos] == NO_TOKEN ? count : AMatch[APos] + 1; };
    // Past the "(...)" header that follows the keyword at APos.
    auto pastHeader = [&](size_t APos) {
        return APos + 1 < count && IsPunctuator(ACode[APos + 1], "(") ? past(APos + 1) : APos + 1;
    };
    // Statements that hold a statement are followed without recursion: 'i' an if whose
    // else may follow, 'e' an else, 'd' a do whose while follows.
    std::vector<char> open;
    // Goes down through headers to the innermost simple statement or block, then closes the
    // waiting statements from the inside out. For "if(a)x;else y;" at tokens 0 to 8 the first end
    // is 6, where the else resumes the walk at 7, and the result is 9.
    size_t pos = AStart;
    while (true) {
        if (pos >= count)
            return count;
        const TToken& token = ACode[pos];
        size_t end;
        if (IsName(token, "if")) {
            open.push_back('i');
            pos = pastHeader(pos);
            continue;
        }
        // Nothing can follow the body of these loops, so they end where it ends and need no entry
        // in open.
        if (IsName(token, "for") || IsName(token, "while")) {
            pos = pastHeader(pos);
            continue;
        }
        if (IsName(token, "do")) {
            open.push_back('d');
            ++pos;
            continue;
        }
        if (IsName(token, "switch")) {
            size_t body = pastHeader(pos);
            end = body < count && IsPunctuator(ACode[body], "{") ? past(body) : body;
        } else if (IsPunctuator(token, "{")) {
            end = past(pos);
        } else {
            end = count;
            for (size_t j = pos; j < count;) {
                // Jumping over brackets hides the semicolons inside: in "struct S{float a;}s;" the
                // last one ends the statement.
                if (IsOpener(ACode[j])) {
                    j = past(j);
                } else if (IsPunctuator(ACode[j], ";")) {
                    end = j + 1;
                    // A closer that belongs to the surrounding code is not taken in, so a start on
                    // one returns AStart itself; callers have to guard against that.
                    break;
                } else if (IsCloser(ACode[j])) {
                    end = j;
                    break;
                } else {
                    ++j;
                }
            }
        }
        bool resumed = false;
        while (!open.empty() && !resumed) {
            const char kind = open.back();
            open.pop_back();
            // The innermost waiting if takes the else. An if without one ends at the same place,
            // and the loop goes on to the statement around it.
            if (kind == 'i' && end < count && IsName(ACode[end], "else")) {
                open.push_back('e');
                pos = end + 1;
                resumed = true;
            } else if (kind == 'd' && end < count && IsName(ACode[end], "while")) {
                end = pastHeader(end);
                if (end < count && IsPunctuator(ACode[end], ";"))
                    ++end;
            }
        }
        if (!resumed)
            return end;
    }
}

void CompactTokens(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    // One entry more than there are tokens, since a directive may stand after the last one. With
    // tokens 1 and 2 of five removed it holds 0,1,1,1,2,3, and a directive at 3 moves to 1.
    std::vector<size_t> kept(ACode.size() + 1, 0); // kept tokens before each index
    for (size_t i = 0; i < ACode.size(); ++i)
        kept[i + 1] = kept[i] + (ACode[i].Removed ? 0 : 1);
    // Has to run before the tokens are erased, because the old indexes and the old size are
    // needed.
    for (auto& directive : ADirectives)
        directive.CodeIndex = kept[std::min(directive.CodeIndex, ACode.size())];
    std::erase_if(ACode, [](const TToken& AToken) { return AToken.Removed; });
}
std::vector<std::pair<size_t, size_t>> ListItems(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                                                 size_t AOpen)
{
    std::vector<std::pair<size_t, size_t>> items;
    // AOpen must be a bracket with a partner; with NO_TOKEN as the limit the loop would run past
    // the end of the list.
    const size_t close = AMatch[AOpen];
    size_t start = AOpen + 1;
    for (size_t i = AOpen + 1; i <= close; ++i) {
        if (i < close && AMatch[i] != NO_TOKEN &&
            (IsPunctuator(ACode[i], "(") || IsPunctuator(ACode[i], "[") || IsPunctuator(ACode[i], "{"))) {
            i = AMatch[i];
            continue;
        }
        if (i == close || IsPunctuator(ACode[i], ",")) {
            // Empty parts are left out, so "()" gives no items. "(a,g(b,c))" at tokens 0 to 9
            // gives [1, 2) and [3, 9).
            if (i > start)
                items.emplace_back(start, i);
            start = i + 1;
        }
    }
    return items;
}

bool DirectiveWithin(const std::vector<TDirective>& ADirectives, size_t AFirst, size_t ALast)
{
    return std::any_of(ADirectives.begin(), ADirectives.end(), [&](const TDirective& ADirective) {
        // CodeIndex counts the tokens before the directive, so one with 5 stands between tokens 4
        // and 5 and is not yet past token 4 when its index equals AFirst.
        return ADirective.CodeIndex > AFirst && ADirective.CodeIndex <= ALast;
    });
}
