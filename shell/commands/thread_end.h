// thread_end.h: how a thread that waits for another's work hears that it
// has ended, at once rather than at its next look.
#pragma once

#include <pthread.h>
#include <time.h>

// Set once by the working thread when its work has ended; the waiting
// thread waits for it a period at a time, doing its own work (drawing
// the window, telling progress) between periods. POSIX threads' own
// calls, with the monotonic clock: the shipped binary asks no newer C
// library than they need.
class ThreadEnd {
public:
    ThreadEnd() {
        pthread_condattr_t monotonic;
        pthread_condattr_init(&monotonic);
        pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
        pthread_cond_init(&changed_, &monotonic);
        pthread_condattr_destroy(&monotonic);
    }
    ~ThreadEnd() {
        pthread_cond_destroy(&changed_);
        pthread_mutex_destroy(&lock_);
    }
    ThreadEnd(const ThreadEnd&) = delete;
    ThreadEnd& operator=(const ThreadEnd&) = delete;

    // Says that the work has ended, waking the waiting thread.
    void set() {
        pthread_mutex_lock(&lock_);
        ended_ = true;
        pthread_cond_broadcast(&changed_);
        pthread_mutex_unlock(&lock_);
    }

    // Waits until the work has ended or milliseconds have passed; true
    // when it has ended.
    bool wait(int milliseconds) {
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += static_cast<long>(milliseconds) * 1000000L;
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        pthread_mutex_lock(&lock_);
        while (!ended_ && pthread_cond_timedwait(&changed_, &lock_, &until) == 0) {
        }
        bool ended = ended_;
        pthread_mutex_unlock(&lock_);
        return ended;
    }

private:
    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_;
    bool ended_ = false;
};
