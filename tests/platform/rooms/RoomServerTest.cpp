#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomServer.h"

// The server core alone, driven by hand-made peers.
namespace {
using K = RoomMessage::Kind;

class ServerFixture {
public:
    ServerFixture()
        : server_(RoomServer::Options{"test", 1},
                  [this](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool) {
                      auto message = RoomMessage::Decode(bytes);
                      ASSERT_TRUE(message) << "the server sent a malformed message";
                      inbox_[peer].push_back(*message);
                  },
                  [this] { return now_; }) {}

    RoomServer& Server() { return server_; }
    void SetTime(double t) { now_ = t; }

    RoomServer::PeerId Connect(const std::string& user, const std::string& version = "1") {
        RoomServer::PeerId peer = next_++;
        server_.PeerConnected(peer);
        SendFrom(peer, RoomMessage(K::Hello, {version, "nick-" + user, user, std::string("eu"), int32_t{ROOM_PROTOCOL_VERSION}}));
        return peer;
    }
    void SendFrom(RoomServer::PeerId peer, const RoomMessage& message) { server_.PeerMessage(peer, message.Encode()); }

    void Create(RoomServer::PeerId peer, const std::string& name, uint8_t max = 0, bool open = true, bool visible = true,
                WireTable props = {}, std::vector<std::string> listed = {}, std::vector<std::string> expected = {},
                bool cleanup = true, bool keepLeavers = false) {
        SendFrom(peer, RoomMessage(K::CreateRoom, {name, max, visible, open, cleanup, false, keepLeavers, props, listed, expected}));
    }
    void Join(RoomServer::PeerId peer, const std::string& name) { SendFrom(peer, RoomMessage(K::JoinRoom, {name})); }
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
