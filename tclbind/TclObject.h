// TclObject.h: host objects that are Tcl commands.
//
// Every TclObject is one command of the interpreter, named after the
// object. Objects may be made before the interpreter exists (objects of
// static storage are); TclObject::define later creates all their commands
// in one sweep. The commands "new" and "delete" make objects by class name
// through the factories (Matcher) and destroy them; EmbeddedTcl registers
// script texts evaluated in numbered passes.
//
// An object keeps the token of its command, so the two stay in step
// whatever a script does to the command: a renamed command is still the
// object's and goes with it; a command the script deletes or replaces
// tells the object, which then has none.
//
// All three registries are singly linked lists, newest member first.
#pragma once

#include "Tcl.h"

class TclObject {
public:
    // Names the object (by default "_o<n>"), creates its command when the
    // interpreter exists, and puts it at the head of the list.
    explicit TclObject(const char* name);
    // Deletes the command of its name (when the interpreter exists), leaves
    // the list and releases its strings.
    virtual ~TclObject();

    TclObject(const TclObject&) = delete;
    TclObject& operator=(const TclObject&) = delete;

    const char* name() const { return name_copy; }
    // Renames the object and moves its command, calling inception again.
    void setproc(const char* name);
    // Records a copy of text as the object's class name.
    void class_name(const char* text);
    // The class under which "new" made the object, or null.
    const char* class_name() const { return class_copy; }
    // True for objects that the command "new" made (heap objects that
    // "delete" may release).
    bool made_by_new() const { return heap_object; }

    // The newest object of that name, or null.
    static TclObject* lookup(const char* name);
    // Creates every object's command and calls its inception.
    static void define();
    // Calls every object's reset.
    static void reset_all();
    // The command procedure of every object: calls its command().
    static int callback(ClientData object, Tcl_Interp*, int argc,
                        const char* argv[]);

    // Hook for reset_all; does nothing here.
    virtual void reset() {}
    // Answers one call of the object's command. The base class has no
    // methods: every call is an error.
    virtual int command(int argc, const char* argv[]);
    // Hook called right after the object's command was created.
    virtual void inception() {}

private:
    friend class CreateCommand;
    // Creates the command under the object's name, removing the one it
    // had first (wherever a script moved it).
    void create_command();
    // Removes the object's command: the one its token names, or, when a
    // script or another object's command replaced it, the command of its
    // name if that is an object's command.
    void delete_command();
    // Tcl's delete callback of every object's command: forgets the token.
    static void command_deleted(ClientData object);

    static TclObject* all_;   // the list of all objects, newest first
    static int id_;           // number of the next default name

    char* name_copy;          // the command's name; owned
    char* class_copy;         // class name recorded by new; owned; or null
    TclObject* next;          // next (older) object in the list
    bool heap_object;         // made by new
    Tcl_Command token;        // the object's command, or null when it has none
    Tcl_Interp* token_interp; // the interpreter that holds that command
};

// The script command "new <class> ?<argument>?": makes an object through
// the factories and returns its name (empty when no factory makes it).
class CreateCommand : public TclObject {
public:
    CreateCommand() : TclObject("new") {}
    int command(int argc, const char* argv[]) override;
};

// The script command "delete <name>": destroys an object made by new.
class DeleteCommand : public TclObject {
public:
    DeleteCommand() : TclObject("delete") {}
    int command(int argc, const char* argv[]) override;
};

// A factory that makes objects of one class. Factories live for the run.
class Matcher {
public:
    // Registers the factory; class_name is borrowed and must outlive it.
    explicit Matcher(const char* class_name);
    // A new heap object when the factory accepts argument (may be null),
    // else null.
    virtual TclObject* match(const char* argument) = 0;
    // Asks the factories of class_name (case-insensitively), newest first,
    // until one makes an object; records "class" or "class/argument" as
    // its class name. Null when none does.
    static TclObject* lookup(const char* class_name, const char* argument);

private:
    static Matcher* all_;     // the list of factories, newest first

    Matcher* next;            // next (older) factory
    const char* class_text;   // the class this factory makes; borrowed
};

// A script text evaluated in a numbered pass once the interpreter exists.
class EmbeddedTcl {
public:
    // Registers text (borrowed) for pass.
    EmbeddedTcl(int pass, const char* text);
    // Evaluates the texts of pass, newest first; true when a later pass
    // has texts.
    static bool makepass(int pass);
    // Creates all object commands, then runs passes 0, 1, ... in order.
    static void init();

private:
    static EmbeddedTcl* all_; // the list of texts, newest first

    const char* text;         // the script; borrowed
    int pass;                 // its pass
    EmbeddedTcl* next;        // next (older) text
};

// The two command objects, made during static initialisation.
extern DeleteCommand cmd_delete;
extern CreateCommand cmd_create;
