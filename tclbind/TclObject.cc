// TclObject.cc: host objects as Tcl commands, the commands new and
// delete, the factory registry and the pass-ordered script texts.
#include "TclObject.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A heap copy of text that its owner releases with std::free.
char* copy_of(const char* text) {
    std::size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy == nullptr) {
        // error does not return, so callers never receive null and need no check.
        Tcl::instance().error("out of memory");
    }
    std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

// Constant initialisation sets this before any constructor runs, so objects of static storage in
// any unit can join the list.
TclObject* TclObject::all_ = nullptr;
int TclObject::id_ = 0;

TclObject::TclObject(const char* name)
    : name_copy(nullptr), class_copy(nullptr), next(nullptr), heap_object(false),
      token(nullptr), token_interp(nullptr) {
    char default_name[32];
    if (name == nullptr) {
        // Gives "_o0", "_o1" and so on; a number is used up only when no name was passed.
        // command() recognises default names by the "_o" prefix.
        std::snprintf(default_name, sizeof default_name, "_o%d", id_++);
        name = default_name;
    }
    // During construction virtual calls reach the base class, so the inception that setproc calls
    // here is the empty one. A derived override runs when define or a later setproc calls it.
    setproc(name);
    // Only now in the list: it is not there while its command is created.
    next = all_;
    all_ = this;
}

TclObject::~TclObject() {
    // Comes first because the command holds a pointer to this object, and the search by name still
    // needs name_copy.
    delete_command();
    // link points at the pointer that leads to the current object, either all_ or an older
    // neighbour's next field, so removing the head needs no special case.
    for (TclObject** link = &all_; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    std::free(name_copy);
    std::free(class_copy);
}

void TclObject::setproc(const char* name) {
    Tcl& tcl = Tcl::instance();
    // name_copy is null only in the constructor's call. On a rename the old command has to go
    // while its name is still known.
    if (name_copy != nullptr) {
        delete_command();
    }
    char* copy = copy_of(name);  // before the release: name may be ours
    std::free(name_copy);
    name_copy = copy;
    // Without an interpreter only the name is recorded; define creates the command and calls
    // inception later.
    if (tcl.no_interp()) {
        return;
    }
    create_command();
    inception();
}

void TclObject::create_command() {
    if (token != nullptr) {
        // One command per object: a copy left under another name would
        // outlive the object.
        Tcl_DeleteCommandFromToken(token_interp, token);
    }
    Tcl& tcl = Tcl::instance();
    // If another object's command already has this name, Tcl deletes it first, and command_deleted
    // clears that other object's token.
    token = tcl.create_command(name_copy, callback, this, command_deleted);
    token_interp = tcl.interp();
}

void TclObject::delete_command() {
    if (token != nullptr) {
        Tcl_DeleteCommandFromToken(token_interp, token);  // clears token
        return;
    }
    Tcl& tcl = Tcl::instance();
    Tcl_CmdInfo info;
    // Reached when the object has no token. The comparison with callback spares a script procedure
    // or built-in command that has taken over the name.
    if (!tcl.no_interp() && Tcl_GetCommandInfo(tcl.interp(), name_copy, &info) &&
        info.proc == callback) {
        tcl.delete_command(name_copy);
    }
}

void TclObject::command_deleted(ClientData object) {
    // Tcl calls this however the command ends, so token never refers to a deleted command. The
    // object itself stays alive and listed.
    static_cast<TclObject*>(object)->token = nullptr;
}

void TclObject::class_name(const char* text) {
    // Copied before the release, so text may be the class name the object already holds.
    char* copy = copy_of(text);
    std::free(class_copy);
    class_copy = copy;
}

TclObject* TclObject::lookup(const char* name) {
    for (TclObject* object = all_; object != nullptr; object = object->next) {
        // Compares the object's own name, so renaming the command from a script does not change
        // what finds the object.
        if (std::strcmp(object->name_copy, name) == 0) {
            return object;
        }
    }
    return nullptr;
}

// Needs an attached interpreter. An object made inside an inception joins at the head, where this
// walk no longer passes, but its constructor has already created its command.
void TclObject::define() {
    for (TclObject* object = all_; object != nullptr; object = object->next) {
        object->create_command();
        object->inception();
    }
}

void TclObject::reset_all() {
    for (TclObject* object = all_; object != nullptr; object = object->next) {
        object->reset();
    }
}

int TclObject::callback(ClientData object, Tcl_Interp*, int argc,
                        const char* argv[]) {
    return static_cast<TclObject*>(object)->command(argc, argv);
}

int TclObject::command(int argc, const char* argv[]) {
    // The message goes to the free part of the scratch buffer, above any
    // text under evaluation; a message too long for it is cut short.
    Tcl& tcl = Tcl::instance();
    char* message = tcl.buffer();
    std::size_t room = tcl.room();
    std::size_t used = 0;
    auto append = [&](int written) {
        if (written > 0) {
            used += static_cast<std::size_t>(written);
            // snprintf returns the length the whole text would have needed. With room = 10 and a
            // first part of 12 characters, used is cut from 12 to 9, the terminator's place; later
            // parts then get a size of 1 and add nothing.
            if (used >= room) {
                used = room - 1;
            }
        }
    };
    append(std::snprintf(message, room, "%s: ", tcl.application()));
    // A default name tells the reader little, so the class recorded by new goes before it, as in
    // "Source/a" (_o3).
    if (std::strncmp(argv[0], "_o", 2) == 0 && class_copy != nullptr) {
        append(std::snprintf(message + used, room - used, "\"%s\" (%s): ",
                             class_copy, argv[0]));
    } else {
        append(std::snprintf(message + used, room - used, "%s: ", argv[0]));
    }
    if (argc < 2) {
        append(std::snprintf(message + used, room - used, "requires additional args"));
    } else {
        append(std::snprintf(message + used, room - used, "no such method (%s)", argv[1]));
    }
    tcl.result(message);
    return TCL_ERROR;
}

int CreateCommand::command(int argc, const char* argv[]) {
    Tcl& tcl = Tcl::instance();
    if (argc != 2 && argc != 3) {
        tcl.result("create: bad args");
        return TCL_ERROR;
    }
    TclObject* object = Matcher::lookup(argv[1], argc == 3 ? argv[2] : nullptr);
    if (object != nullptr) {
        // Set here rather than in Matcher::lookup, so an object that host code obtains from the
        // factories directly cannot be destroyed by the script command delete.
        object->heap_object = true;
        tcl.result(object->name());
    }
    return TCL_OK;
}

int DeleteCommand::command(int argc, const char* argv[]) {
    Tcl& tcl = Tcl::instance();
    if (argc != 2) {
        tcl.result("delete: bad args");
        return TCL_ERROR;
    }
    TclObject* object = TclObject::lookup(argv[1]);
    if (object == nullptr) {
        tcl.result("delete: no such object");
        return TCL_ERROR;
    }
    // Only what new made lives on the heap; anything else (new and delete
    // themselves, objects of static storage) belongs to its maker.
    if (!object->made_by_new()) {
        tcl.result("delete: object not made by new");
        return TCL_ERROR;
    }
    // The destructor also removes the object's command and its list entry.
    delete object;
    return TCL_OK;
}

Matcher* Matcher::all_ = nullptr;

Matcher::Matcher(const char* class_name) : next(all_), class_text(class_name) {
    all_ = this;
}

TclObject* Matcher::lookup(const char* class_name, const char* argument) {
    TclObject* object = nullptr;
    // A factory that returns null passes the request on to the next older one of the same class;
    // the first object made ends the search.
    for (Matcher* factory = all_; factory != nullptr && object == nullptr;
         factory = factory->next) {
        if (strcasecmp(factory->class_text, class_name) == 0) {
            object = factory->match(argument);
        }
    }
    if (object == nullptr) {
        return nullptr;
    }
    if (argument == nullptr) {
        // Records the caller's spelling, not the factory's: the comparison above ignores case, so
        // a request for "FILE" answered by a factory for "File" is recorded as "FILE".
        object->class_name(class_name);
    } else {
        // "class/argument", whole rather than cut at a fixed length.
        object->class_name((std::string(class_name) + "/" + argument).c_str());
    }
    return object;
}

EmbeddedTcl* EmbeddedTcl::all_ = nullptr;

EmbeddedTcl::EmbeddedTcl(int pass, const char* text)
    : text(text), pass(pass), next(all_) {
    all_ = this;
}

bool EmbeddedTcl::makepass(int pass) {
    bool later = false;
    for (EmbeddedTcl* entry = all_; entry != nullptr; entry = entry->next) {
        if (entry->pass > pass) {
            later = true;
        } else if (entry->pass == pass) {
            // evalc reports a failing script and returns, so the remaining texts of the pass still
            // run.
            Tcl::instance().evalc(entry->text);
        }
    }
    return later;
}

void EmbeddedTcl::init() {
    // The commands must exist before the first pass, since the texts may call them.
    TclObject::define();
    int pass = 0;
    // Gaps in the numbering are harmless: with texts in passes 0 and 2, makepass(1) evaluates
    // nothing but returns true, and makepass(2) evaluates its texts and returns false, which ends
    // the loop.
    while (makepass(pass)) {
        ++pass;
    }
}
