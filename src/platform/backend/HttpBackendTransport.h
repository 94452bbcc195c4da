#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/backend/BackendTransport.h"

// Sends the client's requests to zonefall-server's backend over HTTP, one at
// a time and in order, on a thread of its own; a request that gets no answer
// is answered as unreachable.
class HttpBackendTransport : public BackendTransport {
public:
    static constexpr size_t MAX_ANSWER_BYTES = 4 * 1024 * 1024;

    HttpBackendTransport(std::string host, int port, int timeoutSeconds = 10);
    ~HttpBackendTransport() override;
    void Send(BackendRequest request, Done done) override;

private:
    struct Job {
        BackendRequest Request;
        Done Answer;
    };
    void Work();

    std::string host_;
    int port_;
    int timeoutSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};
