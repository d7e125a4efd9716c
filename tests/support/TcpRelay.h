// A loopback relay in front of the test server: it counts the connections made through it, keeps
// what each client sent, and treats each connection as the test says: passed on to the server,
// held without a greeting (a server whose new connections hang), refused at once, cut when its
// client sends a given text (a session lost under a query), or answered with an error in the
// server's place (a query the server refused, the session going on).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace htsys::test {

class TcpRelay
{
public:
    enum class Treat { Pass, Hang, Refuse };
    // How the connection made `index`-th (from 0) is treated; every one is passed on without.
    using Rule = std::function<Treat(int index)>;

    explicit TcpRelay(int serverPort, Rule rule = {});
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    bool ok() const { return listener >= 0; }
    int port() const { return listenPort; }
    // The connection string with the relay's port in place of the server's.
    QString through(const QString &connectionString) const;

    // Connections made so far.
    int made() const;
    // What the client of the connection sent so far.
    QByteArray sent(int index) const;
    // How often the text occurs in what the client of the connection sent.
    int timesSent(int index, const QByteArray &text) const;
    // What the relay does, once, the first time the client of a connection sends the text
    // (checked on what each read brings, as a query arrives whole on loopback): cuts the
    // connection both ways (a session lost under a query); holds it, passing nothing more on
    // either way (a server that stalls); or answers with the MySQL error in the server's place,
    // which never sees that query (a query refused, the session going on); or passes it on and
    // holds what the server sends back from then on (a way back that stalls).
    void cutWhenSent(int index, const QByteArray &text);
    void holdWhenSent(int index, const QByteArray &text);
    void holdAnswerWhenSent(int index, const QByteArray &text);
    void failWhenSent(int index, const QByteArray &text, int code, const QByteArray &message);
    // Cuts the connection now.
    void cut(int index);
    // Sends the bytes to the connection's client now, as from the server.
    void sendToClient(int index, const QByteArray &bytes);

private:
    enum class Then { Cut, Hold, HoldAnswer, Fail };
    // A rule of what is done when a client sends a text.
    struct WhenSent
    {
        QByteArray text;
        Then then = Then::Cut;
        QByteArray failure; // Fail: the error packet's payload
    };
    struct Link
    {
        int client = -1;
        int server = -1;
        Treat treat = Treat::Pass;
        QByteArray sent;
        WhenSent when;
    };
    void whenSent(int index, WhenSent rule);
    void run();
    void close(Link &link);
    void wake();

    const int serverPort;
    const Rule rule;
    int listener = -1;
    int listenPort = 0;
    int wakeRead = -1, wakeWrite = -1;
    mutable std::mutex lock;
    std::vector<std::unique_ptr<Link>> links;
    std::vector<std::pair<int, WhenSent>> pending; // for connections not made yet
    bool quitting = false;
    std::thread worker;
};

} // namespace htsys::test
