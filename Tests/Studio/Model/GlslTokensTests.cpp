// The shader editor's GLSL colouring and completion without a window: the kinds of a small
// shader's bytes line by line, what a line leaves open for the next, and the words offered.

#include "Model/UGlslTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter per byte of the line, so a wrong kind shows where it is:
// ' ' default, c comment, n number, k keyword, t type, q qualifier, f built-in function,
// v built-in variable, p preprocessor, i identifier, o operator, s string.
std::string KindsOf(std::string_view ALine, TGlslLineState AEntry, TGlslLineState* AExit = nullptr)
{
    // Indexed by the kind's enum value, so the letters must stand in the order of TGlslTokenKind:
    // 0 is the blank, 1 is c, 11 is s. A kind put in the middle of the enum shifts the later ones
    // and needs its letter at the same place here.
    static const char LETTERS[] = " cnktqfvpios";
    std::vector<TGlslToken> tokens;
    const TGlslLineState exit = TokenizeGlslLine(ALine, AEntry, tokens);
    if (AExit != nullptr)
        *AExit = exit;
    std::string kinds;
    for (const TGlslToken& token : tokens) {
        // The string built so far is as long as the bytes already covered, so its size is where
        // the next token has to start; a gap or an overlap fails here. The size check after the
        // loop finds a tail that no token covers.
        EXPECT_EQ(token.Start, kinds.size()) << "tokens must cover the line in order: " << ALine;
        kinds.append(token.Length, LETTERS[static_cast<int>(token.Kind)]);
    }
    EXPECT_EQ(kinds.size(), ALine.size()) << ALine;
    return kinds;
}

TEST(GlslTokensTest, ClassifiesEveryByteOfASmallShader)
{
    // The line feed gets the default kind even after comments and directives, hence the blank that
    // ends most Kinds; "\r\n" gives two. Letters that trail a number belong to it: 1.0abc is six
    // n's, not a number and an identifier.
    struct TCase {
        const char* Line;
        const char* Kinds;
    };
    // Each line starts in the state the line before left, as the editor styles them.
    const TCase shader[] = {
        {"#version 330 core\n", "ppppppppppppppppp "},
        {"uniform float time; // seconds\n", "qqqqqqq ttttt iiiio cccccccccc "},
        {"out vec4 fragColor;\n", "qqq tttt iiiiiiiiio "},
        {"/* a block\n", "cccccccccc "},
        {"   comment */ in vec2 uv;\n", "ccccccccccccc qq tttt iio "},
        {"#define SCALE(x) \\\n", "pppppppppppppppppp "},
        {"  ((x) * 2.5e-3)\n", "pppppppppppppppp "},
        {"void main() {\n", "tttt iiiioo o "},
        {"  vec3 c = mix(gl_FragCoord.xyz, vec3(.5, 1.0f, 0x1Fu), 2u);\n",
         "  tttt i o fffovvvvvvvvvvvvoiiio ttttonno nnnno nnnnnoo nnoo "},
        {"  if (c.x > 1e3) discard; else return;\r\n", "  kk oioi o nnno kkkkkkko kkkk kkkkkko  "},
        {"  fragColor = vec4(c, 1.0); /* half\n", "  iiiiiiiii o ttttoio nnnoo ccccccc "},
        {"closed */ x = 1;", "ccccccccc i o no"},
        {"  float bad = 1.0abc;\n", "  ttttt iii o nnnnnno "},
        {"}", "o"},
    };
    TGlslLineState state = TGlslLineState::Normal;
    for (const TCase& line : shader) {
        TGlslLineState exit = TGlslLineState::Normal;
        EXPECT_EQ(KindsOf(line.Line, state, &exit), line.Kinds) << line.Line;
        state = exit;
    }
}

TEST(GlslTokensTest, TellsTheNextLineWhatIsLeftOpen)
{
    struct TCase {
        const char* Line;
        TGlslLineState Entry;
        TGlslLineState Exit;
    };
    // A backslash still continues a directive when only blanks and a carriage return follow it, as
    // in the B line. An empty line keeps a block comment open but ends a directive, since it has
    // no backslash of its own.
    const TCase cases[] = {
        {"float a; /* open", TGlslLineState::Normal, TGlslLineState::InBlockComment},
        {"still open\n", TGlslLineState::InBlockComment, TGlslLineState::InBlockComment},
        {"closed */ /* and open again\n", TGlslLineState::InBlockComment, TGlslLineState::InBlockComment},
        {"/* closed on its line */\n", TGlslLineState::Normal, TGlslLineState::Normal},
        {"// a line comment /* does not open\n", TGlslLineState::Normal, TGlslLineState::Normal},
        {"#define A \\\n", TGlslLineState::Normal, TGlslLineState::InPreprocessor},
        {"  B \\  \r\n", TGlslLineState::InPreprocessor, TGlslLineState::InPreprocessor},
        {"  C\n", TGlslLineState::InPreprocessor, TGlslLineState::Normal},
        {"float x = 1.0; \\\n", TGlslLineState::Normal, TGlslLineState::Normal}, // only preprocessor lines go on
        {"", TGlslLineState::InBlockComment, TGlslLineState::InBlockComment},
        {"", TGlslLineState::InPreprocessor, TGlslLineState::Normal},
    };
    for (const TCase& c : cases) {
        std::vector<TGlslToken> tokens;
        EXPECT_EQ(TokenizeGlslLine(c.Line, c.Entry, tokens), c.Exit) << c.Line;
    }
}

TEST(GlslTokensTest, MinifierHeaderStringsAreStringsAndUnterminatedOnesEndTheLine)
{
    EXPECT_EQ(KindsOf(" \"float a;\\n\"\n", TGlslLineState::Normal), " ssssssssssss ");
    // A string keeps its own kind within a directive: nine p's up to the quote, then five s's for
    // the name with both quotes.
    EXPECT_EQ(KindsOf("#include \"a.h\"\n", TGlslLineState::Normal), "pppppppppsssss ");
    // The quote after the backslash is escaped and closes nothing, so the string takes all eight
    // bytes to the end of the text.
    EXPECT_EQ(KindsOf("x = \"open \\\"", TGlslLineState::Normal), "i o ssssssss");
}

TEST(GlslTokensTest, WordKinds)
{
    struct TCase {
        const char* Word;
        TGlslTokenKind Kind;
    };
    // Words are matched whole and by case, so Float and vec5 are plain identifiers. For built-in
    // variables the gl_ prefix decides, whatever the name, but at least one character must follow
    // it.
    const TCase cases[] = {
        {"for", TGlslTokenKind::Keyword},          {"mat3x4", TGlslTokenKind::Type},
        {"sampler2D", TGlslTokenKind::Type},        {"highp", TGlslTokenKind::Qualifier},
        {"layout", TGlslTokenKind::Qualifier},      {"smoothstep", TGlslTokenKind::BuiltinFunction},
        {"texelFetch", TGlslTokenKind::BuiltinFunction}, {"gl_FragCoord", TGlslTokenKind::BuiltinVariable},
        {"gl_SomethingNew", TGlslTokenKind::BuiltinVariable}, {"gl_", TGlslTokenKind::Identifier},
        {"Float", TGlslTokenKind::Identifier},      {"vec5", TGlslTokenKind::Identifier},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GlslWordKind(c.Word), c.Kind) << c.Word;
}

TEST(GlslCompletionTest, OffersBuiltinsAndTheShadersIdentifiersOnce)
{
    const std::string text = "#define SPEED 2.0\n"
                             "uniform float speedUp;\n"
                             "// speedInComment is not code\n"
                             "float speedOf(float s) { return s * SPEED; }\n"
                             "void main() { float v = speedOf(speedUp) + spe";
    const size_t caret = text.size();
    // speedOf stands in the text twice and is offered once. SPEED is missing because case counts:
    // it does not begin with "spe".
    EXPECT_EQ(GlslCompletions(text, caret), (std::vector<std::string> {"speedOf", "speedUp"}));
    const std::string upper = text + "\nSP";
    EXPECT_EQ(GlslCompletions(upper, upper.size()), (std::vector<std::string> {"SPEED"}));

    const std::string vec = "vec3 vector; ve";
    EXPECT_EQ(GlslCompletions(vec, vec.size()), (std::vector<std::string> {"vec2", "vec3", "vec4", "vector"}));
    // The word being typed is not offered to itself, even in the middle of the text.
    const std::string middle = "float smoothTime; smoo = 1.0;";
    // Searching for "smoo =" passes over smoothTime at 6 and finds 18; four more put the caret at
    // 22, right after the word. The expected order is by byte value, so the capital T comes before
    // the small s.
    EXPECT_EQ(GlslCompletions(middle, middle.find("smoo =") + 4),
              (std::vector<std::string> {"smooth", "smoothTime", "smoothstep"}));
    EXPECT_TRUE(GlslCompletions("x = 12", 6).empty());
    EXPECT_TRUE(GlslCompletions("x = ", 4).empty());
}

TEST(GlslCompletionTest, TypingOffersOnceWhenAWordReachesTheThreshold)
{
    struct TCase {
        const char* Text;
        size_t Caret;
        bool Offer;
    };
    // The offer comes when the word that ends at the caret is exactly as long as the threshold,
    // here 3. In "x = smo;" the caret at 7 follows the third letter; 1e5 has three characters too,
    // but it is a number.
    const TCase cases[] = {
        {"vec", 3, true},        {"ve", 2, false},      {"vec3", 4, false}, // already offered at three
        {"x = smo;", 7, true},   {"float", 3, false},  {"floa", 3, false}, // inside a word
        {"x = 1e5", 7, false},   {"", 0, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GlslOfferCompletionWhileTyping(c.Text, c.Caret, 3), c.Offer) << c.Text << " at " << c.Caret;
}

} // namespace
