// `make soak`: zonefall-server and N client processes talking through a
// lossy UDP relay on loopback, for a set time; prints what the calls, the
// streams, the connections and the server's memory did. A client can be
// killed at a set time, and the report says how long the others took to
// notice it was gone.
#include <CLI/CLI.hpp>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/ChildProcess.h"
#include "soak/LossyRelay.h"
#include "soak/SoakReport.h"

namespace {
// Read from the same steady clock the client lines are stamped with, so a kill time taken here can
// be subtracted from the times in those lines.
double Clock() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Picks the VmRSS line out of the process's status file; std::stol skips the blanks before the
// number and stops at the unit, so "VmRSS:    5120 kB" gives 5120. The result is 0 when the file
// cannot be opened or has no such line, as for a process that has already ended.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The lines of one child's output, as they come.
struct Output {
    explicit Output(int fd) : Fd(fd) {}
    int Fd = -1;
    // The start of a line whose newline has not arrived yet, kept from one Read to the next.
    std::string Partial;
    // Goes false at end of output or on a read error, and the main loop then no longer polls this
    // descriptor.
    bool Open = true;
    // Reads what is there and hands over each whole line.
    template <class F>
    void Read(F&& line) {
        // One read per call: after poll reported the descriptor ready this does not block, and
        // whatever does not fit in the buffer is reported again in the next round.
        char buffer[4096];
        ssize_t n = ::read(Fd, buffer, sizeof buffer);
        if (n <= 0) {
            Open = false;
            return;
        }
        Partial.append(buffer, static_cast<size_t>(n));
        size_t end;
        // If Partial holds "S 1.5 7\nC 2", the callback gets "S 1.5 7" and "C 2" stays until its
        // rest arrives. A last line that never gets its newline is not handed over.
        while ((end = Partial.find('\n')) != std::string::npos) {
            line(Partial.substr(0, end));
            Partial.erase(0, end + 1);
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zonefall soak: the room service and several client processes on a bad network"};
    std::string serverBinary, clientBinary;
    int clients = 4;
    double seconds = 180;
    LossyRelay::Path path{0.25, 0.25, 0.05, 0.15};
    int killClient = -1;
    double killAt = 60;
    uint64_t seed = 1;
    double callRate = 10;
    std::vector<std::string> serverArgs;
    app.add_option("--server", serverBinary, "the zonefall-server program")->required();
    app.add_option("--client", clientBinary, "the soak client program")->required();
    app.add_option("--clients", clients, "client processes")->check(CLI::Range(2, 64))->capture_default_str();
    app.add_option("--seconds", seconds, "how long the run lasts")->check(CLI::Range(10.0, 86400.0))->capture_default_str();
    app.add_option("--loss", path.Loss, "share of datagrams the relay drops, each way")->check(CLI::Range(0.0, 0.9))->capture_default_str();
    app.add_option("--duplicate", path.Duplication, "share of datagrams the relay sends twice")->check(CLI::Range(0.0, 1.0))->capture_default_str();
    app.add_option("--delay-min", path.DelayMin, "least delay of each datagram, seconds")->check(CLI::Range(0.0, 5.0))->capture_default_str();
    app.add_option("--delay-max", path.DelayMax, "most delay of each datagram, seconds")->check(CLI::Range(0.0, 5.0))->capture_default_str();
    app.add_option("--kill-client", killClient, "client killed (SIGKILL) during the run, -1: none")->check(CLI::Range(-1, 63));
    app.add_option("--kill-at", killAt, "seconds into the run of the kill")->check(CLI::Range(1.0, 86400.0))->capture_default_str();
    app.add_option("--call-rate", callRate, "calls per second each client sends")->check(CLI::Range(0.1, 200.0))->capture_default_str();
    app.add_option("--seed", seed, "the relay's random seed");
    app.add_option("--server-arg", serverArgs, "an extra zonefall-server argument (repeatable)");
    CLI11_PARSE(app, argc, argv);
    // Keeps the delay range in order: --delay-min 0.3 with --delay-max 0.1 makes both 0.3.
    if (path.DelayMax < path.DelayMin) path.DelayMax = path.DelayMin;
    // The option's own check allows up to 63 whatever the number of clients, so the index is
    // compared with it here; 4 clients allow 0 to 3.
    if (killClient >= clients) {
        std::fprintf(stderr, "zonefall-soak: there is no client %d\n", killClient);
        return 2;
    }

    std::vector<std::string> serverCommand{serverBinary, "--rooms-port", "0", "--rooms-host", "127.0.0.1",
                                           "--rooms-max-per-address", "4000"};
    serverCommand.insert(serverCommand.end(), serverArgs.begin(), serverArgs.end());
    ChildProcess server = SpawnProcess(serverCommand);
    // Holds a reference to server.Pid, so it must be declared after server. It ends the server on
    // every return from main, the early ones included.
    ProcessReaper serverReaper{server.Pid};
    // Blocks until the server prints a line or closes its output. ReadLine takes no byte past the
    // newline, so later output is still in the pipe for serverOutput. A server that ends at once
    // gives "", which fails the port check below.
    std::string first = ReadLine(server.Output);
    unsigned port = 0;
    if (std::sscanf(first.c_str(), "zonefall-server: rooms on port %u", &port) != 1) {
        std::fprintf(stderr, "zonefall-soak: the server did not start: %s\n", first.c_str());
        return 1;
    }
    // Needs the port the server just announced, and must exist before the clients, which are given
    // the relay's port instead of the server's.
    LossyRelay relay("127.0.0.1", static_cast<uint16_t>(port), path, seed);
    std::printf("zonefall-soak: %d clients for %.0f s through a relay dropping %.0f%%, duplicating %.0f%%, delaying %.0f-%.0f ms\n",
                clients, seconds, 100 * path.Loss, 100 * path.Duplication, 1000 * path.DelayMin, 1000 * path.DelayMax);
    std::fflush(stdout);

    // Seconds passed to each client as --drain. The loop below gives up at seconds + 30, which
    // must stay well above seconds + DRAIN: for a 180 s run that is 210 against 188.
    const double DRAIN = 8;
    std::vector<ChildProcess> children;
    // Reserved, so that neither vector moves: each reaper refers to its child's pid and kills it when it goes.
    std::vector<ProcessReaper> reapers;
    children.reserve(static_cast<size_t>(clients));
    reapers.reserve(static_cast<size_t>(clients));
    std::vector<Output> outputs;
    for (int i = 0; i < clients; ++i) {
        children.push_back(SpawnProcess({clientBinary, "--port", std::to_string(relay.Port()), "--index", std::to_string(i), "--seconds",
                                         fmt::format("{}", seconds), "--drain", fmt::format("{}", DRAIN), "--call-rate",
                                         fmt::format("{}", callRate)}));
        reapers.emplace_back(children.back().Pid);
        outputs.emplace_back(children.back().Output);
    }
    Output serverOutput(server.Output);

    SoakReport report;
    double start = Clock();
    // Due at once, so the first round of the loop takes the memory figure reported as the start.
    double nextSample = start;
    bool killed = false;
    int unknownLines = 0;
    while (true) {
        // Built anew each round, leaving out outputs that have closed; owners[i] is the reader of
        // fds[i], so both get their entries in pairs.
        std::vector<pollfd> fds;
        std::vector<Output*> owners;
        for (auto& output : outputs)
            if (output.Open) {
                fds.push_back(pollfd{output.Fd, POLLIN, 0});
                owners.push_back(&output);
            }
        // Tested before the server's output is added: the run ends when every client has closed
        // its output, while the server would go on.
        if (fds.empty()) break;
        // The server's lines are thrown away, but they must be read, or a full pipe would block
        // the server in a write.
        if (serverOutput.Open) {
            fds.push_back(pollfd{serverOutput.Fd, POLLIN, 0});
            owners.push_back(&serverOutput);
        }
        ::poll(fds.data(), fds.size(), 100);
        for (size_t i = 0; i < fds.size(); ++i) {
            // A child that has ended may show only POLLHUP. It has to lead to Read as well, whose
            // empty read closes the output; otherwise the loop would keep polling it until the
            // time limit. After a poll timeout revents is 0 and nothing is read.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            Output* output = owners[i];
            int client = static_cast<int>(output - outputs.data());
            output->Read([&](const std::string& line) {
                if (output == &serverOutput) return;
                // Prints at most 20 unrecognised lines, counted over all clients together.
                if (!report.Add(client, line) && unknownLines++ < 20) std::printf("client %d: %s\n", client, line.c_str());
            });
        }
        double now = Clock();
        // SIGKILL leaves the client no chance to say goodbye. Its pid cannot have passed to
        // another process, since children are not waited for until the loop is over.
        if (!killed && killClient >= 0 && now - start >= killAt) {
            ::kill(children[static_cast<size_t>(killClient)].Pid, SIGKILL);
            report.Killed(killClient, Clock());
            killed = true;
            std::printf("zonefall-soak: killed client %d at %.1f s\n", killClient, now - start);
            std::fflush(stdout);
        }
        // Samples keep to a grid of 30 s from the start. Each summary covers the whole run so far,
        // so the printed figures are running totals, not those of the last 30 s.
        if (now >= nextSample) {
            long kb = ResidentKilobytes(server.Pid);
            report.Memory(now, kb);
            auto so_far = report.Summarise(now);
            std::printf("%6.0f s: server %ld kB; calls received %ld, disconnects %d, p99 %.3f s\n", now - start, kb, so_far.Received,
                        so_far.Disconnects, so_far.P99);
            std::fflush(stdout);
            nextSample += 30;
        }
        if (now - start > seconds + 30) break;  // a client that does not end is not waited for
    }
    // Taken before the waits below, which would otherwise lengthen the run and the room stays
    // still open.
    double end = Clock();
    // Also collects the killed client. Once a child has been waited for, its reaper finds nothing
    // to wait for and sends no signal.
    for (auto& child : children) WaitProcess(child.Pid, 5);
    ::kill(server.Pid, SIGTERM);
    WaitProcess(server.Pid, 10);

    auto summary = report.Summarise(end);
    auto counts = relay.GetCounts();
    std::printf("\n== soak: %d clients, %.0f s, loss %.0f%%, duplicates %.0f%%, delay %.0f-%.0f ms\n", clients, end - start,
                100 * path.Loss, 100 * path.Duplication, 1000 * path.DelayMin, 1000 * path.DelayMax);
    std::printf("relay: %llu datagrams, %llu dropped, %llu duplicated; its longest pause %.2f s\n",
                static_cast<unsigned long long>(counts.Datagrams), static_cast<unsigned long long>(counts.Dropped),
                static_cast<unsigned long long>(counts.Duplicated), counts.LongestPause);
    std::printf("%s", SoakReport::Describe(summary).c_str());
    // Each client hears all the others at 10 updates a second: 4 clients give 3 * 10 = 30.0.
    // Neither loss nor a kill lowers this figure.
    std::printf("stream updates expected %.1f per second per client\n", (clients - 1) * 10.0);
    return 0;
}
