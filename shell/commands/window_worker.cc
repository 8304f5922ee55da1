// window_worker.cc: long file-system work in a thread of its own (see
// window_worker.h), as the long copy of file_copy.cc does.
#include "window_worker.h"

#include <pthread.h>

#include "thread_end.h"

namespace {

// One job of run_beside_window, shared with its thread.
struct Job {
    int (*work)(void*);             // the job
    void* data;                     // its argument
    int result = 0;                 // its result; read once ended
    ThreadEnd ended;                // set when the job has ended
};

// The thread's body: runs the job and says that it is over.
void* run_job(void* data) {
    auto* job = static_cast<Job*>(data);
    job->result = job->work(job->data);
    job->ended.set();
    return nullptr;
}

}  // namespace

int run_beside_window(Tcl_Interp* interp, int (*work)(void* data), void* data,
                      const char* meanwhile) {
    Job job;
    job.work = work;
    job.data = data;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_job, &job) != 0) {
        return work(data);
    }
    if (meanwhile != nullptr) {
        // Its errors are no reason to stop the job either.
        Tcl_EvalEx(interp, meanwhile, -1, TCL_EVAL_GLOBAL);
    }
    // Only the program has redrawWindows; the unit tests do not.
    Tcl_CmdInfo redraw;
    bool drawing = Tcl_GetCommandInfo(interp, "redrawWindows", &redraw) != 0;
    while (!job.ended.wait(10)) {
        if (drawing) {
            // A failed redraw is no reason to stop the job: it goes on.
            Tcl_EvalEx(interp, "redrawWindows", -1, TCL_EVAL_GLOBAL);
        }
    }
    pthread_join(thread, nullptr);
    Tcl_ResetResult(interp);
    return job.result;
}
