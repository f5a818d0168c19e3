#pragma once

// Rewrites of the statements in a block: shorter forms of if, else and while, and code
// that can never run. Each works on code whose brackets pair up and leaves alone the
// statements that a preprocessor line splits.

#include "UGlslTokens.h"

#include <vector>

// "if(c)return a;return b;" and "if(c)return a;else return b;" -> "return c?a:b;";
// "if(c)x=a;else x=b;" -> "x=c?a:b;" (any assignment operator, the same name).
// Rewrites one at a time; false when none is left.
bool UseConditionalExpression(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);

// "if(c)return a;else x=b;" -> "if(c)return a;x=b;": no else after a branch that ends in
// return, break, continue or discard (unless the else declares something); the braces of
// an else block go too when it declares nothing. False when there was none.
bool DropElseAfterJump(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// Statements after a return, break, continue or discard in the same block, up to the end
// of the block or the next case label.
void RemoveDeadCode(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// "while(c)" -> "for(;c;)": as long, and the text then repeats "for(" more often.
// Rewrites one at a time; false when none is left.
bool UseForLoops(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);

// "float a=1.;a*=t;float b=a;" -> "float a=1.,b;a*=t;b=a;": a later declaration of a type
// in a function's outermost block joins the first declaration of that type there; its
// initializers become assignments in its place. Only plain types without qualifiers or
// arrays, and only where no other thing of a moved name is named between the two
// declarations. Moves one declaration at a time; false when none is left. ACode's names
// must be resolved (TToken::Symbol).
bool MoveDeclarations(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);
