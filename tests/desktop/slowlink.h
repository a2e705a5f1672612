// A slow way to a test's X server: one client connects to it over the
// loopback address as to a display of its own, and its requests reach the
// server a few kilobytes at a time, so that the server takes a large one
// (a put-image of a whole window) in many reads and serves its other
// clients between them, as a busy or distant server does. What the server
// sends back is passed on at once.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace lumen::test {

class SlowLink {
public:
    // A link to the server of display number `server`. nullptr, and the
    // reason in `error`, when no loopback port of a display is free.
    static std::unique_ptr<SlowLink> open(int server, std::string* error);

    ~SlowLink();
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    // The display name a client connects to, e.g. "127.0.0.1:400".
    const std::string& display() const { return display_; }

private:
    SlowLink(int listener, int server, std::string display);
    // Accepts the client, joins it to the server and carries both ways
    // until either side closes or the link is destroyed.
    void carry();

    int listener_;
    int server_;
    std::string display_;
    std::atomic<bool> stopping_ = false;
    std::thread carrier_;
};

} // namespace lumen::test
