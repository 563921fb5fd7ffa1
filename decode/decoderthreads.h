#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One tile decodes at a time: a zoom's decoding waits, on its own thread, for the decoding
// before it to end, which a zoom given up makes a matter of milliseconds. So the program holds
// at most the tile it shows or keeps for the return and the one it decodes.
class DecodingTurn {
public:
    static DecodingTurn &instance();

    // Waits for the turn; false, without it, once `givenUp` is set (wake() says so).
    bool take(const std::atomic<bool> &givenUp);
    void end();
    // Has the waiting look at their `givenUp` again.
    void wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false;
};

// The threads of decodings given up, each joined once it has ended, or when the program ends.
class GivenUpDecodings {
public:
    static GivenUpDecodings &instance();
    ~GivenUpDecodings() { waitForAll(); }

    void add(std::thread thread, std::shared_ptr<std::atomic<bool>> ended);
    void waitForAll();

private:
    struct Decoding {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void joinEnded();

    std::mutex m_mutex;
    std::vector<Decoding> m_threads;
};
