#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads one HTTP/1.1 request at a time from bytes as they arrive, within
// fixed bounds: the request line and headers together, and the body however
// it is sent (Content-Length or chunked). It refuses as soon as a bound is
// passed, so an oversized body is never held: 413 for a body past the limit,
// 431 for headers past theirs, 400 for anything malformed or ambiguous (a
// Content-Length that is not a plain number, two that differ, a length
// beside Transfer-Encoding, a coding other than chunked, a broken chunk).
// Bytes after a complete request stay for the next one.
class HttpRequestReader {
public:
    struct Limits {
        size_t MaxHeaderBytes = 16 * 1024;
        size_t MaxBodyBytes = 256 * 1024;
    };
    struct Request {
        std::string Method;
        std::string Target;
        // Names in lower case, in the order sent.
        std::vector<std::pair<std::string, std::string>> Headers;
        std::string Body;
        bool KeepAlive = true;

        // The value of the first header of that (lower-case) name, or empty.
        std::string Header(std::string_view name) const;
    };
    enum class State { NeedMore, Done, Failed };

    explicit HttpRequestReader(Limits limits) : limits_(limits) {}

    // Takes more bytes; Done when a whole request is in Current(), Failed when the request is refused.
    State Feed(std::string_view bytes);
    // Starts the next request with whatever bytes followed the last one.
    State Next();

    State Current() const { return state_; }
    const Request& Taken() const { return request_; }
    // Why a request was refused: the status to answer with and a short text.
    int FailureStatus() const { return failureStatus_; }
    const std::string& FailureMessage() const { return failureMessage_; }
    // True once any byte of the current request has arrived.
    bool Started() const { return !buffer_.empty() || phase_ != Phase::Head; }

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    State Parse();
    State Fail(int status, std::string message);
    State ParseHead(std::string_view head);
    // The next CRLF-ended line of buffer_, or false when it has not arrived.
    bool TakeLine(std::string& line, size_t limit, int tooLongStatus);

    Limits limits_;
    std::string buffer_;
    Phase phase_ = Phase::Head;
    State state_ = State::NeedMore;
    Request request_;
    size_t bodyLeft_ = 0;
    size_t trailerBytes_ = 0;
    int failureStatus_ = 0;
    std::string failureMessage_;
};
