/*
 * Feeds raw HTTP bytes to an HttpRequestReader and checks the state it returns, the request it
 * hands over or the status it fails with. Each case starts a new reader with the same small
 * limits, so no case depends on the bytes of another. A finished request is read through Taken,
 * and Next then moves on to bytes that arrived after it. Failure is final: the reader stays Failed
 * whatever is fed later.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/HttpRequestReader.h"

namespace {

using State = HttpRequestReader::State;
// At most 1024 bytes of headers and 100 bytes of body, small enough for short literals to cross: a
// body of 100 is read, a length of 101 gets 413, and a header of 2000 gets 431.
constexpr HttpRequestReader::Limits LIMITS{1024, 100};

TEST(HttpRequestReader, ReadsBodiesOfEitherFormEvenByteByByte) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Body;
        bool KeepAlive;
    };
    const Case cases[] = {
        {"length", "POST /v1/x HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", "hello", true},
        {"no body", "GET /v1/x?a=1 HTTP/1.1\r\n\r\n", "", true},
        {"chunked", "POST /v1/x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n5;ext=1\r\nhello\r\n1\r\n!\r\n0\r\nTrailer: x\r\n\r\n",
         "hello!", true},
        {"close", "POST /v1/x HTTP/1.1\r\nConnection: close\r\nContent-Length: 2\r\n\r\nhi", "hi", false},
        {"1.0", "GET /v1/x HTTP/1.0\r\n\r\n", "", false},
        {"same length twice", "POST /v1/x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi", "hi", true},
        {"body at the limit", "POST /v1/x HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'b'), std::string(100, 'b'), true},
    };
    for (const auto& c : cases) {
        // Each case runs twice, in one piece and a byte at a time, as a socket may split a request
        // anywhere, even between a CR and its LF.
        for (bool trickle : {false, true}) {
            HttpRequestReader reader(LIMITS);
            State state = State::NeedMore;
            // Only the state after the last byte is kept, so Done must hold at that byte without
            // further input.
            if (trickle)
                for (char ch : c.Bytes) state = reader.Feed(std::string_view(&ch, 1));
            else
                state = reader.Feed(c.Bytes);
            ASSERT_EQ(state, State::Done) << c.Name << (trickle ? " by bytes: " : ": ") << reader.FailureMessage();
            EXPECT_EQ(reader.Taken().Body, c.Body) << c.Name;
            EXPECT_EQ(reader.Taken().KeepAlive, c.KeepAlive) << c.Name;
        }
    }
}

TEST(HttpRequestReader, KeepsTheBytesOfTheNextRequest) {
    HttpRequestReader reader(LIMITS);
    ASSERT_EQ(reader.Feed("POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\n1GET /b HTTP/1.1\r\nAuthorization: Bearer x\r\n\r\nPO"), State::Done);
    EXPECT_EQ(reader.Taken().Target, "/a");
    // The first Feed already held the whole second request, so Next finishes it without new input.
    ASSERT_EQ(reader.Next(), State::Done);
    EXPECT_EQ(reader.Taken().Target, "/b");
    EXPECT_EQ(reader.Taken().Header("authorization"), "Bearer x");
    // The two bytes left, PO, cannot make a request, yet Started tells this from a connection with
    // nothing pending.
    EXPECT_EQ(reader.Next(), State::NeedMore);
    EXPECT_TRUE(reader.Started());
}

TEST(HttpRequestReader, RefusesOversizedMalformedAndAmbiguousRequestsAsSoonAsItCan) {
    struct Case {
        const char* Name;
        std::string Bytes;
        int Status;
    };
    const std::string post = "POST /v1/x HTTP/1.1\r\n";
    // 0x40 is 64, so the first chunk fits in the limit of 100 and the second would make 128. The
    // case with a NUL gives its length, as a plain literal would end at the NUL.
    const Case cases[] = {
        {"length past the limit", post + "Content-Length: 101\r\n\r\n", 413},
        // Refused at the chunk that passes the limit, before its data or the end arrive.
        {"chunks past the limit", post + "Transfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'a') + "\r\n40\r\n", 413},
        {"huge chunk", post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n", 400},
        {"chunk size not hex", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk without its end", post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabcd", 400},
        {"endless chunk size line", post + "Transfer-Encoding: chunked\r\n\r\n" + std::string(2000, '1'), 400},
        {"two lengths", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"length list", post + "Content-Length: 5, 5\r\n\r\n", 400},
        {"negative length", post + "Content-Length: -1\r\n\r\n", 400},
        {"length with a sign", post + "Content-Length: +5\r\n\r\n", 400},
        {"length past 64 bits", post + "Content-Length: 99999999999999999999999\r\n\r\n", 400},
        {"empty length", post + "Content-Length:\r\n\r\n", 400},
        {"length and chunked", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"other coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 400},
        {"headers past the limit", post + "X: " + std::string(2000, 'x'), 431},
        {"folded header", post + "X: a\r\n  b\r\n\r\n", 400},
        {"space before colon", post + "Content-Length : 5\r\n\r\n", 400},
        {"bad request line", "POST /v1/x\r\n\r\n", 400},
        {"lower-case method", "post /v1/x HTTP/1.1\r\n\r\n", 400},
        {"absolute target", "GET http://x/v1 HTTP/1.1\r\n\r\n", 400},
        {"HTTP/2", "GET /v1/x HTTP/2.0\r\n\r\n", 400},
        {"NUL in a header", post + std::string("X: a\0b\r\n\r\n", 11), 400},
    };
    for (const auto& c : cases) {
        HttpRequestReader reader(LIMITS);
        EXPECT_EQ(reader.Feed(c.Bytes), State::Failed) << c.Name;
        EXPECT_EQ(reader.FailureStatus(), c.Status) << c.Name;
        EXPECT_FALSE(reader.FailureMessage().empty()) << c.Name;
        EXPECT_EQ(reader.Feed("more"), State::Failed) << c.Name;
    }
}

}  // namespace
