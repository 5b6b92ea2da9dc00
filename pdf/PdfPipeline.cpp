/*
 * Hands jobs to one worker thread through a queue guarded by m_. push waits while 8 jobs are
 * queued, and loop takes the jobs in order and writes them through run. stop lets the worker drain
 * the queue before joining it. Before start and after stop, push writes on the caller's thread.
 */
#include "pdf/PdfPipeline.h"

#include "pdf/PdfObjectWriter.h"

namespace Pdf {

void Pipeline::start()
{
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void Pipeline::push(Job&& job)
{
    if (!running_) {
        run(job);
        return;
    }
    std::unique_lock<std::mutex> lock(m_);
    // A few pages ahead at most: memory stays small when compression is the slower side.
    space_.wait(lock, [this] { return queue_.size() < 8; });
    queue_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
}

void Pipeline::stop()
{
    if (!running_)
        return;
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
    running_ = false;
}

void Pipeline::run(const Job& job)
{
    // Once a write has failed, no further objects are written.
    if (w_.failed())
        return;
    if (job.isStream)
        w_.stream(job.obj, job.dict, job.data, job.compress);
    else
        w_.object(job.obj, job.dict);
}

void Pipeline::loop()
{
    while (true) {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // The queue is empty only when stopping, so the worker ends once the queue is drained.
        if (queue_.empty())
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        space_.notify_one();
        run(job);
    }
}

} // namespace Pdf
