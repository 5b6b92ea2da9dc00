#pragma once
// The compression pipeline of the PDF writer (internal to it): objects handed over while
// pages are painted are compressed and written by a second thread, in the order they come.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace Pdf {

class ObjectWriter;

// An object handed to the pipeline.
struct Job {
    int obj = 0;
    std::string dict;   // body of a plain object, or the dictionary entries of a stream
    std::string data;
    bool isStream = false;
    bool compress = false;
};

class Pipeline {
public:
    explicit Pipeline(ObjectWriter& w) : w_(w) {}
    ~Pipeline() { stop(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    void start();
    // Queues the object; written directly when the pipeline is not running.
    void push(Job&& job);
    // Waits until everything handed over is written; later objects are written directly.
    void stop();

private:
    void run(const Job& job);
    void loop();

    ObjectWriter& w_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable ready_, space_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool running_ = false;
};

} // namespace Pdf
