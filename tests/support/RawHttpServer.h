// A loopback HTTP peer that misbehaves on purpose: it answers the bytes it is given
// whatever they are, closes or resets the connection after reading a request, or lets
// connections wait in a full queue without accepting them. For the transport's failure
// cases that a well-formed platform never produces.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace htsys::test {

class RawHttpServer
{
public:
    enum class Behaviour {
        Answer,             // status line, headers and the given body, then close
        AnswerKeepingAlive, // as Answer, then waits for more requests on the same connection
        CloseAfterRequest,  // read the whole request, close without a byte of answer
        ResetAfterRequest,  // read the whole request, reset the connection
        NeverAccept,        // a full accept queue: connecting times out
    };

    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;

    // Listens on 127.0.0.1 at a free port; false when it could not.
    bool start(Behaviour behaviour);
    void stop();
    std::string url(const std::string &path = "/") const;

    // The answer of Behaviour::Answer and AnswerKeepingAlive.
    void setAnswer(std::string body, std::string contentType = "application/json;charset=utf-8",
                   int status = 200);
    // Requests read so far (whole requests, headers and body).
    int requestCount() const { return requests.load(); }
    // Connections accepted so far.
    int connectionCount() const { return connections.load(); }

private:
    void serve();

    Behaviour mode = Behaviour::Answer;
    int listener = -1;
    int port = 0;
    int fillers[4] = {-1, -1, -1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    std::atomic<int> connections{0};
    mutable std::mutex mutex;
    std::string body, contentType;
    int status = 200;
};

} // namespace htsys::test
