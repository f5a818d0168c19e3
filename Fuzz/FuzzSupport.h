#pragma once

// Shared by the fuzz targets: a scratch folder that is the current folder for the whole
// run, and the rule for which errors count as a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The input as text.
inline std::string_view AsText(const uint8_t* AData, size_t ASize)
{
    return std::string_view(reinterpret_cast<const char*>(AData), ASize);
}

// The text with every "/" replaced by "_": no file name made from it can leave the
// current folder.
std::string WithoutFolderSeparators(std::string_view AText);

// Creates a fresh folder under the temporary folder once, makes it the current folder and
// removes it when the process ends. Returns it with a trailing "/".
const std::string& ScratchFolder();

// Brings the scratch folder back to exactly these files (name, contents); everything else
// in it is removed. Names are plain file names.
void ResetScratchFolder(std::initializer_list<std::pair<const char*, std::string_view>> AFiles);

// Stops the run with a message: the fuzzer records the input as a finding.
[[noreturn]] void Finding(const std::string& AMessage);

// Runs AAction; the project's own error type is an answer to bad input, anything else a
// finding.
template <typename TAction>
void ExpectOnlyOwnErrors(TAction&& AAction);

#include "Common/UExceptions.h"

#include <exception>
#include <initializer_list>
#include <typeinfo>
#include <utility>

template <typename TAction>
void ExpectOnlyOwnErrors(TAction&& AAction)
{
    try {
        AAction();
    } catch (const Exception&) {
    } catch (const std::exception& error) {
        Finding(std::string("unexpected ") + typeid(error).name() + ": " + error.what());
    }
}
