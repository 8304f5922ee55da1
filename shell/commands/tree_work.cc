// tree_work.cc: the long file-system work on a whole tree (see
// tree_work.h).
#include "tree_work.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tree_marks.h"
#include "tree_walk.h"
#include "window_worker.h"

namespace {

// syncfs on an open descriptor, for the worker thread.
int run_syncfs(void* data) {
    return syncfs(*static_cast<int*>(data)) == 0 ? 0 : errno;
}

// emptyTree's work for the worker thread.
struct EmptyJob {
    std::string dir;
    std::string where;  // the entry that failed
};

int run_empty_job(void* data) {
    auto* job = static_cast<EmptyJob*>(data);
    return empty_tree(job->dir, {mark_name, mark_draft}, &job->where);
}

}  // namespace

int sync_file_system(Tcl_Interp* interp, const std::string& dir, const char* meanwhile) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = run_beside_window(interp, run_syncfs, &fd, meanwhile);
    close(fd);
    return error;
}

int empty_marked_tree(Tcl_Interp* interp, const std::string& dir, std::string* where) {
    EmptyJob job;
    job.dir = dir;
    int error = run_beside_window(interp, run_empty_job, &job);
    *where = job.where;
    return error;
}
