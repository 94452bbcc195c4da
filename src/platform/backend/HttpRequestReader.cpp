/*
 * Turns a stream of bytes into requests with a small state machine. Feed appends to buffer_ and
 * Parse works through the phases, each taking its bytes off the front of the buffer and leaving
 * state_ at NeedMore when too few have arrived. ParseHead checks the request line and headers and
 * picks the phase that reads the body, if there is one. After Done the caller reads Taken() and
 * calls Next to go on; after Failed the reader stays failed.
 */
#include "platform/backend/HttpRequestReader.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t MAX_TARGET = 8 * 1024;
constexpr size_t MAX_CHUNK_LINE = 1024;

// Checks a header name: controls, spaces, non-ASCII bytes and separators are refused, so "Host :"
// with a space before the colon fails.
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || std::string_view("\"(),/:;<=>?@[\\]{}").find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast matters because std::tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Compares exactly against stored lower-case names, so asking for "Content-Type" finds nothing
// while "content-type" does.
std::string HttpRequestReader::Request::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers)
        if (key == name) return value;
    return "";
}

// Returns Failed so that a caller can record the reason and leave in one statement. Feed and Next
// both return early in this state, so the first reason stays.
HttpRequestReader::State HttpRequestReader::Fail(int status, std::string message) {
    failureStatus_ = status;
    failureMessage_ = std::move(message);
    return state_ = State::Failed;
}

HttpRequestReader::State HttpRequestReader::Feed(std::string_view bytes) {
    if (state_ == State::Failed) return state_;
    buffer_.append(bytes);
    // Once a request is Done, new bytes are only kept in the buffer; parsing them now would change
    // the request the caller is still reading.
    return state_ == State::Done ? state_ : Parse();
}

// Call it after Done, since it forgets the progress of the current request. The buffer is kept, so
// if the next request has already arrived whole, this returns Done without another Feed.
HttpRequestReader::State HttpRequestReader::Next() {
    if (state_ == State::Failed) return state_;
    request_ = Request{};
    phase_ = Phase::Head;
    bodyLeft_ = 0;
    trailerBytes_ = 0;
    state_ = State::NeedMore;
    return Parse();
}

// False means either that the line is incomplete or that it was refused. Callers return state_ in
// both cases, which Fail has already set for the second.
bool HttpRequestReader::TakeLine(std::string& line, size_t limit, int tooLongStatus) {
    size_t end = buffer_.find("\r\n");
    if (end == std::string::npos) {
        if (buffer_.size() > limit) Fail(tooLongStatus, "a line of the request is too long");
        return false;
    }
    if (end > limit) {
        Fail(tooLongStatus, "a line of the request is too long");
        return false;
    }
    line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return true;
}

HttpRequestReader::State HttpRequestReader::Parse() {
    while (state_ == State::NeedMore) {
        switch (phase_) {
            case Phase::Head: {
                size_t end = buffer_.find("\r\n\r\n");
                if (end == std::string::npos) {
                    if (buffer_.size() > limits_.MaxHeaderBytes) return Fail(431, "the request's headers are too large");
                    return state_;
                }
                // The limit counts the closing blank line too: with 16384 bytes allowed, a head of
                // 16380 plus its 4 end bytes passes and one of 16381 is refused.
                if (end + 4 > limits_.MaxHeaderBytes) return Fail(431, "the request's headers are too large");
                std::string head = buffer_.substr(0, end);
                buffer_.erase(0, end + 4);
                // ParseHead has set the next phase or Done; the loop condition then decides
                // whether to go on.
                if (ParseHead(head) == State::Failed) return state_;
                break;
            }
            // A plain body and a chunk's data are copied the same way, as far as they have
            // arrived: with 10 bytes left and 4 in the buffer, 4 are moved and 6 remain for the
            // next Feed.
            case Phase::Body:
            case Phase::ChunkData: {
                size_t take = std::min(bodyLeft_, buffer_.size());
                request_.Body.append(buffer_, 0, take);
                buffer_.erase(0, take);
                bodyLeft_ -= take;
                if (bodyLeft_ > 0) return state_;
                if (phase_ == Phase::Body) return state_ = State::Done;
                phase_ = Phase::ChunkEnd;
                break;
            }
            case Phase::ChunkSize: {
                std::string line;
                if (!TakeLine(line, MAX_CHUNK_LINE, 400)) return state_;
                // Drops a chunk extension after ";". Without one, find gives npos and the whole
                // line is kept.
                std::string_view size = std::string_view(line).substr(0, line.find(';'));
                size = Trim(size);
                // Fifteen hex digits are 60 bits, so the sum below cannot overflow a 64-bit
                // size_t.
                if (size.empty() || size.size() > 15) return Fail(400, "a chunk size is malformed");
                size_t value = 0;
                for (char c : size) {
                    if (!std::isxdigit(static_cast<unsigned char>(c))) return Fail(400, "a chunk size is malformed");
                    // Each digit shifts the value by four bits: "1a" gives 1, then 1 * 16 + 10 =
                    // 26.
                    value = value * 16 + static_cast<size_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
                }
                if (value == 0) {
                    phase_ = Phase::Trailers;
                    break;
                }
                // Subtracting avoids an overflow that adding the sizes could cause. The body never
                // exceeds the limit here, because each earlier chunk passed this check. With a
                // limit of 1000 and 900 bytes read, a chunk of 100 passes and 101 is refused.
                if (value > limits_.MaxBodyBytes - request_.Body.size()) return Fail(413, "the request body is too large");
                bodyLeft_ = value;
                phase_ = Phase::ChunkData;
                break;
            }
            case Phase::ChunkEnd: {
                if (buffer_.size() < 2) return state_;
                // Data longer than its announced size shows up here, as other bytes stand where
                // the CRLF belongs.
                if (buffer_.compare(0, 2, "\r\n") != 0) return Fail(400, "a chunk does not end where its size says");
                buffer_.erase(0, 2);
                phase_ = Phase::ChunkSize;
                break;
            }
            // Trailers are read and dropped, not added to Headers. Each line is bounded by
            // TakeLine and their sum by trailerBytes_, so many short lines cannot go on without
            // end.
            case Phase::Trailers: {
                std::string line;
                if (!TakeLine(line, limits_.MaxHeaderBytes, 431)) return state_;
                if (line.empty()) return state_ = State::Done;
                trailerBytes_ += line.size() + 2;
                if (trailerBytes_ > limits_.MaxHeaderBytes) return Fail(431, "the request's trailers are too large");
                break;
            }
        }
    }
    return state_;
}

HttpRequestReader::State HttpRequestReader::ParseHead(std::string_view head) {
    // A client may send empty lines before a request.
    while (head.substr(0, 2) == "\r\n") head.remove_prefix(2);
    for (char c : head)
        if (c == '\0') return Fail(400, "the request holds a NUL byte");
    // The lines are views into head, which the caller keeps alive during this call. The loop adds
    // at least one, so lines[0] exists.
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        size_t end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    std::string_view first = lines[0];
    size_t space1 = first.find(' ');
    size_t space2 = space1 == std::string_view::npos ? space1 : first.find(' ', space1 + 1);
    // Exactly two spaces are allowed. In "GET /a HTTP/1.1" they stand at 3 and 6, so the target
    // starts at 4 and is 6 - 3 - 1 = 2 characters long.
    if (space2 == std::string_view::npos || first.find(' ', space2 + 1) != std::string_view::npos)
        return Fail(400, "the request line is malformed");
    std::string_view method = first.substr(0, space1);
    std::string_view target = first.substr(space1 + 1, space2 - space1 - 1);
    std::string_view version = first.substr(space2 + 1);
    if (method.empty() || method.size() > 16 || !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return Fail(400, "the request method is malformed");
    if (target.empty() || target.front() != '/' || target.size() > MAX_TARGET)
        return Fail(400, "the request target is malformed");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127) return Fail(400, "the request target is malformed");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return Fail(400, "the HTTP version is not 1.0 or 1.1");
    request_.Method = method;
    request_.Target = target;

    std::string length;
    bool chunked = false;
    // HTTP/1.0 closes by default and HTTP/1.1 stays open; a Connection header below can change
    // either.
    bool close = version == "HTTP/1.0";
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return Fail(400, "a header line is malformed");
        std::string name = Lower(line.substr(0, colon));
        std::string_view value = Trim(line.substr(colon + 1));
        // The head was split at CRLF pairs, so a lone CR or LF can still be inside a value and is
        // refused here.
        for (char c : value)
            if (c == '\r' || c == '\n' || c == '\0') return Fail(400, "a header value is malformed");
        if (name == "content-length") {
            // Eighteen digits fit in 64 bits, so std::stoull below cannot throw for this text.
            if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return Fail(400, "the Content-Length is not a plain number");
            // Repeats are compared as text: "5" twice is accepted, "5" and "05" are refused.
            if (!length.empty() && length != value) return Fail(400, "the request has two different Content-Length headers");
            length = value;
        } else if (name == "transfer-encoding") {
            // Refuses a second Transfer-Encoding header as well as lists such as "gzip, chunked".
            if (chunked || Lower(value) != "chunked") return Fail(400, "only one chunked Transfer-Encoding is understood");
            chunked = true;
        } else if (name == "connection") {
            std::string option = Lower(value);
            if (option == "close") close = true;
            else if (option == "keep-alive" && version == "HTTP/1.0") close = false;
        }
        request_.Headers.emplace_back(std::move(name), std::string(value));
    }
    request_.KeepAlive = !close;
    // With both headers present, two readers could disagree on where the body ends and the next
    // request begins.
    if (chunked && !length.empty()) return Fail(400, "the request has both a Content-Length and a Transfer-Encoding");
    if (chunked) {
        phase_ = Phase::ChunkSize;
        return state_;
    }
    // A request with neither header has no body and is Done at once.
    size_t bytes = length.empty() ? 0 : std::stoull(length);
    if (bytes > limits_.MaxBodyBytes) return Fail(413, "the request body is too large");
    if (bytes == 0) return state_ = State::Done;
    bodyLeft_ = bytes;
    phase_ = Phase::Body;
    return state_;
}
