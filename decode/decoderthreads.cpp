/*
 * Holds two process-wide singletons. DecodingTurn is a flag under a mutex and condition variable
 * that lets one decoding hold the turn at a time; each successful take() must be followed by
 * end(). GivenUpDecodings keeps the threads of abandoned decodings and joins each once its ended
 * flag is set, or all of them at teardown.
 */
#include "decoderthreads.h"

DecodingTurn &DecodingTurn::instance()
{
    static DecodingTurn turn;
    return turn;
}

bool DecodingTurn::take(const std::atomic<bool> &givenUp)
{
    std::unique_lock lock(m_mutex);
    // givenUp is checked after waking, so a given-up waiter returns false even when the turn is
    // free.
    m_changed.wait(lock, [&] { return !m_taken || givenUp; });
    if (givenUp)
        return false;
    m_taken = true;
    return true;
}

void DecodingTurn::end()
{
    {
        const std::lock_guard lock(m_mutex);
        // The flag is cleared under the lock, and waiters are notified after it is released.
        m_taken = false;
    }
    m_changed.notify_all();
}

void DecodingTurn::wake()
{
    {
        // Taken so that a thread between looking at its flag and sleeping is asleep by now.
        const std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

GivenUpDecodings &GivenUpDecodings::instance()
{
    static GivenUpDecodings decodings;
    return decodings;
}

void GivenUpDecodings::add(std::thread thread, std::shared_ptr<std::atomic<bool>> ended)
{
    const std::lock_guard lock(m_mutex);
    // Ended threads are reaped on each add, so the list does not grow with every abandoned zoom.
    joinEnded();
    m_threads.push_back({std::move(thread), std::move(ended)});
}

void GivenUpDecodings::waitForAll()
{
    std::vector<Decoding> threads;
    {
        const std::lock_guard lock(m_mutex);
        // The threads are moved out under the lock and joined outside it, so add() is not blocked
        // while the joins wait.
        threads.swap(m_threads);
    }
    for (Decoding &decoding : threads)
        decoding.thread.join();
}

void GivenUpDecodings::joinEnded()
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (*it->ended) {
            it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
}
