#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomServer.h"

// The server core alone, driven by hand-made peers.
namespace {
using K = RoomMessage::Kind;
namespace Msg = RoomMessages;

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
        SendFrom(peer, Msg::Hello{.AppVersion = version, .Nickname = "nick-" + user, .UserId = user, .Region = "eu",
                                  .ProtocolVersion = ROOM_PROTOCOL_VERSION});
        return peer;
    }
    void SendFrom(RoomServer::PeerId peer, const RoomMessage& message) { server_.PeerMessage(peer, message.Encode()); }

    void Create(RoomServer::PeerId peer, const std::string& name, uint8_t max = 0, bool open = true, bool visible = true,
                WireTable props = {}, std::vector<std::string> listed = {}, std::vector<std::string> expected = {},
                bool cleanup = true, bool keepLeavers = false) {
        SendFrom(peer, Msg::CreateRoom{.Name = name,
                                       .MaxPlayers = max,
                                       .Visible = visible,
                                       .Open = open,
                                       .RemoveLeaversObjects = cleanup,
                                       .ShareUserIds = false,
                                       .KeepLeavers = keepLeavers,
                                       .Properties = props,
                                       .ListedProperties = listed,
                                       .ExpectedUsers = expected});
    }
    void Join(RoomServer::PeerId peer, const std::string& name) { SendFrom(peer, Msg::JoinRoom{.Name = name}); }
    void JoinRandom(RoomServer::PeerId peer, WireTable filter, uint8_t max, std::vector<std::string> expected = {}) {
        SendFrom(peer, Msg::JoinRandom{.Filter = filter, .ExpectedMaxPlayers = max, .Mode = 0, .ExpectedUsers = expected});
    }

    // The last message of kind M the peer got, if any.
    template <class M>
    const M* Last(RoomServer::PeerId peer) {
        auto& list = inbox_[peer];
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (const M* m = it->Get<M>()) return m;
        return nullptr;
    }
    std::string JoinedRoom(RoomServer::PeerId peer) {
        const auto* m = Last<Msg::JoinedRoom>(peer);
        return m ? m->Name : std::string();
    }
    std::optional<RoomError> Failure(RoomServer::PeerId peer) {
        const auto* m = Last<Msg::OperationFailed>(peer);
        return m ? std::optional(static_cast<RoomError>(m->Error)) : std::nullopt;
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
        {"call for a view nobody made", Msg::Call{.ViewId = 4242, .Method = "Note", .To = 1}},
        {"call with unknown recipients", Msg::Call{.ViewId = 5, .Method = "Note", .To = 9}},
        {"call to one player, kept for late joiners", Msg::Call{.ViewId = 5, .Method = "Note", .To = 2, .TargetActor = 2, .Kept = true}},
        {"call with an empty name", Msg::Call{.ViewId = 5, .Method = "", .To = 1}},
        {"call with a name over its length", Msg::Call{.ViewId = 5, .Method = std::string(MAX_CALL_NAME_BYTES + 1, 'n'), .To = 1}},
        {"event with unknown recipients", Msg::SendEvent{.Code = 5, .To = 3}},
        {"instantiation with the other actor's view ids", Msg::Instantiate{.Template = "T", .ViewIds = {1001}}},
        {"instantiation with a room's view id", Msg::Instantiate{.Template = "T", .ViewIds = {7}}},
        {"room object from a client that is not the master", Msg::InstantiateRoomObject{.Template = "T", .ViewCount = 1}},
        {"destroy of the master's object", Msg::Destroy{.ViewId = 1001}},
        {"stream for the master's object", Msg::Stream{.ViewId = 1001, .Values = {Vector3(1)}}},
        {"a server's message, forged", Msg::RemoteCall{.ViewId = 1001, .Method = "Note", .Sender = 1, .ByMaster = true, .ByOwner = true}},
        {"ownership for someone not in the room", Msg::TransferOwnership{.ViewId = 1001, .Owner = 77}},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto master = f.Connect("a");
        f.Create(master, "room");
        f.SendFrom(master, Msg::Instantiate{.Template = "T", .ViewIds = {1001}});
        auto other = f.Connect("b");
        f.Join(other, "room");
        size_t before = f.Inbox(master).size();
        uint64_t dropped = f.Server().GetStats().Dropped;
        LogCapture log;
        f.SendFrom(other, c.Message);
        EXPECT_EQ(f.Server().GetStats().Dropped, dropped + 1) << c.Name;
        EXPECT_EQ(f.Inbox(master).size(), before) << c.Name;
        if (c.Message.Op() != K::Stream) {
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
    f.SendFrom(stranger, Msg::Hello{.AppVersion = "1", .Nickname = "n", .UserId = "u", .Region = "eu", .ProtocolVersion = 99});
    EXPECT_NE(f.Last<Msg::Refused>(stranger), nullptr) << "another protocol version";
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
        f.SendFrom(c.From, Msg::Call{.ViewId = 7, .Method = "SyncTime", .To = 1, .Arguments = {1.0f}, .SentTime = c.Sent});
        RoomServer::PeerId receiver = c.From == master ? other : master;
        const auto* call = f.Last<Msg::RemoteCall>(receiver);
        ASSERT_NE(call, nullptr) << c.Name;
        EXPECT_EQ(call->Sender, c.Sender) << c.Name;
        EXPECT_EQ(call->ByMaster, c.ByMaster) << c.Name;
        EXPECT_EQ(call->ByOwner, c.ByOwner) << c.Name;
        EXPECT_DOUBLE_EQ(call->SentTime, c.Stamped) << c.Name;
    }
}

TEST(RoomServer, AnInactiveMemberKeepsItsPlaceAndComesBackAsTheSameActor) {
    ServerFixture f;
    auto a = f.Connect("a");
    f.Create(a, "room", 2, true, true, {}, {}, {}, true, /*keepLeavers*/ true);
    auto b = f.Connect("b");
    f.Join(b, "room");
    f.SendFrom(b, Msg::Instantiate{.Template = "T", .ViewIds = {2001}});
    f.SendFrom(b, Msg::LeaveRoom{.BecomeInactive = true});
    const auto* left = f.Last<Msg::PlayerLeft>(a);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->BecameInactive);
    EXPECT_EQ(f.Server().CacheSize("room"), 1u) << "an inactive member's object stays";
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Failure(c), RoomError::RoomFull) << "the inactive member still holds its place";
    f.Join(b, "room");
    const auto* joined = f.Last<Msg::JoinedRoom>(b);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->LocalActor, 2);
    EXPECT_EQ(joined->MasterActor, 1) << "the master stays";
    f.SendFrom(b, Msg::LeaveRoom{.BecomeInactive = false});
    EXPECT_EQ(f.Server().CacheSize("room"), 0u) << "a real leave with cleanup on takes the object";
    f.SendFrom(a, Msg::LeaveRoom{.BecomeInactive = false});
    EXPECT_EQ(f.Server().RoomCount(), 0u);
}

TEST(RoomServer, UserIdsAreSeenByOthersOnlyInRoomsThatPublishThem) {
    for (bool publish : {false, true}) {
        ServerFixture f;
        auto a = f.Connect("a");
        f.SendFrom(a, Msg::CreateRoom{.Name = "lobby", .MaxPlayers = 3, .Visible = false, .ShareUserIds = publish});
        auto b = f.Connect("b");
        f.Join(b, "lobby");
        const auto* joined = f.Last<Msg::JoinedRoom>(b);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->UserIds, (std::vector<std::string>{publish ? "a" : "", "b"})) << "publish " << publish;
        const auto* entered = f.Last<Msg::PlayerEntered>(a);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->UserId, publish ? "b" : "") << "publish " << publish;
    }
}

TEST(RoomServer, ARoomsCacheAndPropertiesAreBounded) {
    ServerFixture f;
    auto a = f.Connect("a");
    f.Create(a, "room");
    auto b = f.Connect("b");
    f.Join(b, "room");
    auto buffered = Msg::Call{.ViewId = 7, .Method = "SyncTime", .To = 1, .Kept = true, .Arguments = {1.0f}};
    size_t accepted = 0;
    LogCapture log;
    for (int i = 0; i < 5000; ++i) f.SendFrom(b, buffered);
    accepted = f.Server().CacheSize("room");
    EXPECT_EQ(accepted, 4096u);
    EXPECT_TRUE(log.Contains("the room's cache is full"));

    WireTable many;
    for (int i = 0; i < 70; ++i) many["k" + std::to_string(i)] = int32_t{i};
    size_t before = f.Inbox(a).size();
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = many});
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = {{"", int32_t{1}}}});
    EXPECT_EQ(f.Inbox(a).size(), before) << "neither change is applied nor announced";
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = {{"gmSt", 2.0}}});
    const auto* changed = f.Last<Msg::RoomProperties>(a);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Changed, (WireTable{{"gmSt", 2.0}}));
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(c)->Properties, (WireTable{{"gmSt", 2.0}})) << "the refused changes left nothing behind";

    auto d = f.Connect("d");
    f.Create(d, "bad", 0, true, true, many);
    EXPECT_EQ(f.Failure(d), RoomError::NotAllowed);
}
