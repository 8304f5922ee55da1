/*
 * font_library.c --
 *
 *	shell/ship/ holds what only the shipped binary needs: this choice of
 *	font libraries (font_calls.h lists the calls) and glibc_compat.c.
 *
 *	Lets the shipped binary draw text with the system's own Xft and
 *	fontconfig when the system has them, and with the copies linked
 *	into the program otherwise.
 *
 *	Fontconfig keeps the list of the system's fonts in a cache that only
 *	its own release can read. A fontconfig of another release finds no
 *	usable cache, reads every font file of the system before the first
 *	window can show and writes a cache of its own into the user's home.
 *	The system's own libraries read the system's cache, as the desktop's
 *	own Tk does.
 *
 *	The program is linked with --wrap for every font function Tk calls
 *	(font_calls.h), so Tk's calls come here and go on to one library,
 *	chosen at the first call and kept: the system's libXft.so.2 (with
 *	the libfontconfig.so.1 it needs), loaded with dlopen, when it loads
 *	and has every function; otherwise the linked copies (__real_...).
 *	(The linked Xft's own calls of those fontconfig functions pass here
 *	too, and so return to the linked fontconfig.) Patterns, fonts and
 *	drawables of one library thus never reach the other. The program
 *	exports none of its own copies' symbols (check_binary.sh checks
 *	that), so the system's libraries never bind to them either.
 */

#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>
#include <X11/Xft/Xft.h>

#include "font_calls.h"

/* One font library: a pointer to each function the program calls. */
struct font_library {
#define FIELD(name, type, params, args) type (*name) params;
#define VOID_FIELD(name, params, args) void (*name) params;
#define HELPER_FIELD(name, type, params) type (*name) params;
    TK_FONT_CALLS(FIELD, VOID_FIELD)
    FONT_HELPERS(HELPER_FIELD)
};

/* The linked copies: --wrap gives the original of each wrapped function
 * the name __real_... */
#define REAL_DECLARATION(name, type, params, args) type __real_##name params;
#define VOID_REAL_DECLARATION(name, params, args) void __real_##name params;
TK_FONT_CALLS(REAL_DECLARATION, VOID_REAL_DECLARATION)

static const struct font_library linked_library = {
#define REAL(name, type, params, args) .name = __real_##name,
#define VOID_REAL(name, params, args) .name = __real_##name,
#define PLAIN(name, type, params) .name = name,
    TK_FONT_CALLS(REAL, VOID_REAL)
    FONT_HELPERS(PLAIN)
};

static struct font_library system_library;

/*
 * load_system_library --
 *	Loads the system's libXft.so.2 and fills system_library from it.
 *	Returns 1 when every function was found; 0 otherwise (the library
 *	is then unloaded again).
 */
static int load_system_library(void)
{
    void *handle = dlopen("libXft.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
	return 0;
    }
    /* dlsym searches the library and those it needs (libfontconfig). */
#define LOAD(name, type, params, args) \
    if ((system_library.name = (type (*) params) dlsym(handle, #name)) == NULL) \
	goto missing;
#define VOID_LOAD(name, params, args) LOAD(name, void, params, args)
#define HELPER_LOAD(name, type, params) LOAD(name, type, params, ())
    TK_FONT_CALLS(LOAD, VOID_LOAD)
    FONT_HELPERS(HELPER_LOAD)
    return 1;

missing:
    dlclose(handle);
    return 0;
}

/*
 * font_library --
 *	The library every font call goes to: at the first call, the
 *	system's when it loads, else the linked one; the same ever after.
 */
static const struct font_library *font_library(void)
{
    static const struct font_library *chosen;
    if (chosen == NULL) {
	chosen = load_system_library() ? &system_library : &linked_library;
    }
    return chosen;
}

/* Tk's calls, each passed on to the chosen library. */
#define WRAP(name, type, params, args) \
    type __wrap_##name params; \
    type __wrap_##name params { return font_library()->name args; }
#define VOID_WRAP(name, params, args) \
    void __wrap_##name params; \
    void __wrap_##name params { font_library()->name args; }
TK_FONT_CALLS(WRAP, VOID_WRAP)

XftFont *__wrap_XftFontOpen(Display *display, int screen, ...);
FcFontSet *__wrap_XftListFonts(Display *display, int screen, ...);

/*
 * skip_pattern_elements --
 *	Reads the (object, type, value) triples of a pattern, as
 *	FcPatternVaBuild takes them, up to the NULL that ends them, so that
 *	arguments then holds what follows. (A va_list handed to a function
 *	is passed by value on some machines, aarch64 among them, and left
 *	where it was there.)
 */
static void skip_pattern_elements(va_list *arguments)
{
    while (va_arg(*arguments, const char *) != NULL) {
	switch ((FcType) va_arg(*arguments, int)) {
	case FcTypeInteger:
	case FcTypeBool:
	    (void) va_arg(*arguments, int);
	    break;
	case FcTypeDouble:
	    (void) va_arg(*arguments, double);
	    break;
	default:  /* a string, matrix, charset, face, language set, range */
	    (void) va_arg(*arguments, void *);
	    break;
	}
    }
}

/*
 * __wrap_XftFontOpen --
 *	XftFontOpen in the chosen library: the font that best matches the
 *	pattern given as (object, type, value) triples ending with NULL.
 *	Returns the font, or NULL when none could be opened.
 */
XftFont *__wrap_XftFontOpen(Display *display, int screen, ...)
{
    const struct font_library *library = font_library();
    va_list elements;
    va_start(elements, screen);
    FcPattern *pattern = library->FcPatternVaBuild(NULL, elements);
    va_end(elements);
    if (pattern == NULL) {
	return NULL;
    }
    FcResult result;
    FcPattern *match = library->XftFontMatch(display, screen, pattern, &result);
    library->FcPatternDestroy(pattern);
    if (match == NULL) {
	return NULL;
    }
    /* An opened font owns the matched pattern. */
    XftFont *font = library->XftFontOpenPattern(display, match);
    if (font == NULL) {
	library->FcPatternDestroy(match);
    }
    return font;
}

/*
 * __wrap_XftListFonts --
 *	XftListFonts in the chosen library: the fonts matching the pattern
 *	given as (object, type, value) triples ending with NULL, each with
 *	the objects named after it, up to another NULL. Returns a font set
 *	the caller destroys, or NULL.
 */
FcFontSet *__wrap_XftListFonts(Display *display, int screen, ...)
{
    (void) display;
    const struct font_library *library = font_library();
    va_list arguments;
    va_start(arguments, screen);
    /* The pattern's triples, then the object names, each ending in NULL. */
    va_list elements;
    va_copy(elements, arguments);
    FcPattern *pattern = library->FcPatternVaBuild(NULL, elements);
    va_end(elements);
    FcObjectSet *objects = NULL;
    if (pattern != NULL) {
	skip_pattern_elements(&arguments);
	const char *first = va_arg(arguments, const char *);
	objects = library->FcObjectSetVaBuild(first, arguments);
    }
    va_end(arguments);
    FcFontSet *fonts = NULL;
    if (objects != NULL) {
	/* Xft lists in the current configuration, whatever the screen. */
	fonts = library->FcFontList(NULL, pattern, objects);
	library->FcObjectSetDestroy(objects);
    }
    if (pattern != NULL) {
	library->FcPatternDestroy(pattern);
    }
    return fonts;
}
