/*
 * Lets a module thread be stopped from outside. A Scope stores the thread's ThreadStop in a
 * thread-local, and admit and forget keep duplicated descriptors of its sessions' sockets. request
 * shuts all of those sockets down, and stopWithin then waits on the one mutex until the Scope's
 * destructor sets done. That wait is stretched only while release runs the thread's free, and once
 * stopWithin gives up, release no longer runs free. stopThread joins a thread that ended within
 * the bound and detaches one that did not.
 */
#include "ThreadStop.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace htsys::db {

namespace {
// Each thread has its own pointer, so current() gives a stop only on a thread inside a Scope.
thread_local std::shared_ptr<ThreadStop> boundStop;
} // namespace

ThreadStop::Scope::Scope(std::shared_ptr<ThreadStop> stop, const char *threadName)
    : stop(std::move(stop))
{
    boundStop = this->stop;
    pthread_setname_np(pthread_self(), threadName);
}

ThreadStop::Scope::~Scope()
{
    // The rest of the thread's end uses no session, yet may outlast the stopper's wait on a busy
    // machine: the thread gives up the module's name here, so a thread going by it is one that
    // may still use the client library.
    char processName[16] = {};
    // At most 15 characters are copied into the zeroed 16-byte buffer, so the name is cut to the
    // system's limit and stays terminated.
    std::strncpy(processName, program_invocation_short_name, sizeof processName - 1);
    pthread_setname_np(pthread_self(), processName);
    boundStop.reset();
    // Done is set last, after the renaming and the reset: the stopper may join the thread as soon
    // as it sees it.
    std::lock_guard guard(stop->lock);
    stop->done = true;
    stop->ended.notify_all();
}

std::shared_ptr<ThreadStop> ThreadStop::current()
{
    return boundStop;
}

void ThreadStop::request()
{
    std::lock_guard guard(lock);
    stopRequested = true;
    for (const auto &[session, socket] : sockets)
        ::shutdown(socket, SHUT_RDWR);
}

bool ThreadStop::requested() const
{
    std::lock_guard guard(lock);
    return stopRequested;
}

bool ThreadStop::release(const std::function<void()> &free)
{
    {
        std::lock_guard guard(lock);
        // givenUp is set by a stopWithin that returned false; free never runs after that.
        if (givenUp)
            return false;
        releasing = true;
    }
    free();
    std::lock_guard guard(lock);
    releasing = false;
    ended.notify_all();
    return true;
}

bool ThreadStop::stopWithin(std::chrono::milliseconds bound)
{
    request();
    std::unique_lock guard(lock);
    // The first wait is bounded. The second returns at once unless release is inside free, so only
    // free stretches the wait past the bound.
    ended.wait_for(guard, bound, [this] { return done; });
    ended.wait(guard, [this] { return done || !releasing; });
    // givenUp is set under the same lock release checks: a release either began before this and
    // was waited for, or it sees givenUp.
    givenUp = !done;
    return done;
}

bool ThreadStop::admit(const Connection *session, int socket)
{
    std::lock_guard guard(lock);
    if (stopRequested)
        return false;
    // The duplicate is not inherited across exec. If duplicating fails, the session is still
    // admitted but is not tracked, so request cannot shut it down.
    const int kept = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (kept >= 0)
        sockets[session] = kept;
    return true;
}

void ThreadStop::forget(const Connection *session)
{
    std::lock_guard guard(lock);
    const auto found = sockets.find(session);
    if (found == sockets.end())
        return;
    ::close(found->second);
    sockets.erase(found);
}

void stopThread(std::thread &thread, ThreadStop &stop)
{
    // A thread that is not joinable is neither asked to stop nor waited for.
    if (!thread.joinable())
        return;
    if (stop.stopWithin(ThreadStopBound))
        thread.join();
    else
        thread.detach();
}

} // namespace htsys::db
