#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomServer.h"

// The server core alone, driven by hand-made peers.
namespace {
using K = RoomMessage::Kind;

class ServerFixture {
public:
    explicit ServerFixture(RoomLimits limits = {})
        : server_(Options(limits),
                  [this](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool) {
                      if (failing_.count(peer)) throw std::runtime_error("the transport failed");
                      auto message = RoomMessage::Decode(bytes);
                      ASSERT_TRUE(message) << "the server sent a malformed message";
                      inbox_[peer].push_back(*message);
                  },
                  [this] { return now_; }, [this](RoomServer::PeerId peer) { closed_.insert(peer); }) {}

    static RoomServer::Options Options(RoomLimits limits) {
        RoomServer::Options options;
        options.Cluster = "test";
        options.Limits = limits;
        return options;
    }

    RoomServer& Server() { return server_; }
    void SetTime(double t) { now_ = t; }
    double Time() const { return now_; }

    RoomServer::PeerId Connect(const std::string& user, const std::string& version = "1", const std::string& address = {}) {
        RoomServer::PeerId peer = next_++;
        server_.PeerConnected(peer, address);
        SendFrom(peer, RoomMessage(K::Hello, {version, "nick-" + user, user, std::string("eu"), int32_t{ROOM_PROTOCOL_VERSION}}));
        return peer;
    }
    // A connection that says nothing.
    RoomServer::PeerId ConnectSilent(const std::string& address) {
        RoomServer::PeerId peer = next_++;
        server_.PeerConnected(peer, address);
        return peer;
    }
    bool Closed(RoomServer::PeerId peer) const { return closed_.count(peer) != 0; }
    // Sending to this peer throws, as a failing transport might.
    void FailSendsTo(RoomServer::PeerId peer) { failing_.insert(peer); }
    void SendFrom(RoomServer::PeerId peer, const RoomMessage& message) { server_.PeerMessage(peer, message.Encode()); }

    void Create(RoomServer::PeerId peer, const std::string& name, uint8_t max = 0, bool open = true, bool visible = true,
                WireTable props = {}, std::vector<std::string> listed = {}, std::vector<std::string> expected = {},
                bool cleanup = true, bool keepLeavers = false) {
        SendFrom(peer, RoomMessage(K::CreateRoom, {name, max, visible, open, cleanup, false, keepLeavers, props, listed, expected}));
    }
    void Join(RoomServer::PeerId peer, const std::string& name) { SendFrom(peer, RoomMessage(K::JoinRoom, {name})); }
    // Two users in a new room: the first creates it, the second joins.
    std::pair<RoomServer::PeerId, RoomServer::PeerId> RoomOfTwo(const std::string& name, const std::string& first, const std::string& second) {
        auto a = Connect(first);
        Create(a, name);
        auto b = Connect(second);
        Join(b, name);
        return {a, b};
    }
    void JoinRandom(RoomServer::PeerId peer, WireTable filter, uint8_t max, std::vector<std::string> expected = {}) {
        SendFrom(peer, RoomMessage(K::JoinRandom, {filter, max, uint8_t{0}, expected}));
    }

    // The last message of a kind the peer got, if any.
    const RoomMessage* Last(RoomServer::PeerId peer, K kind) {
        auto& list = inbox_[peer];
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (it->Op == kind) return &*it;
        return nullptr;
    }
    std::string JoinedRoom(RoomServer::PeerId peer) {
        const RoomMessage* m = Last(peer, K::JoinedRoom);
        return m ? m->String(0) : std::string();
    }
    std::optional<RoomError> Failure(RoomServer::PeerId peer) {
        const RoomMessage* m = Last(peer, K::OperationFailed);
        return m ? std::optional(static_cast<RoomError>(m->Byte(1))) : std::nullopt;
    }
    std::vector<RoomMessage>& Inbox(RoomServer::PeerId peer) { return inbox_[peer]; }

private:
    double now_ = 10;
    RoomServer::PeerId next_ = 1;
    std::map<RoomServer::PeerId, std::vector<RoomMessage>> inbox_;
    std::set<RoomServer::PeerId> closed_, failing_;
    RoomServer server_;
};
}  // namespace

TEST(RoomServer, JoiningByNameHonoursOpennessPlacesReservationsAndVersion) {
    struct Case {
        const char* Name;
        uint8_t Max;
        bool Open;
        std::vector<std::string> Expected;
        std::string JoinerUser;
        std::string JoinerVersion;
        std::optional<RoomError> Refusal;  // none: joins
    } cases[] = {
        {"open room with a place", 3, true, {}, "b", "1", std::nullopt},
        {"closed room", 3, false, {}, "b", "1", RoomError::RoomClosed},
        {"the practice room: closed, one place", 1, false, {}, "b", "1", RoomError::RoomClosed},
        {"full room", 1, true, {}, "b", "1", RoomError::RoomFull},
        {"last place reserved for someone else", 2, true, {"c"}, "b", "1", RoomError::RoomFull},
        {"last place reserved for the joiner", 2, true, {"b"}, "b", "1", std::nullopt},
        {"another app version", 3, true, {}, "b", "2", RoomError::NoSuchRoom},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto owner = f.Connect("a");
        f.Create(owner, "room", c.Max, c.Open, true, {}, {}, c.Expected);
        ASSERT_EQ(f.JoinedRoom(owner), "room") << c.Name;
        auto joiner = f.Connect(c.JoinerUser, c.JoinerVersion);
        f.Join(joiner, "room");
        EXPECT_EQ(f.Failure(joiner), c.Refusal) << c.Name;
        EXPECT_EQ(f.JoinedRoom(joiner), c.Refusal ? "" : "room") << c.Name;
    }
    ServerFixture f;
    auto a = f.Connect("a");
    auto b = f.Connect("b");
    f.Create(a, "same");
    f.Create(b, "same");
    EXPECT_EQ(f.Failure(b), RoomError::NameTaken);
    f.Join(b, "missing");
    EXPECT_EQ(f.Failure(b), RoomError::NoSuchRoom);
}

TEST(RoomServer, JoinRandomMatchesOnlyListedPropertiesAndRoomForTheWholeTeam) {
    WireTable solo{{"rmTp", int32_t{0}}};
    struct Case {
        const char* Name;
        WireTable Props;
        std::vector<std::string> Listed;
        uint8_t Max;
        bool Visible;
        WireTable Filter;
        uint8_t ExpectedMax;
        std::vector<std::string> Team;
        bool Matches;
    } cases[] = {
        {"listed property equal", solo, {"rmTp"}, 4, true, solo, 4, {}, true},
        {"no filter, no expected maximum", solo, {"rmTp"}, 4, true, {}, 0, {}, true},
        {"property not listed", solo, {}, 4, true, solo, 4, {}, false},
        {"other value", solo, {"rmTp"}, 4, true, {{"rmTp", int32_t{1}}}, 4, {}, false},
        {"same value of another type", solo, {"rmTp"}, 4, true, {{"rmTp", 0.0f}}, 4, {}, false},
        {"other maximum", solo, {"rmTp"}, 4, true, solo, 3, {}, false},
        {"invisible", solo, {"rmTp"}, 4, false, solo, 4, {}, false},
        {"room for the joiner and its team", solo, {"rmTp"}, 4, true, solo, 4, {"t1", "t2"}, true},
        {"no room for the whole team", solo, {"rmTp"}, 3, true, solo, 3, {"t1", "t2"}, false},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto owner = f.Connect("a");
        f.Create(owner, "room", c.Max, true, c.Visible, c.Props, c.Listed);
        auto seeker = f.Connect("b");
        f.JoinRandom(seeker, c.Filter, c.ExpectedMax, c.Team);
        EXPECT_EQ(f.JoinedRoom(seeker), c.Matches ? "room" : "") << c.Name;
        if (!c.Matches) {
            EXPECT_EQ(f.Failure(seeker), RoomError::NoRoomFound) << c.Name;
        }
        if (c.Matches && !c.Team.empty()) {
            // The team's places are held: a stranger finds the room full.
            auto stranger = f.Connect("s");
            f.Join(stranger, "room");
            EXPECT_EQ(f.Failure(stranger), RoomError::RoomFull) << c.Name;
            auto mate = f.Connect("t1");
            f.Join(mate, "room");
            EXPECT_EQ(f.JoinedRoom(mate), "room") << c.Name;
        }
    }
}

TEST(RoomServer, MisbehavingMessagesAreDroppedAndReachNobody) {
    struct Case {
        const char* Name;
        RoomMessage Message;
    } cases[] = {
        {"call for a view nobody made", RoomMessage(K::Call, {int32_t{4242}, std::string("Note"), uint8_t{1}, int32_t{0}, false, WireArray{}, 0.0})},
        {"call with unknown recipients", RoomMessage(K::Call, {int32_t{5}, std::string("Note"), uint8_t{9}, int32_t{0}, false, WireArray{}, 0.0})},
        {"call to one player, kept for late joiners",
         RoomMessage(K::Call, {int32_t{5}, std::string("Note"), uint8_t{2}, int32_t{2}, true, WireArray{}, 0.0})},
        {"event with unknown recipients", RoomMessage(K::SendEvent, {uint8_t{5}, WireValue(), uint8_t{3}, int32_t{0}, true, 0.0})},
        {"instantiation with the other actor's view ids",
         RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{}, std::vector<int32_t>{1001}, 0.0})},
        {"instantiation with a room's view id",
         RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{}, std::vector<int32_t>{7}, 0.0})},
        {"room object from a client that is not the master",
         RoomMessage(K::InstantiateRoomObject, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{}, int32_t{1}, 0.0})},
        {"destroy of the master's object", RoomMessage(K::Destroy, {int32_t{1001}})},
        {"stream for the master's object", RoomMessage(K::Stream, {int32_t{1001}, WireArray{Vector3(1)}, 0.0})},
        {"a server's message, forged", RoomMessage(K::RemoteCall, {int32_t{1001}, std::string("Note"), WireArray{}, int32_t{1}, true, true, 0.0})},
        {"ownership for someone not in the room", RoomMessage(K::TransferOwnership, {int32_t{1001}, int32_t{77}})},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto master = f.Connect("a");
        f.Create(master, "room");
        f.SendFrom(master, RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{},
                                                        std::vector<int32_t>{1001}, 0.0}));
        auto other = f.Connect("b");
        f.Join(other, "room");
        size_t before = f.Inbox(master).size();
        uint64_t dropped = f.Server().GetStats().Dropped;
        LogCapture log;
        f.SendFrom(other, c.Message);
        EXPECT_EQ(f.Server().GetStats().Dropped, dropped + 1) << c.Name;
        EXPECT_EQ(f.Inbox(master).size(), before) << c.Name;
        if (c.Message.Op != K::Stream) {
            EXPECT_TRUE(log.Contains("RoomServer - dropped")) << c.Name;
        }
    }
    ServerFixture f;
    RoomServer::PeerId stranger = 99;
    f.Server().PeerConnected(stranger);
    f.Join(stranger, "room");
    EXPECT_EQ(f.Server().GetStats().Dropped, 1u) << "nothing before Hello";
    f.Server().PeerMessage(stranger, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(f.Server().GetStats().Dropped, 2u);
    f.SendFrom(stranger, RoomMessage(K::Hello, {std::string("1"), std::string("n"), std::string("u"), std::string("eu"), int32_t{99}}));
    EXPECT_NE(f.Last(stranger, K::Refused), nullptr) << "another protocol version";
}

TEST(RoomServer, TheServerStampsSenderStandingAndClampsTheSentTime) {
    ServerFixture f;
    auto master = f.Connect("a");
    f.Create(master, "room");
    auto other = f.Connect("b");
    f.Join(other, "room");
    f.SetTime(100);
    struct Case {
        const char* Name;
        RoomServer::PeerId From;
        double Sent;
        int Sender;
        bool ByMaster;
        bool ByOwner;
        double Stamped;
    } cases[] = {
        {"master on a scene view", master, 99.5, 1, true, true, 99.5},
        {"other client on a scene view", other, 99.9, 2, false, false, 99.9},
        {"a send time from the future", other, 500, 2, false, false, 100},
        {"a send time long past", other, 1, 2, false, false, 90},
    };
    for (auto& c : cases) {
        f.SendFrom(c.From, RoomMessage(K::Call, {int32_t{7}, std::string("SyncTime"), uint8_t{1}, int32_t{0}, false, WireArray{1.0f}, c.Sent}));
        RoomServer::PeerId receiver = c.From == master ? other : master;
        const RoomMessage* call = f.Last(receiver, K::RemoteCall);
        ASSERT_NE(call, nullptr) << c.Name;
        EXPECT_EQ(call->Int(3), c.Sender) << c.Name;
        EXPECT_EQ(call->Bool(4), c.ByMaster) << c.Name;
        EXPECT_EQ(call->Bool(5), c.ByOwner) << c.Name;
        EXPECT_DOUBLE_EQ(call->Double(6), c.Stamped) << c.Name;
    }
}

TEST(RoomServer, AnInactiveMemberKeepsItsPlaceAndComesBackAsTheSameActor) {
    ServerFixture f;
    auto a = f.Connect("a");
    f.Create(a, "room", 2, true, true, {}, {}, {}, true, /*keepLeavers*/ true);
    auto b = f.Connect("b");
    f.Join(b, "room");
    f.SendFrom(b, RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{},
                                               std::vector<int32_t>{2001}, 0.0}));
    f.SendFrom(b, RoomMessage(K::LeaveRoom, {true}));
    const RoomMessage* left = f.Last(a, K::PlayerLeft);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->Bool(1));
    EXPECT_EQ(f.Server().CacheSize("room"), 1u) << "an inactive member's object stays";
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Failure(c), RoomError::RoomFull) << "the inactive member still holds its place";
    f.Join(b, "room");
    const RoomMessage* joined = f.Last(b, K::JoinedRoom);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Int(1), 2);
    EXPECT_EQ(joined->Int(2), 1) << "the master stays";
    f.SendFrom(b, RoomMessage(K::LeaveRoom, {false}));
    EXPECT_EQ(f.Server().CacheSize("room"), 0u) << "a real leave with cleanup on takes the object";
    f.SendFrom(a, RoomMessage(K::LeaveRoom, {false}));
    EXPECT_EQ(f.Server().RoomCount(), 0u);
}

TEST(RoomServer, UserIdsAreSeenByOthersOnlyInRoomsThatPublishThem) {
    for (bool publish : {false, true}) {
        ServerFixture f;
        auto a = f.Connect("a");
        f.SendFrom(a, RoomMessage(K::CreateRoom, {std::string("lobby"), uint8_t{3}, false, true, true, publish, false, WireTable{},
                                                  std::vector<std::string>{}, std::vector<std::string>{}}));
        auto b = f.Connect("b");
        f.Join(b, "lobby");
        const RoomMessage* joined = f.Last(b, K::JoinedRoom);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->Strings(14), (std::vector<std::string>{publish ? "a" : "", "b"})) << "publish " << publish;
        const RoomMessage* entered = f.Last(a, K::PlayerEntered);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->String(2), publish ? "b" : "") << "publish " << publish;
    }
}

TEST(RoomServer, ARoomsCacheAndPropertiesAreBounded) {
    ServerFixture f;
    auto a = f.Connect("a");
    f.Create(a, "room");
    auto b = f.Connect("b");
    f.Join(b, "room");
    auto buffered = RoomMessage(K::Call, {int32_t{7}, std::string("SyncTime"), uint8_t{1}, int32_t{0}, true, WireArray{1.0f}, 0.0});
    size_t accepted = 0;
    LogCapture log;
    for (int i = 0; i < 5000; ++i) f.SendFrom(b, buffered);
    accepted = f.Server().CacheSize("room");
    EXPECT_EQ(accepted, 4096u);
    EXPECT_TRUE(log.Contains("the room's cache is full"));

    WireTable many;
    for (int i = 0; i < 70; ++i) many["k" + std::to_string(i)] = int32_t{i};
    size_t before = f.Inbox(a).size();
    f.SendFrom(b, RoomMessage(K::SetRoomProperties, {many}));
    f.SendFrom(b, RoomMessage(K::SetRoomProperties, {WireTable{{"", int32_t{1}}}}));
    EXPECT_EQ(f.Inbox(a).size(), before) << "neither change is applied nor announced";
    f.SendFrom(b, RoomMessage(K::SetRoomProperties, {WireTable{{"gmSt", 2.0}}}));
    const RoomMessage* changed = f.Last(a, K::RoomProperties);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Table(0), (WireTable{{"gmSt", 2.0}}));
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Last(c, K::JoinedRoom)->Table(3), (WireTable{{"gmSt", 2.0}})) << "the refused changes left nothing behind";

    auto d = f.Connect("d");
    f.Create(d, "bad", 0, true, true, many);
    EXPECT_EQ(f.Failure(d), RoomError::NotAllowed);
}

namespace {
constexpr size_t CHUNK = 16000, CHUNK_HEADER = 5;  // type tag and length of each byte array

// A message of `kind` from a room member, padded with byte arrays to exactly `size` encoded bytes.
RoomMessage PaddedMessage(K kind, size_t size) {
    auto build = [kind](size_t padding, size_t chunks) {
        WireArray data;
        for (size_t i = 0; i < chunks; ++i) {
            size_t n = std::min(CHUNK, padding);
            data.push_back(std::vector<uint8_t>(n, 0x5a));
            padding -= n;
        }
        switch (kind) {
        case K::Call: return RoomMessage(K::Call, {int32_t{7}, std::string("Note"), uint8_t{1}, int32_t{0}, false, data, 0.0});
        case K::Stream: return RoomMessage(K::Stream, {int32_t{2001}, data, 0.0});
        case K::Instantiate:
            return RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, data, std::vector<int32_t>{2002}, 0.0});
        case K::InstantiateRoomObject:
            return RoomMessage(K::InstantiateRoomObject, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, data, int32_t{32}, 0.0});
        default: return RoomMessage(K::SendEvent, {uint8_t{3}, WireValue(data), uint8_t{1}, int32_t{0}, true, 0.0});
        }
    };
    size_t empty = build(0, 0).Encode().size();
    for (size_t chunks = 1;; ++chunks) {
        size_t padding = size - empty - chunks * CHUNK_HEADER;
        if ((padding + CHUNK - 1) / CHUNK == chunks) return build(padding, chunks);
    }
}

size_t CountLines(const LogCapture& log, const std::string& text) { return log.Find(text).size(); }
}  // namespace

TEST(RoomServer, AMessageTooLargeToStampIsRefusedAndEveryRoomGoesOn) {
    struct Case {
        const char* Name;
        K Kind;
        size_t Size;
        bool Relayed;
    } cases[] = {
        {"a call of 65,535 bytes", K::Call, 65535, false},
        {"a stream update of 65,535 bytes", K::Stream, 65535, false},
        {"an instantiation of 65,535 bytes", K::Instantiate, 65535, false},
        {"a room object of 65,535 bytes", K::InstantiateRoomObject, 65535, false},
        {"an event of 65,535 bytes", K::SendEvent, 65535, false},
        {"a call of the largest size a client may send", K::Call, RoomMessage::MAX_CLIENT_BYTES, true},
        {"a room object of the largest size a client may send", K::InstantiateRoomObject, RoomMessage::MAX_CLIENT_BYTES, true},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto other = f.Connect("a");
        f.Create(other, "first");
        auto sender = f.Connect("b");
        f.Join(sender, "first");
        f.SendFrom(other, RoomMessage(K::LeaveRoom, {false}));
        f.Join(other, "first");  // the sender is now the master, so its room objects are allowed
        f.SendFrom(sender, RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, WireArray{},
                                                        std::vector<int32_t>{2001}, 0.0}));
        auto [p, q] = f.RoomOfTwo("second", "p", "q");

        RoomMessage big = PaddedMessage(c.Kind, c.Size);
        ASSERT_EQ(big.Encode().size(), c.Size) << c.Name;
        size_t before = f.Inbox(other).size();
        uint64_t dropped = f.Server().GetStats().Dropped;
        LogCapture log;
        ASSERT_NO_THROW(f.SendFrom(sender, big)) << c.Name;
        EXPECT_EQ(f.Inbox(other).size(), before + (c.Relayed ? 1 : 0)) << c.Name;
        EXPECT_EQ(f.Server().GetStats().Dropped, dropped + (c.Relayed ? 0 : 1)) << c.Name;
        if (!c.Relayed) {
            EXPECT_TRUE(log.Contains("a client may send")) << c.Name;
        }

        f.SendFrom(p, RoomMessage(K::Call, {int32_t{7}, std::string("Note"), uint8_t{1}, int32_t{0}, false, WireArray{std::string("hi")}, 0.0}));
        EXPECT_NE(f.Last(q, K::RemoteCall), nullptr) << c.Name << ": the other room is served";
        f.SendFrom(sender, RoomMessage(K::Call, {int32_t{7}, std::string("Seq"), uint8_t{1}, int32_t{0}, false, WireArray{int32_t{1}}, 0.0}));
        ASSERT_NE(f.Last(other, K::RemoteCall), nullptr) << c.Name;
        EXPECT_EQ(f.Last(other, K::RemoteCall)->String(1), "Seq") << c.Name << ": the sender's own room is served";
    }
}

TEST(RoomServer, AnErrorWhileHandlingOneMessageCostsOnlyThatMessage) {
    ServerFixture f;
    auto [a, b] = f.RoomOfTwo("first", "a", "b");
    auto [p, q] = f.RoomOfTwo("second", "p", "q");
    f.FailSendsTo(b);
    LogCapture log;
    auto call = RoomMessage(K::Call, {int32_t{7}, std::string("Note"), uint8_t{1}, int32_t{0}, false, WireArray{std::string("x")}, 0.0});
    ASSERT_NO_THROW(f.SendFrom(a, call));
    EXPECT_TRUE(log.Contains("error while handling Call: the transport failed"));
    EXPECT_EQ(f.Server().GetStats().Dropped, 1u);
    f.SendFrom(p, call);
    EXPECT_NE(f.Last(q, K::RemoteCall), nullptr) << "the other room is served";
    EXPECT_EQ(f.Server().PeerCount(), 4u);
}

TEST(RoomServer, OneAddressCannotFillThePeerTable) {
    RoomLimits limits;
    ServerFixture f(limits);
    std::vector<RoomServer::PeerId> flood;
    for (int i = 0; i < 1100; ++i) flood.push_back(f.ConnectSilent("203.0.113.7"));
    EXPECT_EQ(f.Server().PeerCount(), limits.MaxPeersPerAddress);
    for (size_t i = limits.MaxPeersPerAddress; i < flood.size(); i += 97) {
        ASSERT_NE(f.Last(flood[i], K::Refused), nullptr);
        EXPECT_EQ(f.Last(flood[i], K::Refused)->String(0), "too many connections from this address");
        EXPECT_TRUE(f.Closed(flood[i]));
    }
    auto player = f.Connect("player", "1", "198.51.100.2");
    f.Create(player, "room");
    EXPECT_EQ(f.JoinedRoom(player), "room") << "a player from another address gets in at once";
}

TEST(RoomServer, ConnectionsThatJoinNoRoomGiveWayWhenThePlaceIsNeeded) {
    RoomLimits limits;
    limits.MaxPeers = 6;
    limits.JoinGrace = 5;
    ServerFixture f(limits);
    std::vector<RoomServer::PeerId> players, idle;
    for (int i = 0; i < 3; ++i) {
        players.push_back(f.Connect("p" + std::to_string(i), "1", "10.0.0." + std::to_string(i)));
        f.Join(players.back(), "room");
        if (i == 0) f.Create(players.back(), "room");
    }
    for (int i = 0; i < 3; ++i) {
        f.SetTime(f.Time() + 0.5);
        idle.push_back(f.ConnectSilent("10.0.1." + std::to_string(i)));
    }
    ASSERT_EQ(f.Server().PeerCount(), 6u);

    auto early = f.ConnectSilent("10.0.2.1");
    ASSERT_NE(f.Last(early, K::Refused), nullptr) << "nobody has idled past the grace yet";
    EXPECT_EQ(f.Last(early, K::Refused)->String(0), "the server is full");

    f.SetTime(f.Time() + 4.6);  // only the first idle connection is past the grace
    auto late = f.Connect("late", "1", "10.0.2.2");
    f.Create(late, "other");
    EXPECT_EQ(f.JoinedRoom(late), "other");
    EXPECT_TRUE(f.Closed(idle[0]));
    ASSERT_NE(f.Last(idle[0], K::Refused), nullptr);
    EXPECT_FALSE(f.Closed(idle[1]));
    for (auto player : players) EXPECT_FALSE(f.Closed(player)) << "members of a room are never shed";

    RoomLimits few;
    few.MaxIdlePeers = 2;
    ServerFixture g(few);
    std::vector<RoomServer::PeerId> waiting;
    for (int i = 0; i < 5; ++i) {
        g.SetTime(g.Time() + 0.1);
        waiting.push_back(g.ConnectSilent("10.1.0." + std::to_string(i)));
    }
    g.SetTime(g.Time() + 10);
    g.ConnectSilent("10.1.1.1");
    EXPECT_EQ(g.Server().PeerCount(), 3u) << "two idle connections stay, with the new one";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.Closed(waiting[static_cast<size_t>(i)]), i < 3) << "the longest idle go first, " << i;
}

TEST(RoomServer, ARoomsCacheAndPropertiesAreBoundedInBytesAndGoWithTheRoom) {
    RoomLimits limits;
    limits.MaxCacheBytes = 256 << 10;
    ServerFixture f(limits);
    auto [a, b] = f.RoomOfTwo("room", "a", "b");
    auto kept = RoomMessage(K::Call, {int32_t{7}, std::string("Note"), uint8_t{1}, int32_t{0}, true,
                                      WireArray{std::vector<uint8_t>(15000, 1), std::vector<uint8_t>(15000, 2)}, 0.0});
    LogCapture log;
    for (int i = 0; i < 40; ++i) f.SendFrom(b, kept);
    EXPECT_EQ(f.Server().CacheSize("room"), 8u) << "eight calls of 30 kB fit in 256 KiB";
    EXPECT_LE(f.Server().HeldBytes(), limits.MaxCacheBytes + limits.MaxPropertyBytes);
    const RoomMessage* failed = f.Last(b, K::OperationFailed);
    ASSERT_NE(failed, nullptr) << "the sender is told";
    EXPECT_EQ(failed->Byte(0), static_cast<uint8_t>(RoomOperation::Call));
    EXPECT_EQ(failed->Byte(1), static_cast<uint8_t>(RoomError::NotAllowed));
    EXPECT_NE(failed->String(2).find("the room's cache is full"), std::string::npos);
    f.SendFrom(b, PaddedMessage(K::Instantiate, 30000));
    EXPECT_EQ(f.Last(b, K::OperationFailed)->Byte(0), static_cast<uint8_t>(RoomOperation::Instantiate));
    EXPECT_EQ(f.Server().CacheSize("room"), 8u);

    WireTable large;
    for (int i = 0; i < 5; ++i) large["k" + std::to_string(i)] = std::string(4000, 'x');
    f.SendFrom(b, RoomMessage(K::SetRoomProperties, {large}));
    EXPECT_EQ(f.Last(b, K::OperationFailed)->Byte(0), static_cast<uint8_t>(RoomOperation::SetRoomProperties));
    EXPECT_EQ(f.Last(a, K::RoomProperties), nullptr) << "nothing is applied or announced";
    large.erase("k4");
    f.SendFrom(b, RoomMessage(K::SetRoomProperties, {large}));
    EXPECT_NE(f.Last(a, K::RoomProperties), nullptr) << "16 kB of properties fit";
    auto c = f.Connect("c");
    f.Create(c, "big", 0, true, true, WireTable{{"a", std::string(4000, 'a')}, {"b", std::string(4000, 'b')}, {"c", std::string(4000, 'c')},
                                               {"d", std::string(4000, 'd')}, {"e", std::string(4000, 'e')}});
    EXPECT_EQ(f.Failure(c), RoomError::NotAllowed) << "a new room's properties are bounded the same way";

    f.SendFrom(a, RoomMessage(K::LeaveRoom, {false}));
    f.SendFrom(b, RoomMessage(K::LeaveRoom, {false}));
    EXPECT_EQ(f.Server().RoomCount(), 0u);
    EXPECT_EQ(f.Server().HeldBytes(), 0u);
}

TEST(RoomServer, DroppedMessagesAreLoggedInFullAFewTimesPerPeerThenCounted) {
    RoomLimits limits;
    ServerFixture f(limits);
    auto a = f.Connect("a");
    auto b = f.Connect("b");
    LogCapture log;
    std::vector<uint8_t> junk{1, 2, 3};
    for (int i = 0; i < 100; ++i) f.Server().PeerMessage(b, junk);
    for (int i = 0; i < 2; ++i) f.Server().PeerMessage(a, junk);
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(b) + " (actor 0): malformed"), static_cast<size_t>(limits.FullLogLinesPerPeer));
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(a) + " (actor 0): malformed"), 2u) << "each peer has its own share";
    EXPECT_EQ(f.Server().GetStats().Dropped, 102u) << "every drop is still counted";

    f.SetTime(f.Time() + limits.LogPeriod);
    f.Server().PeerMessage(b, junk);
    EXPECT_EQ(CountLines(log, "dropped 95 more messages from peer " + std::to_string(b)), 1u);
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(b) + " (actor 0): malformed"), static_cast<size_t>(limits.FullLogLinesPerPeer) + 1)
        << "a new period logs in full again";
    for (int i = 0; i < 10; ++i) f.Server().PeerMessage(b, junk);
    f.Server().PeerDisconnected(b);
    EXPECT_EQ(CountLines(log, "dropped 6 more messages from peer " + std::to_string(b)), 1u) << "the count is reported when the peer goes";
}

TEST(RoomServer, AJoinerTheRoomCannotDescribeInOneMessageIsRefusedAndTheRoomIsUnchanged) {
    ServerFixture f;
    auto hello = [&](RoomServer::PeerId peer, int i) {
        std::string user = std::string(120, 'u') + std::to_string(i);
        f.SendFrom(peer, RoomMessage(K::Hello, {std::string("1"), std::string(60, 'n') + std::to_string(i % 10), user, std::string("eu"),
                                                int32_t{ROOM_PROTOCOL_VERSION}}));
    };
    RoomServer::PeerId first = f.ConnectSilent({});
    hello(first, 0);
    f.SendFrom(first, RoomMessage(K::CreateRoom, {std::string("crowd"), uint8_t{0}, true, true, true, /*share user ids*/ true, false,
                                                  WireTable{}, std::vector<std::string>{}, std::vector<std::string>{}}));
    ASSERT_EQ(f.JoinedRoom(first), "crowd");
    RoomServer::PeerId refused = 0;
    int members = 1;
    for (int i = 1; i < 400 && refused == 0; ++i) {
        RoomServer::PeerId peer = f.ConnectSilent({});
        hello(peer, i);
        f.Join(peer, "crowd");
        if (f.Failure(peer))
            refused = peer;
        else
            ++members;
    }
    ASSERT_NE(refused, 0u) << "some joiner must be past what one message holds";
    EXPECT_EQ(f.Failure(refused), RoomError::RoomFull);
    EXPECT_GT(members, 200);
    auto& inbox = f.Inbox(first);
    EXPECT_EQ(std::count_if(inbox.begin(), inbox.end(), [](const RoomMessage& m) { return m.Op == K::PlayerEntered; }), members - 1)
        << "the room never heard of the refused joiner";
    f.Create(refused, "elsewhere");
    EXPECT_EQ(f.JoinedRoom(refused), "elsewhere") << "the refused joiner is back on the master server";
}
