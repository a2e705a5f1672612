/*
 * Relays one X client from a loopback TCP port to a local X server's Unix socket, slowing what the
 * client sends. open() claims the port, and the constructor starts a thread in carry(), which
 * accepts a single client and copies bytes both ways until a side closes. The destructor stops
 * that thread through stopping_.
 */
#include "slowlink.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace lumen::test {

namespace {

using namespace std::chrono_literals;

// Display n of a host is its TCP port 6000 + n; these are tried in turn.
constexpr int firstDisplay = 400, lastDisplay = 499;
// How much of the client's requests goes on at a time, and the pause after.
constexpr std::size_t stepBytes = 8192;
// At 8192 bytes and at least 1 ms a step, requests pass at no more than about 8 MB a second.
constexpr auto stepPause = 1ms;

// Loops because send may take only part of the data; MSG_NOSIGNAL makes a closed peer a false
// result instead of a SIGPIPE that ends the process.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

// Reads what `from` has, up to `most` bytes, and passes it to `to`; false
// once either side has closed.
bool pass(int from, int to, std::size_t most)
{
    char buffer[65536];
    ssize_t got = ::recv(from, buffer, std::min(most, sizeof buffer), 0);
    if (got < 0 && errno == EINTR)
        return true;
    return got > 0 && sendAll(to, buffer, std::size_t(got));
}

int connectToServer(int number)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<SlowLink> SlowLink::open(int server, std::string* error)
{
    for (int number = firstDisplay; number <= lastDisplay; ++number) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
            return std::unique_ptr<SlowLink>(new SlowLink(fd, server, "127.0.0.1:" + std::to_string(number)));
        ::close(fd);
    }
    if (error)
        *error = "no loopback port of displays " + std::to_string(firstDisplay) + " to " + std::to_string(lastDisplay)
            + " is free";
    return nullptr;
}

// The thread starts during member initialisation, so carrier_ must be declared after every member
// carry() reads.
SlowLink::SlowLink(int listener, int server, std::string display)
    : listener_(listener), server_(server), display_(std::move(display)), carrier_([this] { carry(); })
{
}

SlowLink::~SlowLink()
{
    stopping_ = true;
    // Joined before the listener closes, since carry() may still be polling it.
    carrier_.join();
    ::close(listener_);
}

void SlowLink::carry()
{
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout lets the thread notice stopping_ when no client ever comes.
    while (!stopping_ && ::poll(&waiting, 1, 50) <= 0) {
    }
    if (stopping_)
        return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    int server = connectToServer(server_);
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool open = client >= 0 && server >= 0;
    while (open && !stopping_) {
        pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 50) <= 0)
            continue;
        // Any event counts, hang-ups and errors included, so that recv reports the close and the
        // loop ends.
        if (fds[1].revents)
            open = pass(server, client, SIZE_MAX);
        if (open && fds[0].revents) {
            open = pass(client, server, stepBytes);
            std::this_thread::sleep_for(stepPause);
        }
    }
    if (client >= 0)
        ::close(client);
    if (server >= 0)
        ::close(server);
}

} // namespace lumen::test
