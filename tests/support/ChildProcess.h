#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program of ours run as a process of its own, for tests across processes.
struct ChildProcess {
    pid_t Pid = -1;
    int Output = -1;  // read end of its standard output
};

// Starts `args[0]` with the rest as its arguments, its output piped to us.
ChildProcess SpawnProcess(const std::vector<std::string>& args);
// One line of output, without its newline ("" at the end of the output).
std::string ReadLine(int fd);
std::string ReadAll(int fd);
// Exit status, -2 when it ended by a signal, or -1 when it did not end in time (it is then killed).
int WaitProcess(pid_t pid, double seconds);

// Kills a child that a failed assertion left running.
struct ProcessReaper {
    pid_t& Pid;
    ~ProcessReaper();
};
