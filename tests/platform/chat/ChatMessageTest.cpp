/*
 * Encodes chat messages and decodes them again, then checks that Decode gives nothing for bytes
 * that are damaged, too short or too long.
 */
#include <gtest/gtest.h>

#include "platform/chat/ChatMessage.h"

namespace {

TEST(ChatMessage, RoundTripsEveryKindWithItsNumberAndTexts) {
    ChatMessage message;
    message.Type = ChatMessage::Kind::Presence;
    message.Number = -7;
    // An empty text, one whose length does not fit in a single byte, and one with bytes outside
    // ASCII.
    message.Texts = {"user", "", std::string(3000, 'x'), "utf-8 \xc3\xa9"};
    auto decoded = ChatMessage::Decode(message.Encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Type, ChatMessage::Kind::Presence);
    EXPECT_EQ(decoded->Number, -7);
    EXPECT_EQ(decoded->Texts, message.Texts);
}

TEST(ChatMessage, RefusesMalformedBytes) {
    ChatMessage hello;
    hello.Texts = {"a", "b"};
    auto good = hello.Encode();
    auto truncated = good;
    truncated.pop_back();
    auto trailing = good;
    trailing.push_back(0);
    auto lengthPastEnd = good;
    // Byte 0 is the kind, byte 5 the count of texts, and byte 6 belongs to the length of the first
    // text, which is really one byte long.
    lengthPastEnd[6] = 0xff;
    auto tooManyTexts = good;
    tooManyTexts[5] = ChatMessage::MAX_TEXTS + 1;
    auto unknownKind = good;
    unknownKind[0] = 42;
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the header", {1, 0, 0}},
        {"truncated text", truncated},
        {"trailing bytes", trailing},
        {"a length past the end", lengthPastEnd},
        {"too many texts", tooManyTexts},
        {"unknown kind", unknownKind},
        {"oversized", std::vector<uint8_t>(ChatMessage::MAX_WIRE_BYTES + 1, 1)},
    };
    // The unchanged bytes must decode, or the refusals below would prove nothing about the damage.
    ASSERT_TRUE(ChatMessage::Decode(good));
    for (const auto& c : cases) EXPECT_FALSE(ChatMessage::Decode(c.Bytes)) << c.Name;
}

}  // namespace
