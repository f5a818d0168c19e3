/*
 * Checks the functions that turn typed text into the form to be stored: a name in single quotes, a
 * number with a decimal point, or bare digits. One table pairs each function with an input and its
 * result, and a single loop runs them all, so a new case is just a new row.
 */
#include "Model/USanitizers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct TSanitizerCase {
    const char* Name;
    std::function<std::string(const std::string&)> Sanitize;
    std::string Input;
    std::string Expected;
};

TEST(SanitizersTest, EveryCaseGivesItsStoredForm) {
    // In the float rows a minus counts only in front and only the first point stays: -3.5.7 gives
    // -3.57, 1-2 gives 12.0, and 1e3 loses its e and becomes 13.0.
    const TSanitizerCase cases[] = {
        {"uniform", SanitizeUniformName, "time", "'time'"},
        {"uniform", SanitizeUniformName, "\"time\"", "'time'"},
        {"uniform", SanitizeUniformName, "'time'", "'time'"},
        {"uniform", SanitizeUniformName, "ti\"m'e", "'time'"},
        {"uniform", SanitizeUniformName, "", "''"},
        {"float", SanitizeFloat, "12", "12.0"},
        {"float", SanitizeFloat, ".5", "0.5"},
        {"float", SanitizeFloat, "5.", "5.0"},
        {"float", SanitizeFloat, "-3.5.7", "-3.57"},
        {"float", SanitizeFloat, "1e3", "13.0"},
        {"float", SanitizeFloat, "-.5", "-0.5"},
        {"float", SanitizeFloat, "abc", ".0"},
        {"float", SanitizeFloat, "", ".0"},
        {"float", SanitizeFloat, "  7.25  ", "7.25"},
        {"float", SanitizeFloat, "1-2", "12.0"},
        {"float", SanitizeFloat, "4 2", "42.0"},
        {"float", SanitizeFloat, "-", "-.0"},
        {"float if not empty", SanitizeFloatIfNotEmpty, "", ""},
        {"float if not empty", SanitizeFloatIfNotEmpty, " ", ".0"},
        {"float if not empty", SanitizeFloatIfNotEmpty, "3", "3.0"},
        {"positive int", SanitizePositiveInt, "1 2x3", "123"},
        {"positive int", SanitizePositiveInt, "-5", "5"},
        {"positive int", SanitizePositiveInt, "12a", "12"},
        {"positive int", SanitizePositiveInt, "", ""},
        {"positive int", SanitizePositiveInt, "  ", ""},
    };
    // Names repeat between rows, so the input is printed too.
    for (const TSanitizerCase& c : cases)
        EXPECT_EQ(c.Sanitize(c.Input), c.Expected) << c.Name << " of \"" << c.Input << "\"";
}

} // namespace
