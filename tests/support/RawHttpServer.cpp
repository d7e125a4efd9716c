/*
 * Runs an HTTP peer on a loopback port that the kernel chooses. start binds and listens and,
 * except in NeverAccept mode, runs serve on its own thread. serve accepts one connection at a
 * time, reads whole requests with readRequest and acts by the mode; the answer is guarded by the
 * mutex that setAnswer also takes. stop raises the stopping flag, joins the thread and closes
 * every socket, setting each descriptor to -1 so that a second call, as from the destructor,
 * closes nothing twice.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace htsys::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads one request: the headers, then Content-Length bytes of body. False on a
// connection closed before the request was whole.
bool readRequest(int fd)
{
    std::string data;
    char buf[65536];
    size_t bodyStart = std::string::npos;
    size_t length = 0;
    for (;;) {
        // The request is whole once the header end is found and the buffered bytes reach it plus
        // Content-Length. Headers ending at offset 100 give bodyStart 104, and with a length of 20
        // the request is whole at 124 bytes; a request without the header counts as having no
        // body.
        if (bodyStart != std::string::npos && data.size() >= bodyStart + length)
            return true;
        pollfd p{fd, POLLIN, 0};
        // Five seconds without data count as a connection that will not finish.
        if (poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        data.append(buf, size_t(n));
        if (bodyStart == std::string::npos) {
            const size_t end = data.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            bodyStart = end + 4;
            std::string headers = data.substr(0, end);
            for (auto &c : headers)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t at = headers.find("content-length:");
            if (at != std::string::npos)
                length = size_t(std::strtoull(headers.c_str() + at + 15, nullptr, 10));
        }
    }
}

void sendAll(int fd, const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL keeps a peer that has gone away from raising SIGPIPE; any error ends the
        // send silently.
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

} // namespace

RawHttpServer::RawHttpServer() = default;

RawHttpServer::~RawHttpServer()
{
    stop();
}

bool RawHttpServer::start(Behaviour behaviour)
{
    mode = behaviour;
    listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    // Port 0 lets the kernel pick a free port, which getsockname then reads back for url().
    sockaddr_in address = loopback(0);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, behaviour == Behaviour::NeverAccept ? 0 : 16) != 0)
        return false;
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
    port = ntohs(address.sin_port);
    if (behaviour == Behaviour::NeverAccept) {
        // The queue of a backlog of 0 holds one connection; the kernel drops the SYNs of
        // further ones, so their connect waits until the client gives up.
        for (int &filler : fillers) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in to = loopback(port);
            connect(filler, reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
        // A 100 ms pause gives the filler handshakes time to fill the queue before a test
        // connects; no serving thread is started in this mode.
        usleep(100000);
        return true;
    }
    thread = std::thread([this] { serve(); });
    return true;
}

void RawHttpServer::stop()
{
    // This is set before the join: serve checks it between polls of at most 50 ms and after each
    // request.
    stopping = true;
    if (thread.joinable())
        thread.join();
    for (int &filler : fillers) {
        if (filler >= 0)
            close(filler);
        filler = -1;
    }
    // The listener is closed only after the join, so serve never polls a closed listener.
    if (listener >= 0)
        close(listener);
    listener = -1;
}

std::string RawHttpServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void RawHttpServer::setAnswer(std::string answer, std::string type, int code)
{
    std::lock_guard lock(mutex);
    body = std::move(answer);
    contentType = std::move(type);
    status = code;
}

void RawHttpServer::serve()
{
    while (!stopping) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++connections;
        const bool keepAlive = mode == Behaviour::AnswerKeepingAlive;
        while (!stopping && readRequest(fd)) {
            ++requests;
            // CloseAfterRequest takes neither branch: the request is read and the connection is
            // closed with no answer.
            if (mode == Behaviour::Answer || keepAlive) {
                // The body is sent as it is held: a large answer is not copied.
                std::lock_guard lock(mutex);
                sendAll(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: "
                                + contentType + "\r\nContent-Length: " + std::to_string(body.size())
                                + (keepAlive ? "\r\nConnection: keep-alive\r\n\r\n"
                                             : "\r\nConnection: close\r\n\r\n"));
                sendAll(fd, body);
            } else if (mode == Behaviour::ResetAfterRequest) {
                const linger noLinger{1, 0};
                // A linger of zero seconds makes the close below reset the connection instead of
                // ending it normally.
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
            }
            if (!keepAlive)
                break;
        }
        close(fd);
    }
}

} // namespace htsys::test
