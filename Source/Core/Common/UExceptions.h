#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// The generic error of the studio's core. Every error carries a message and a kind
// name; script error reports and crash texts show the kind name in front of the message.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* ClassName() const { return "Exception"; }
};

// A file could not be opened for reading or writing.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EFOpenError"; }
};

// A file could not be written completely (disk full, read-only folder, ...).
class EWriteError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EWriteError"; }
};

// Kind name of any error: ours name themselves, others are reported by their family.
std::string ExceptionClassName(const std::exception& AError);
