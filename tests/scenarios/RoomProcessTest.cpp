#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// zonefall-server as its own process, with two clients in two more.
namespace {
struct Child {
    pid_t Pid = -1;
    int Output = -1;  // read end of its stdout
};

// Kills a child that a failed assertion left running.
struct Reaper {
    pid_t& Pid;
    ~Reaper() {
        if (Pid > 0 && ::waitpid(Pid, nullptr, WNOHANG) == 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }
};

Child Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return Child{pid, pipeFds[0]};
}

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::string ReadAll(int fd) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
}

// Exit status, or -1 when it did not end in time (it is then killed).
int Wait(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}
}  // namespace

TEST(RoomProcesses, TwoClientProcessesExchangeCallsAndStreamsThroughTheServerProcess) {
    Child server = Spawn({ZF_SERVER_BINARY, "--rooms-port", "0"});
    ASSERT_GT(server.Pid, 0);
    Reaper serverReaper{server.Pid};
    std::string banner = ReadLine(server.Output);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(banner.c_str(), "zonefall-server: rooms on port %u", &port), 1) << banner;

    Child a = Spawn({ZF_ROOM_PEER_BINARY, "--port", std::to_string(port), "--role", "a", "--timeout", "50"});
    Child b = Spawn({ZF_ROOM_PEER_BINARY, "--port", std::to_string(port), "--role", "b", "--timeout", "50"});
    Reaper reaperA{a.Pid}, reaperB{b.Pid};
    int statusA = Wait(a.Pid, 60);
    int statusB = Wait(b.Pid, 60);
    std::string outA = ReadAll(a.Output);
    std::string outB = ReadAll(b.Output);
    EXPECT_EQ(statusA, 0) << outA;
    EXPECT_EQ(statusB, 0) << outB;
    EXPECT_NE(outA.find("20 calls"), std::string::npos) << outA;
    EXPECT_NE(outB.find("20 calls"), std::string::npos) << outB;

    ::kill(server.Pid, SIGTERM);
    EXPECT_EQ(Wait(server.Pid, 10), 0);
    server.Pid = a.Pid = b.Pid = -1;
    EXPECT_NE(ReadAll(server.Output).find("stopped"), std::string::npos);
    ::close(server.Output);
    ::close(a.Output);
    ::close(b.Output);
}
