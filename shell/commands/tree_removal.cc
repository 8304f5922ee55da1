// tree_removal.cc: deleting a tree behind the run (see tree_removal.h).
#include "tree_removal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "held_trees.h"
#include "tree_marks.h"
#include "tree_walk.h"

namespace {

// One removal, shared with its thread. Made once and never freed while the
// thread may run: a program ending meanwhile must not take it from under
// the thread.
struct Removal {
    std::string dir;                        // where the tree lies
    HeldTree tree;                          // its identity, lock and token
    pthread_t thread;
    bool joinable = false;                  // thread is one to join
    std::atomic<unsigned long> removed{0};  // entries deleted so far
    int error = 0;                          // read once over
    std::string where;                      // read once over
    std::atomic<bool> over{false};          // set when the thread has ended
};

// The removals not yet reported over; only the interpreter's thread
// touches the list.
std::vector<Removal*> removals;

// The thread's body: empties the tree through its held descriptor (the
// directory it holds, whatever stands at its name), then removes it with
// its mark, then lets go of its lock.
void* run_removal(void* data) {
    auto* removal = static_cast<Removal*>(data);
    removal->error = empty_directory(removal->tree.fd, removal->dir, {mark_name, mark_draft},
                                     &removal->where, &removal->removed);
    if (removal->error == 0) {
        removal->error = drop_empty_tree(removal->tree, removal->dir);
        if (removal->error != 0) {
            removal->where = removal->dir;
        }
    }
    close(removal->tree.fd);
    removal->over.store(true);
    return nullptr;
}

}  // namespace

int start_removal(const std::string& dir) {
    auto* removal = new Removal;
    removal->dir = dir;
    if (!take_tree(dir, &removal->tree)) {
        delete removal;
        return EPERM;
    }
    removal->joinable = pthread_create(&removal->thread, nullptr, run_removal, removal) == 0;
    if (!removal->joinable) {
        run_removal(removal);  // no thread to be had: here, then
    }
    removals.push_back(removal);
    return 0;
}

bool removal_state(const std::string& dir, RemovalState* state) {
    for (auto at = removals.begin(); at != removals.end(); ++at) {
        Removal* removal = *at;
        if (removal->dir != dir) {
            continue;
        }
        state->over = removal->over.load();
        state->removed = removal->removed.load();
        if (state->over) {
            if (removal->joinable) {
                pthread_join(removal->thread, nullptr);
            }
            state->error = removal->error;
            state->where = removal->where;
            removals.erase(at);
            delete removal;
        }
        return true;
    }
    return false;
}

int removals_running() {
    int running = 0;
    for (Removal* removal : removals) {
        running += removal->over.load() ? 0 : 1;
    }
    return running;
}
