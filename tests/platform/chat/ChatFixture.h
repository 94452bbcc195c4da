/*
 * Gives the chat tests players with real backend sessions, clients that record what they are told,
 * and one loop that moves transport and clients together. ChatBackend signs players in and
 * supplies the check a chat server runs on their sessions. ChatClients makes a client per player
 * from the connector it was given, and Run advances time through a function it was given, so the
 * same helpers serve simulated time and real sockets.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/BackendConfig.h"
#include "platform/backend/BackendService.h"
#include "platform/chat/BackendSessionCheck.h"
#include "platform/chat/ChatClient.h"
#include "platform/chat/ChatTypes.h"
#include "support/TestClient.h"

// Everything a chat client reported, in order.
struct ChatRecord : ChatListener {
    struct Presence {
        std::string User;
        int Value;
    };
    struct Private {
        std::string Sender, Text, Addressee;
    };
    int Connected = 0;
    std::vector<std::string> Disconnects;
    std::vector<Presence> Presences;
    std::vector<Private> Privates;
    std::vector<std::string> Undelivered;  // addressee ":" reason
    std::vector<std::string> Debug;
    std::function<void()> OnEveryCallback;

    // Each callback stores its event before the hook runs, so the event is kept even if the hook
    // throws or disconnects the client.
    void OnConnected() override { ++Connected, Hook(); }
    void OnDisconnected(const std::string& reason) override { Disconnects.push_back(reason), Hook(); }
    void OnPrivateMessage(const std::string& sender, const std::string& text, const std::string& addressee) override {
        Privates.push_back({sender, text, addressee}), Hook();
    }
    void OnPresence(const std::string& user, int value, bool, const std::string&) override { Presences.push_back({user, value}), Hook(); }
    void OnUndelivered(const std::string& addressee, const std::string&, const std::string& reason) override {
        Undelivered.push_back(addressee + ":" + reason), Hook();
    }
    void OnDebugText(const std::string& text) override { Debug.push_back(text), Hook(); }
    void Hook() {
        if (OnEveryCallback) OnEveryCallback();
    }
    // The presence values reported for `user`, in order.
    std::vector<int> PresencesOf(const std::string& user) const {
        std::vector<int> values;
        for (const auto& p : Presences)
            if (p.User == user) values.push_back(p.Value);
        return values;
    }
};

// A backend of its own with signed-in players, whose sessions prove chat user ids.
class ChatBackend {
public:
    struct Player {
        std::string Id;
        std::string Session;
    };

    ChatBackend()
        : backend_(std::make_shared<BackendService>(BackendService::Options{
              folder_.Path() / "backend.db", &config_, "secret", [this] { return now_.load(); }, 5000, "match", {}, 0})) {}

    // Throws on failure, so a test cannot go on with an empty id or session.
    Player SignIn(const std::string& device) {
        auto result = backend_->SignInWithDevice(DeviceSignIn{"zonefall", device, "test-model", true, {}});
        if (!result.Ok()) throw std::runtime_error(result.Error().Message);
        return {result.Value().PlayerId, result.Value().Session};
    }
    ChatServer::SessionCheck Check() { return BackendSessionCheck(backend_); }
    // The hours are widened first, so the product is 64-bit: 48 hours add 172800 seconds.
    void PassHours(int hours) { now_ += int64_t{hours} * 3600; }
    BackendService& Service() { return *backend_; }

private:
    // The service gets a pointer to config_ and reads now_ through a lambda, so backend_ must stay
    // last: built after them and destroyed before them.
    TempFolder folder_{"zonefall-chat"};
    BackendConfig config_ = BackendConfig::Default();
    std::atomic<int64_t> now_{1798416000};
    std::shared_ptr<BackendService> backend_;
};

// Several chat clients, each with its record, stepped together.
class ChatClients {
public:
    struct Member {
        std::shared_ptr<ChatRecord> Record;
        std::unique_ptr<ChatClient> Client;
        ChatBackend::Player Player;
        bool Paused = false;  // a client that stops reading
    };

    ChatClients(RoomConnector connector, std::function<void(double)> advance) : connector_(std::move(connector)), advance_(std::move(advance)) {}

    // A client signed in as `player` in `region`, not yet connected.
    Member& Add(const ChatBackend::Player& player, const std::string& region = "eu") {
        auto record = std::make_shared<ChatRecord>();
        auto client = std::make_unique<ChatClient>(connector_, record);
        client->SetRegion(region);
        members_.push_back(Member{record, std::move(client), player});
        return members_.back();
    }
    Member& Connect(const ChatBackend::Player& player, const std::string& region = "eu") {
        Member& m = Add(player, region);
        m.Client->Connect({player.Id, player.Session});
        return m;
    }
    // Steps the transport and every client, in frames of `step` seconds.
    void Run(double seconds, double step = 0.01) {
        // The small slack absorbs rounding in t, so 0.3 seconds in steps of 0.01 take 30 frames
        // and not 31.
        for (double t = 0; t < seconds - 1e-9; t += step) {
            // The transport moves first, so what falls due in this frame can be read in it.
            advance_(step);
            // A paused client is skipped while time goes on, so its incoming messages pile up.
            // Nothing called from here may add a member, as that would invalidate the loop's
            // iterators.
            for (auto& m : members_)
                if (!m.Paused) m.Client->Service();
        }
    }
    Member& operator[](size_t i) { return members_.at(i); }
    size_t Size() const { return members_.size(); }

private:
    RoomConnector connector_;
    std::function<void(double)> advance_;
    // A deque, because tests keep the references Add returns while adding more members; a growing
    // vector would move them.
    std::deque<Member> members_;
};
