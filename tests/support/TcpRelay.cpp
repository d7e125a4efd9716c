/*
 * Runs a loopback TCP relay on its own thread. The constructor binds a free port and starts run(),
 * which accepts clients, opens a server connection for each passed one, and copies bytes both ways
 * while recording what each client sent. The test thread and the worker share the links, the
 * pending rules and the quitting flag under one mutex, and a self-pipe wakes the worker's poll.
 * Links are kept in order of arrival and never removed, so an index names the same connection for
 * the relay's lifetime.
 */
#include "TcpRelay.h"

#include <QRegularExpression>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace htsys::test {

namespace {

// Writes all of it to a blocking socket; false when the peer went.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE. A partial
        // send advances the pointer and loops.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// What the relay writes goes at once, as the server's own writes do (no wait for an
// acknowledgement of what went before).
int sendingAtOnce(int fd)
{
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
        return sendingAtOnce(fd);
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

TcpRelay::TcpRelay(int serverPort, Rule rule)
    : serverPort(serverPort)
    , rule(std::move(rule))
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // Binding port 0 lets the kernel pick a free port, which getsockname reads back into at.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0
        || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) != 0) {
        // The listener stays -1, so ok() is false and no worker starts.
        if (fd >= 0)
            ::close(fd);
        return;
    }
    listener = fd;
    listenPort = ntohs(at.sin_port);
    worker = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    {
        std::lock_guard guard(lock);
        // The flag is set under the lock and the pipe is written afterwards, so the worker sees
        // the flag at the top of its next loop instead of sleeping in poll.
        quitting = true;
    }
    wake();
    // The worker is joined before any descriptor is closed, so it never polls a number that was
    // closed and reused.
    if (worker.joinable())
        worker.join();
    for (auto &link : links)
        close(*link);
    for (int fd : {listener, wakeRead, wakeWrite})
        if (fd >= 0)
            ::close(fd);
}

QString TcpRelay::through(const QString &connectionString) const
{
    QString s = connectionString;
    s.replace(QRegularExpression(QStringLiteral("Port=\\d+")),
              QStringLiteral("Port=%1").arg(listenPort));
    return s;
}

int TcpRelay::made() const
{
    std::lock_guard guard(lock);
    return int(links.size());
}

QByteArray TcpRelay::sent(int index) const
{
    std::lock_guard guard(lock);
    return index >= 0 && size_t(index) < links.size() ? links[size_t(index)]->sent : QByteArray();
}

int TcpRelay::timesSent(int index, const QByteArray &text) const
{
    return int(sent(index).count(text));
}

void TcpRelay::cutWhenSent(int index, const QByteArray &text)
{
    whenSent(index, {text, Then::Cut, {}});
}

void TcpRelay::holdWhenSent(int index, const QByteArray &text)
{
    whenSent(index, {text, Then::Hold, {}});
}

void TcpRelay::holdAnswerWhenSent(int index, const QByteArray &text)
{
    whenSent(index, {text, Then::HoldAnswer, {}});
}

void TcpRelay::failWhenSent(int index, const QByteArray &text, int code, const QByteArray &message)
{
    // An ERR packet: 0xff, the code (two bytes, low first), '#', the SQL state, the message.
    QByteArray failure("\xff");
    // Code 1146 (0x047A) gives the bytes 0x7A, then 0x04.
    failure += char(code & 0xff);
    failure += char((code >> 8) & 0xff);
    failure += "#HY000" + message;
    whenSent(index, {text, Then::Fail, failure});
}

void TcpRelay::whenSent(int index, WhenSent rule)
{
    std::lock_guard guard(lock);
    // A rule for a connection not yet accepted waits in pending until the connection with that
    // index arrives. A new rule replaces the link's earlier one.
    if (size_t(index) < links.size())
        links[size_t(index)]->when = std::move(rule);
    else
        pending.emplace_back(index, std::move(rule));
}

void TcpRelay::cut(int index)
{
    {
        std::lock_guard guard(lock);
        if (size_t(index) >= links.size())
            return;
        // Both ways end at once; the relay's thread then closes it.
        Link &link = *links[size_t(index)];
        ::shutdown(link.client, SHUT_RDWR);
        if (link.server >= 0)
            ::shutdown(link.server, SHUT_RDWR);
    }
    wake();
}

void TcpRelay::sendToClient(int index, const QByteArray &bytes)
{
    std::lock_guard guard(lock);
    if (size_t(index) < links.size() && links[size_t(index)]->client >= 0)
        writeAll(links[size_t(index)]->client, bytes.constData(), size_t(bytes.size()));
}

void TcpRelay::wake()
{
    if (wakeWrite >= 0) {
        const char c = 0;
        // The pipe is non-blocking, so a full pipe drops the byte without stalling, and one byte
        // is enough to wake the worker.
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &c, 1);
    }
}

void TcpRelay::close(Link &link)
{
    for (int *fd : {&link.client, &link.server})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void TcpRelay::run()
{
    char buffer[65536];
    for (;;) {
        // Slots 0 and 1 are always the listener and the wake pipe. owners runs parallel to fds and
        // names each later slot's link and whether it is the client side.
        std::vector<pollfd> fds{{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        std::vector<std::pair<Link *, bool>> owners{{nullptr, false}, {nullptr, false}};
        {
            std::lock_guard guard(lock);
            if (quitting)
                return;
            for (auto &link : links) {
                if (link->client < 0)
                    continue;
                // A held connection is read too, so that its client's close is seen.
                fds.push_back({link->client, POLLIN, 0});
                owners.emplace_back(link.get(), true);
                if (link->server >= 0) {
                    fds.push_back({link->server, POLLIN, 0});
                    owners.emplace_back(link.get(), false);
                }
            }
        }
        // Without a timeout, poll sleeps until a socket or the pipe is ready. An interrupted poll
        // just rebuilds the set.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents) {
            // Drains all wake bytes so poll does not stay ready. The read stops once the
            // non-blocking pipe is empty.
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const int client = sendingAtOnce(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            if (client >= 0) {
                auto link = std::make_unique<Link>();
                link->client = client;
                std::lock_guard guard(lock);
                const int index = int(links.size());
                link->treat = rule ? rule(index) : Treat::Pass;
                for (auto it = pending.begin(); it != pending.end();)
                    if (it->first == index) {
                        link->when = std::move(it->second);
                        it = pending.erase(it);
                    } else {
                        ++it;
                    }
                // A refused or unconnectable link is still stored, closed, so later indexes and
                // made() count it. A Hang link gets no server connection, so its client never sees
                // a greeting.
                if (link->treat == Treat::Refuse)
                    close(*link);
                else if (link->treat == Treat::Pass && (link->server = connectTo(serverPort)) < 0)
                    close(*link);
                links.push_back(std::move(link));
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // The pointer stays valid because links hold unique_ptrs that are never removed. A
            // side closed since poll reads as -1 and is skipped.
            Link &link = *owners[i].first;
            const bool fromClient = owners[i].second;
            std::lock_guard guard(lock);
            const int from = fromClient ? link.client : link.server;
            if (from < 0)
                continue;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(link);
                continue;
            }
            if (fromClient) {
                link.sent.append(buffer, qsizetype(n));
                // The text is sought within this single read only. std::exchange takes the rule
                // out so it fires once.
                if (!link.when.text.isEmpty()
                    && QByteArray::fromRawData(buffer, qsizetype(n)).contains(link.when.text)) {
                    const WhenSent when = std::exchange(link.when, {});
                    if (when.then == Then::Cut) {
                        close(link);
                    } else if (when.then == Then::Hold) {
                        link.treat = Treat::Hang;
                    } else if (when.then == Then::HoldAnswer) {
                        link.treat = Treat::Hang;
                        if (!writeAll(link.server, buffer, size_t(n)))
                            close(link);
                    } else {
                        // The answer to the client's command is its packet number 1.
                        const qsizetype size = when.failure.size();
                        // Three bytes of payload length, low byte first, then sequence 1: a
                        // 20-byte failure gives 0x14 0x00 0x00 0x01.
                        QByteArray packet;
                        packet += char(size & 0xff);
                        packet += char((size >> 8) & 0xff);
                        packet += char((size >> 16) & 0xff);
                        packet += char(1);
                        packet += when.failure;
                        if (!writeAll(link.client, packet.constData(), size_t(packet.size())))
                            close(link);
                    }
                    // Skips forwarding, so under Cut, Hold and Fail the server never gets this
                    // data; HoldAnswer has already written it.
                    continue;
                }
            }
            // A held connection passes nothing more on, either way.
            if (link.treat == Treat::Hang)
                continue;
            const int to = fromClient ? link.server : link.client;
            if (!writeAll(to, buffer, size_t(n)))
                close(link);
        }
    }
}

} // namespace htsys::test
