#pragma once

// The shader editor's GLSL colouring and word completion, decided without Qt: a line
// tokenizer that tells what each byte of a line is (keyword, type, qualifier, built-in
// function or variable, preprocessor line, number, comment, identifier, operator), carrying
// block comments and continued preprocessor lines from one line to the next, and the
// completion candidates for a word being typed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The values are the editor's style numbers.
enum class TGlslTokenKind : uint8_t {
    Default = 0, // white space and line ends
    Comment = 1,
    Number = 2,
    Keyword = 3,
    Type = 4,
    Qualifier = 5,
    BuiltinFunction = 6,
    BuiltinVariable = 7,
    Preprocessor = 8,
    Identifier = 9,
    Operator = 10,
    String = 11, // only in preprocessor lines and minifier headers: GLSL itself has none
};
inline constexpr int GLSL_TOKEN_KIND_COUNT = 12;

// What a line leaves open for the next one.
enum class TGlslLineState : int {
    Normal = 0,
    InBlockComment = 1,
    InPreprocessor = 2, // the line was a preprocessor line ending in a backslash
};

struct TGlslToken {
    size_t Start = 0;
    size_t Length = 0;
    TGlslTokenKind Kind = TGlslTokenKind::Default;
    bool operator==(const TGlslToken& AOther) const = default;
};

// Splits ALine (with or without its line end) into tokens that cover every byte in order;
// neighbouring bytes of one kind form one token. AEntry is what the line before left open.
// Returns what this line leaves open.
TGlslLineState TokenizeGlslLine(std::string_view ALine, TGlslLineState AEntry, std::vector<TGlslToken>& ATokens);

// The kind of a whole word of the language (keyword, type, qualifier, built-in), else
// Identifier. Every name starting with "gl_" is a built-in variable.
TGlslTokenKind GlslWordKind(std::string_view AWord);

// Every keyword, type, qualifier and built-in name, sorted, for completion.
const std::vector<std::string>& GlslBuiltinWords();

// The word (letters, digits, underscores) that ends at ACaret in AText; empty when the
// caret does not follow a word or the word starts with a digit.
std::string_view GlslWordBeforeCaret(std::string_view AText, size_t ACaret);

// Typing offers completions when the word before the caret just reached AThreshold
// characters and the caret is not inside a word (the next character is no word character).
bool GlslOfferCompletionWhileTyping(std::string_view AText, size_t ACaret, size_t AThreshold);

// The words that complete the word before ACaret: the built-ins and the identifiers of
// AText (outside comments and preprocessor lines) that start with it and are longer,
// sorted, each once. The word being typed itself is not offered.
std::vector<std::string> GlslCompletions(std::string_view AText, size_t ACaret);
