#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace core {

/// Threads that run the tasks given to them, each taking the next as it gets
/// free, while the caller collects the tasks in the order it wants: the
/// blocks of a file converted ahead of the one being written. Stops and
/// joins its threads when destroyed; tasks still queued then are not run.
///
/// @tparam Task has a `bool done`, which belongs to the pool from Submit()
///         until Wait() returns
template <class Task> class WorkerPool {
public:
    /// @param[in] run what a thread does with a task; must not throw (a task
    ///            keeps its own error)
    WorkerPool(unsigned threads, std::function<void(Task &)> run) : m_run(std::move(run)) {
        for (unsigned i = 0; i < threads; ++i) {
            m_threads.emplace_back([this] { Work(); });
        }
    }
    ~WorkerPool() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_queued.notify_all();
        for (std::thread &thread : m_threads) {
            thread.join();
        }
    }
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    /// Queues @p task, which must stay in place until Wait() for it returns.
    void Submit(Task &task) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            task.done = false;
            m_queue.push_back(&task);
        }
        m_queued.notify_one();
    }

    /// Waits until a thread has run @p task.
    void Wait(Task &task) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&task] { return task.done; });
    }

private:
    void Work() {
        for (;;) {
            Task *task = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop) {
                    return;
                }
                task = m_queue.front();
                m_queue.pop_front();
            }
            m_run(*task);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                task->done = true;
            }
            m_finished.notify_all();
        }
    }

    std::function<void(Task &)> m_run;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<Task *> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads; ///< last: started once the rest is in place
};

} // namespace core
