#pragma once

// A program started with pipes to its standard input and from its standard output, for
// programs that take and give data while they run (the frame renderer, the video encoder).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class TChildProcess {
public:
    // Starts the program at the path AProgram with AArguments, no shell,
    // in AWorkDirectory (empty: the current folder). Standard error goes to the file
    // AErrorFile (empty: inherited). Raises Exception naming the program when it cannot start.
    TChildProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                  const std::string& AWorkDirectory, const std::string& AErrorFile);
    // Kills the program when it still runs and collects it.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Writes all bytes to the program's input; false when the program closed it (ended).
    bool Write(const void* AData, size_t ASize);
    // Reads exactly ASize bytes of its output; false at the end of the output before that.
    bool ReadExactly(void* AData, size_t ASize);
    // Reads one line of its output without the line break; false at the end of the output.
    bool ReadLine(std::string& ALine);
    // Closes its input: the program sees the end of its data.
    void CloseInput();
    // Waits for the program to end; its exit code (128 + signal for a killed program).
    int Wait();
    // Ends the program at once (SIGKILL) and collects it.
    void Kill();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace Platform
