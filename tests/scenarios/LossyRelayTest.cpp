/*
 * Sends timestamped datagrams over real loopback sockets through a `LossyRelay` and checks how
 * many arrive and how late. The client talks to the relay's port, and the relay passes the data on
 * to the server from a socket of its own, whose address the server learns by receiving. That
 * address is then used for the way back, so the forward part has to run first. The counts are
 * random shares, so they are checked against wide bounds.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "soak/LossyRelay.h"

namespace {
// A steady clock never jumps, and sender and receiver share it within one process, so a sent time
// can be subtracted from an arrival time.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Socket {
    int Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t Port = 0;
    Socket() {
        // The port is left at 0, which asks the system for a free one. `getsockname` then reads
        // back which port was given.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(Fd, reinterpret_cast<sockaddr*>(&local), &length);
        Port = ntohs(local.sin_port);
    }
    ~Socket() { ::close(Fd); }
    void SendTo(uint16_t port, const void* data, size_t size) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(Fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The datagrams that arrive within `seconds`, each with the time it arrived.
    std::vector<std::pair<double, std::vector<uint8_t>>> Receive(double seconds, sockaddr_in* from = nullptr) const {
        std::vector<std::pair<double, std::vector<uint8_t>>> got;
        double end = Seconds() + seconds;
        while (Seconds() < end) {
            pollfd p{Fd, POLLIN, 0};
            // Waits at most 10 ms at a time, so the loop looks at the end time again even when
            // nothing arrives.
            if (::poll(&p, 1, 10) <= 0) continue;
            uint8_t buffer[2048];
            socklen_t length = sizeof(sockaddr_in);
            // `recvfrom` needs a length only together with an address, so both are null when the
            // caller did not ask for the sender. With several datagrams, `from` keeps the last
            // sender.
            ssize_t n = ::recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), from ? &length : nullptr);
            if (n > 0) got.emplace_back(Seconds(), std::vector<uint8_t>(buffer, buffer + n));
        }
        return got;
    }
};
}  // namespace

// The relay drops, duplicates and delays about the shares it is given, both ways, and a cut passes nothing.
TEST(LossyRelay, DropsDuplicatesAndDelaysAsToldBothWays) {
    Socket server, client;
    LossyRelay relay("127.0.0.1", server.Port, {0.3, 0.2, 0.02, 0.04}, 9);
    const int SENT = 1000;
    sockaddr_in upstream{};
    std::vector<std::pair<double, std::vector<uint8_t>>> got;
    // Read while sending, so that no socket buffer on the way overflows.
    std::thread reader([&] { got = server.Receive(0.8, &upstream); });
    for (int n = 0; n < SENT; ++n) {
        // The payload is the sending time itself, so each copy that arrives carries what is needed
        // to compute its delay.
        double sent = Seconds();
        client.SendTo(relay.Port(), &sent, sizeof sent);
        // Twenty pauses of 5 ms take about 0.1 s, which leaves most of the reader's 0.8 s for
        // delayed datagrams.
        if (n % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // `got` and `upstream` are written by the reader thread and may be read only after this.
    reader.join();
    // 70% pass, and a fifth of those twice: 840 expected.
    EXPECT_GT(got.size(), 760u);
    EXPECT_LT(got.size(), 920u);
    for (auto& [at, bytes] : got) {
        double sent;
        std::memcpy(&sent, bytes.data(), sizeof sent);
        // One millisecond of slack is allowed below the shortest delay of 0.02 s.
        EXPECT_GE(at - sent, 0.02 - 1e-3);
    }
    auto counts = relay.GetCounts();
    // Counts what came in, not what was passed on, so it is exactly 1000 despite losses and
    // duplicates.
    EXPECT_EQ(counts.Datagrams, uint64_t{SENT});

    // Back through the client's own upstream socket.
    std::vector<std::pair<double, std::vector<uint8_t>>> back;
    std::thread backReader([&] { back = client.Receive(0.3); });
    for (int n = 0; n < 100; ++n) {
        double sent = Seconds();
        ::sendto(server.Fd, &sent, sizeof sent, 0, reinterpret_cast<sockaddr*>(&upstream), sizeof upstream);
        if (n % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    backReader.join();
    // The same shares apply on the way back: 100 * 0.7 * 1.2 gives 84 expected.
    EXPECT_GT(back.size(), 60u);
    EXPECT_LT(back.size(), 110u);

    // Changes the running relay to lose everything, so none of the next 50 datagrams may arrive.
    relay.SetPath({1.0, 0, 0, 0});
    for (int n = 0; n < 50; ++n) client.SendTo(relay.Port(), "x", 1);
    EXPECT_TRUE(server.Receive(0.1).empty());
}
