// The stop of a thread of the module's own that works on database sessions it opens itself
// (the reservation of message ids ahead, the beats of the requests being sent). The module's
// unload and the process's exit stop such a thread within a bound: the sockets of the MySQL
// sessions it has open are shut down, so a statement under way returns at once (as on a lost
// session) however long the server or the network would keep it, and no session opens on the
// thread after that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace htsys::db {

class Connection;

// How long a stop waits for its thread: a connect under way (at most its connect time-out)
// may outlast it; the thread is then left to end on its own.
constexpr std::chrono::milliseconds ThreadStopBound{2000};

class ThreadStop
{
public:
    // Binds the calling thread to the stop for the scope's life and names the thread for it (as
    // the system lists it, at most 15 characters); at its end the thread takes the process's
    // name. The scope's end tells the stopper the thread is done: declare it first in the
    // thread's function.
    class Scope
    {
    public:
        Scope(std::shared_ptr<ThreadStop> stop, const char *threadName);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<ThreadStop> stop;
    };

    // The stop the calling thread is bound to, or null.
    static std::shared_ptr<ThreadStop> current();

    // Asks the thread to end: shuts down its sessions' sockets and refuses new sessions.
    void request();
    bool requested() const;

    // The thread frees the connections it opened through free, during which its stopper waits
    // beyond the bound; false (free not run) once the stopper has given up waiting for it: the
    // process may be past the point where they can be freed, and the thread leaves them.
    bool release(const std::function<void()> &free);

    // Requests the stop and waits for the thread, at most bound (longer only while it frees
    // its connections). True when it is done and can be joined; false when it has been given up.
    bool stopWithin(std::chrono::milliseconds bound);

private:
    friend class Connection;
    // A session the bound thread opened on a socket: kept as a duplicate of its descriptor, so
    // that shutting it down never reaches a descriptor the client library closed and the
    // system handed to another file. False (nothing kept) when the stop was requested.
    bool admit(const Connection *session, int socket);
    void forget(const Connection *session);

    mutable std::mutex lock;
    std::condition_variable ended;
    bool stopRequested = false, releasing = false, givenUp = false, done = false;
    std::map<const Connection *, int> sockets;
};

// Runs a stop when the process's static objects are destroyed, in their order: made as a
// function's static beside the object whose thread it stops, which itself is never destroyed
// (a thread given up on may still use it).
class StopAtExit
{
public:
    explicit StopAtExit(void (*stop)())
        : stop(stop)
    {}
    ~StopAtExit() { stop(); }
    StopAtExit(const StopAtExit &) = delete;
    StopAtExit &operator=(const StopAtExit &) = delete;

private:
    void (*stop)();
};

// Stops the thread and joins it within ThreadStopBound; a thread not done by then is detached
// and ends on its own (it holds what it uses: its stop and its connections).
void stopThread(std::thread &thread, ThreadStop &stop);

} // namespace htsys::db
