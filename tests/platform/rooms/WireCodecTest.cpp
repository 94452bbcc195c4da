/*
 * Builds wire values and room messages, encodes them, and checks that decoding gives back equal
 * ones, while cut, altered or oversized buffers are refused with a reason. The helpers at the top
 * supply sample values and hand-written bytes. The tests go from single values to whole messages,
 * which are a kind byte followed by tagged values, and end with random input. Decoding reports
 * failure through an empty result and an error text, whereas encoding throws, so the two
 * directions are checked differently.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/rooms/RoomMessage.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireCodec.h"

namespace {
// One value of every wire type, nested kinds included.
std::vector<WireValue> EveryType() {
    // The three entries give the table a list, a double and an int, so decoding has to restore a
    // different type under each key. The int32 sample further down is the lowest int, written as
    // -2147483647 - 1 because 2147483648 does not fit an int before the minus is applied.
    WireTable table{{"gmBz", std::vector<float>{10, 20, 30, 40, 50}}, {"gmSt", 12.5}, {"rmTp", int32_t{3}}};
    return {
        WireValue(),
        WireValue(true),
        WireValue(uint8_t{19}),
        WireValue(int32_t{-2147483647 - 1}),
        WireValue(-0.25f),
        WireValue(1e300),
        WireValue(std::string("Falcon-tbl57")),
        WireValue(Vector2(1.5f, -2)),
        WireValue(Vector3(1, 2, 3)),
        WireValue(Quaternion(0.5f, 0.5f, -0.5f, 0.5f)),
        WireValue(std::vector<uint8_t>{0, 1, 255}),
        WireValue(std::vector<int32_t>{7, -5, 3001}),
        WireValue(std::vector<float>{0.5f, 1e-3f}),
        WireValue(std::vector<std::string>{"", "id-1"}),
        WireValue(std::vector<Vector2>{{1, 2}, {3, 4}}),
        WireValue(std::vector<Vector3>{{1, 2, 3}}),
        WireValue(WireArray{WireValue("Falcon"), WireValue(int32_t{12}), WireValue(), WireValue(WireArray{WireValue(true)})}),
        WireValue(table),
    };
}

// Takes ints so that callers can list plain numbers, which brace initialisation of uint8_t would
// refuse for non-constant values. Each is cut to its low eight bits, so entries should stay within
// 0 to 255.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Appends n with its lowest byte first, the order the codec uses for counts and lengths: 1000
// becomes 232, 3, 0, 0. The prefix is taken by value, so the caller's buffer stays as it was.
std::vector<uint8_t> WithU32(std::vector<uint8_t> prefix, uint32_t n) {
    for (int i = 0; i < 4; ++i) prefix.push_back(static_cast<uint8_t>(n >> (8 * i)));
    return prefix;
}
}  // namespace

TEST(WireCodec, EveryTypeSurvivesTheRoundTripExactly) {
    auto values = EveryType();
    // Ties the sample list to the number of wire types, so adding a type without a sample stops
    // the test here instead of leaving the type untested.
    ASSERT_EQ(values.size(), WIRE_TYPE_COUNT) << "a wire type has no case here";
    for (auto& value : values) {
        auto bytes = WireCodec::Encode(value);
        std::string error;
        auto back = WireCodec::Decode(bytes, &error);
        // Must be an ASSERT, because the next lines dereference the result.
        ASSERT_TRUE(back) << WireTypeName(value.Type()) << ": " << error;
        EXPECT_EQ(*back, value) << back->ToString() << " != " << value.ToString();
        // The type is compared separately, so the check does not depend on whether equality tells,
        // say, a float from a double of the same value.
        EXPECT_EQ(back->Type(), value.Type());
    }
}

TEST(WireCodec, EveryTruncationIsRefused) {
    // All samples go into one mixed array, so the cuts fall inside tags, lengths and payloads of
    // every sampled type. The count at the front still promises all the elements, which keeps a
    // cut between two elements from passing as a shorter array.
    auto bytes = WireCodec::Encode(WireValue(EveryType()));
    // Runs from the empty prefix up to one byte short of the whole; the full length is left out
    // because it is valid.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(WireCodec::Decode(std::span<const uint8_t>(bytes.data(), length))) << "prefix of " << length;
}

TEST(WireCodec, MalformedValuesAreRefusedWithAReason) {
    // Nesting: MAX_DEPTH + 2 mixed arrays, each holding the next.
    std::vector<uint8_t> nested;
    for (int i = 0; i < WireCodec::MAX_DEPTH + 2; ++i) {
        // One level is five bytes, 16 1 0 0 0: the mixed array tag and a count of one, whose
        // single element is the next level.
        auto level = WithU32(Bytes({16}), 1);
        nested.insert(nested.end(), level.begin(), level.end());
    }
    // The innermost array needs its element too, here a null. Without it the buffer would also be
    // truncated, and the depth would not be the only thing wrong.
    nested.push_back(0);
    std::vector<uint8_t> huge(WireCodec::MAX_MESSAGE_BYTES + 1, 0);
    // Tag 10 followed by zeros reads as an empty byte array with trailing bytes. The case still
    // expects "too large", so the size has to be checked before anything is parsed.
    huge[0] = 10;

    // Reason is a fragment that the error text must contain. The over-limit cases carry no payload
    // at all yet expect "exceeds" and not "truncated", which fixes the order: the limit is checked
    // before the bytes left.
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Reason;
    } cases[] = {
        {"unknown type tag", Bytes({200}), "unknown type tag"},
        {"bool that is not 0 or 1", Bytes({1, 2}), "bool byte"},
        {"string longer than the limit", WithU32(Bytes({6}), WireCodec::MAX_STRING_BYTES + 1), "exceeds"},
        {"string longer than the bytes left", WithU32(Bytes({6}), 10), "truncated"},
        {"int array longer than the bytes left", WithU32(Bytes({11}), 1000), "truncated"},
        {"array count over the limit", WithU32(Bytes({16}), WireCodec::MAX_ARRAY_LENGTH + 1), "exceeds"},
        {"repeated table key",
         [] {
             // A table with a count of two, then twice the same entry: key length 1, the letter a,
             // and a null value. Keys carry no type tag, only their length.
             auto b = WithU32(Bytes({17}), 2);
             for (int i = 0; i < 2; ++i) {
                 b = WithU32(b, 1);
                 b.push_back('a');
                 b.push_back(0);
             }
             return b;
         }(),
         "out of order or repeated"},
        {"nesting too deep", nested, "nested deeper"},
        {"trailing bytes", Bytes({0, 0}), "trailing"},
        {"oversized buffer", huge, "too large"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WireCodec::Decode(c.Bytes, &error)) << c.Name;
        // Checking the reason as well as the refusal keeps a case from passing because some other
        // check happened to fail first.
        EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    }
}

TEST(WireCodec, EncodingRefusesWhatDecodingWouldRefuse) {
    // Each of these is one past its limit, the smallest input that has to be refused.
    EXPECT_THROW(WireCodec::Encode(WireValue(std::string(WireCodec::MAX_STRING_BYTES + 1, 'x'))), std::runtime_error);
    EXPECT_THROW(WireCodec::Encode(WireValue(std::vector<int32_t>(WireCodec::MAX_ARRAY_LENGTH + 1))), std::runtime_error);
    WireValue nested;
    // Wraps a null in as many arrays as the hand-written nesting case, so both directions are held
    // to the same depth.
    for (int i = 0; i < WireCodec::MAX_DEPTH + 2; ++i) nested = WireValue(WireArray{nested});
    EXPECT_THROW(WireCodec::Encode(nested), std::runtime_error);
}

TEST(RoomMessageCodec, MessagesRoundTripAndMalformedOnesAreRefused) {
    namespace Msg = RoomMessages;
    Msg::Call call{.ViewId = 1001, .Method = "OnChangeHealthNetwork", .To = 1, .Arguments = {int32_t{3001}, -20.0f}, .SentTime = 4.5};
    auto bytes = RoomMessage::Encode(call);
    auto back = RoomMessage::Decode(bytes);
    ASSERT_TRUE(back);
    // Get gives a pointer, which has to be checked before the comparison dereferences it.
    ASSERT_NE(back->Get<Msg::Call>(), nullptr);
    EXPECT_EQ(*back->Get<Msg::Call>(), call);
    EXPECT_EQ(back->Encode(), bytes);

    auto wrongType = bytes;
    wrongType[1] = static_cast<uint8_t>(WireType::Float);  // the view id's tag: same size, wrong type
    auto missingField = RoomMessage::Encode(Msg::Destroy{.ViewId = 5});
    // Leaves only the kind byte, so the view id is missing altogether.
    missingField.resize(1);
    auto extra = bytes;
    extra.push_back(0);
    // A Destroy that carries a string where its view id goes.
    std::vector<uint8_t> stringForInt = {static_cast<uint8_t>(RoomMessage::Kind::Destroy)};
    WireCodec::Append(stringForInt, WireValue(std::string("5")));
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        const char* Reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"unknown kind", Bytes({250}), "unknown message kind"},
        {"a kind between the client's and the server's", Bytes({40}), "unknown message kind 40"},
        {"field of the wrong type", wrongType, "Call field 0 is float, expected int"},
        {"a string for an int", stringForInt, "Destroy field 0 is string, expected int"},
        {"missing field", missingField, "truncated"},
        {"trailing bytes", extra, "trailing"},
        {"too large", std::vector<uint8_t>(WireCodec::MAX_MESSAGE_BYTES + 1, 1), "too large"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_FALSE(RoomMessage::Decode(c.Bytes, &error)) << c.Name;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
    }
    // The codec's bounds hold on the sending side too.
    EXPECT_THROW(RoomMessage::Encode(Msg::JoinRoom{.Name = std::string(WireCodec::MAX_STRING_BYTES + 1, 'x')}), std::runtime_error);
    // The elements are default nulls, so the count alone breaks the limit.
    EXPECT_THROW(RoomMessage::Encode(Msg::Stream{.ViewId = 1, .Values = WireArray(WireCodec::MAX_ARRAY_LENGTH + 1)}), std::runtime_error);
}

TEST(RoomMessageCodec, EveryKindRoundTripsWithItsNameAndFirstByte) {
    namespace Msg = RoomMessages;
    // Fields that are not named keep their struct defaults, and those must survive the round trip
    // as well.
    std::vector<RoomMessage> messages = {
        Msg::Hello{.AppVersion = "1", .Nickname = "n", .UserId = "u", .Region = "eu", .ProtocolVersion = ROOM_PROTOCOL_VERSION},
        Msg::CreateRoom{.Name = "r", .MaxPlayers = 4, .Properties = {{"rmTp", int32_t{1}}}, .ListedProperties = {"rmTp"}},
        Msg::JoinRandom{.Filter = {{"rmTp", int32_t{1}}}, .ExpectedMaxPlayers = 4, .Mode = 1, .ExpectedUsers = {"a", "b"}},
        Msg::SendEvent{.Code = 3, .Content = WireTable{{"k", Vector3(1, 2, 3)}}, .To = 2, .TargetActor = 5},
        Msg::Instantiated{.Template = "T", .Position = Vector3(1, 2, 3), .Data = {std::string("x")}, .ViewIds = {1001, 1002}},
        Msg::JoinedRoom{.Name = "r", .LocalActor = 2, .Actors = {1, 2}, .Nicknames = {"a", "b"}, .UserIds = {"", "b"},
                        .Inactive = {0, 1}, .ServerTime = 3.5},
        Msg::LeftRoom{},
        Msg::Event{.Code = 1, .Content = WireValue(), .Sender = 2},
        Msg::Pong{.ClientClock = 1.25, .ServerTime = 7.5},
    };
    for (auto& message : messages) {
        auto bytes = message.Encode();
        // Guards the read of the first byte below.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], static_cast<uint8_t>(message.Op()));
        std::string error;
        auto back = RoomMessage::Decode(bytes, &error);
        ASSERT_TRUE(back) << RoomMessage::KindName(message.Op()) << ": " << error;
        EXPECT_EQ(*back, message) << RoomMessage::KindName(message.Op());
    }
    // The wire form is the kind's byte, then each field as a tagged value in the struct's order.
    auto call = RoomMessage::Encode(Msg::Call{.ViewId = 1001, .Method = "N", .To = 1, .Arguments = {}, .SentTime = 4.5});
    // Read in order: kind 6; int 1001 as E9 03 00 00; string "N" with length 1; byte 1 for To; an
    // int 0 and a false bool, both left at their defaults; an empty mixed array; and the double
    // 4.5, which is 0x4012000000000000 with its lowest byte first. A change here means that
    // existing peers no longer understand the message.
    EXPECT_EQ(call, Bytes({6, 3, 0xE9, 0x03, 0, 0, 6, 1, 0, 0, 0, 'N', 2, 1, 3, 0, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0,
                           0, 0x12, 0x40}));
    EXPECT_STREQ(RoomMessage::KindName(RoomMessage::Kind::JoinedRoom), "JoinedRoom");
    EXPECT_STREQ(RoomMessage::KindName(static_cast<RoomMessage::Kind>(40)), "unknown");
}

TEST(RoomMessageCodec, RandomBytesNeverCrashAndWhatDecodesIsCanonical) {
    // The fixed seed gives the same 20000 inputs on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    auto valid = RoomMessage::Encode(RoomMessages::Instantiated{.Template = "PlayerCharacter",
                                                                .Position = Vector3(1, 2, 3),
                                                                .Data = {std::string("Falcon"), int32_t{2}, int32_t{1}, int32_t{77}},
                                                                .ViewIds = {1001},
                                                                .Creator = 1,
                                                                .Sender = 1,
                                                                .ByMaster = true,
                                                                .SentTime = 2.0});
    int decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> bytes;
        // Even rounds are noise of 0 to 63 bytes, odd rounds are damaged copies of a valid
        // message, which get much deeper into the decoder.
        if (round % 2 == 0) {
            bytes.resize(random() % 64);
            for (auto& b : bytes) b = static_cast<uint8_t>(random());
            // A first byte below 100 hits a given kind such as 6 once in 100 tries rather than
            // once in 256, so more of the noise gets past the kind check.
            if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(random() % 100);
        } else {
            // A valid message with a few bytes flipped.
            bytes = valid;
            // Makes one to three changes. The mask is 1 to 255, never 0, so each one alters its
            // byte, though two that land on the same byte can cancel out.
            for (int flips = 1 + random() % 3; flips > 0; --flips) bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        auto message = RoomMessage::Decode(bytes);
        if (!message) continue;
        ++decoded;
        // Accepted bytes must be the one form the encoder would write. This is why a bool byte of
        // 2 has to be refused: read as true, it would come back as 1.
        EXPECT_EQ(message->Encode(), bytes);
    }
    // Without this the test would also pass if every input were refused and the comparison above
    // never ran.
    EXPECT_GT(decoded, 0);
}
