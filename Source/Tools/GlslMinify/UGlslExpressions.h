#pragma once

// Expressions in a shader's tokens: how tightly operators bind, which parentheses the
// grammar does not need, the declared type of every name, and whether an expression is
// surely of a floating-point type (where GLSL would otherwise convert an int silently).

#include "UGlslScopes.h"
#include "UGlslTokens.h"

#include <string>
#include <vector>

// Binding strength of the operators, the higher the tighter.
enum TLevel : int {
    LEVEL_COMMA = 1,
    LEVEL_ASSIGNMENT,
    LEVEL_CONDITIONAL,
    LEVEL_LOGICAL_OR,
    LEVEL_LOGICAL_XOR,
    LEVEL_LOGICAL_AND,
    LEVEL_BIT_OR,
    LEVEL_BIT_XOR,
    LEVEL_BIT_AND,
    LEVEL_EQUALITY,
    LEVEL_RELATIONAL,
    LEVEL_SHIFT,
    LEVEL_ADDITIVE,
    LEVEL_MULTIPLICATIVE,
    LEVEL_UNARY,
    LEVEL_PRIMARY, // a name, a literal, a call, a bracketed expression, with fields and indexes
};

bool IsAssignmentOperator(const TToken& AToken);

// The level of a binary operator, 0 for other text.
int BinaryLevel(const std::string& AText);

// True when the token at AIndex ends an operand, so that an operator after it is binary.
bool EndsOperand(const std::vector<TToken>& ACode, size_t AIndex);

// The level of the loosest operator outside brackets in ACode[ABegin, AEnd).
int ExpressionLevel(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin, size_t AEnd);

// A built-in function without side effects (no out parameters, no memory writes).
bool IsPureBuiltInFunction(const std::string& AName);

// What every symbol of AScopes was declared as: the type of a variable, the return type of
// a function; empty when it cannot be told.
std::vector<std::string> DeclaredTypes(const std::vector<TToken>& ACode, const TScopes& AScopes);

bool IsFloatType(const std::string& AType); // float, vec*, mat*: no int converts silently into others

// True when ACode[ABegin, AEnd) is surely of type float, vecN or matN (so that putting it
// where an int was converted to float changes nothing).
bool IsFloatExpression(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin,
                       size_t AEnd, const TScopes& AScopes, const std::vector<std::string>& ATypes);

// "x=(a*b)+c;" -> "x=a*b+c;": parentheses that group what the operators around them
// would group anyway. Operands keep their order of evaluation and their grouping, so
// float results stay bit for bit.
void RemoveNeedlessParentheses(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);
