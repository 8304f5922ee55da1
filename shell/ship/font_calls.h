/*
 * font_calls.h --
 *
 *	The fontconfig and Xft functions Tk calls, listed once for
 *	font_library.c, which passes each call to the font library chosen at
 *	start. The shipped binary is linked with --wrap for every name in a
 *	CALL, VOID_CALL or VARIADIC_CALL entry (CMakeLists.txt reads the
 *	names from this file and checks that Tk calls no other font
 *	function).
 *
 *	CALL(name, result type, (parameters), (arguments))
 *	VOID_CALL(name, (parameters), (arguments))
 *	VARIADIC_CALL(name): written out in font_library.c
 *	HELPER(name, result type, (parameters)): not called by Tk, but by
 *	    font_library.c's versions of the variadic functions
 */

#ifndef FONT_CALLS_H
#define FONT_CALLS_H

/* Each user passes two macros, and every entry expands once through them. In font_library.c,
   FcCharSetCopy thus becomes a struct field, a __real_ declaration, an initialiser, a dlsym lookup
   and a __wrap_ function. The parentheses keep a list's commas from splitting the entry. The
   arguments are pasted after the function pointer, so they must name the parameters in the same
   order. Copy types exactly from the library headers: the __real_ and __wrap_ declarations are
   built from these, so the compiler compares them with no header. One entry missing from the
   system's libraries makes load_system_library reject them altogether. */
#define TK_FONT_CALLS(CALL, VOID_CALL) \
    CALL(FcCharSetCopy, FcCharSet *, (FcCharSet *set), (set)) \
    VOID_CALL(FcCharSetDestroy, (FcCharSet *set), (set)) \
    CALL(FcCharSetHasChar, FcBool, (const FcCharSet *set, FcChar32 ucs4), (set, ucs4)) \
    CALL(FcConfigSubstitute, FcBool, \
	(FcConfig *config, FcPattern *pattern, FcMatchKind kind), (config, pattern, kind)) \
    CALL(FcFontRenderPrepare, FcPattern *, \
	(FcConfig *config, FcPattern *pattern, FcPattern *font), (config, pattern, font)) \
    VOID_CALL(FcFontSetDestroy, (FcFontSet *set), (set)) \
    CALL(FcFontSort, FcFontSet *, \
	(FcConfig *config, FcPattern *pattern, FcBool trim, FcCharSet **charset, FcResult *result), \
	(config, pattern, trim, charset, result)) \
    CALL(FcPatternAddBool, FcBool, \
	(FcPattern *pattern, const char *object, FcBool value), (pattern, object, value)) \
    CALL(FcPatternAddDouble, FcBool, \
	(FcPattern *pattern, const char *object, double value), (pattern, object, value)) \
    CALL(FcPatternAddInteger, FcBool, \
	(FcPattern *pattern, const char *object, int value), (pattern, object, value)) \
    CALL(FcPatternAddMatrix, FcBool, \
	(FcPattern *pattern, const char *object, const FcMatrix *value), (pattern, object, value)) \
    CALL(FcPatternAddString, FcBool, \
	(FcPattern *pattern, const char *object, const FcChar8 *value), (pattern, object, value)) \
    CALL(FcPatternCreate, FcPattern *, (void), ()) \
    VOID_CALL(FcPatternDestroy, (FcPattern *pattern), (pattern)) \
    CALL(FcPatternGetCharSet, FcResult, \
	(const FcPattern *pattern, const char *object, int n, FcCharSet **value), \
	(pattern, object, n, value)) \
    CALL(FcPatternGetDouble, FcResult, \
	(const FcPattern *pattern, const char *object, int n, double *value), \
	(pattern, object, n, value)) \
    CALL(FcPatternGetInteger, FcResult, \
	(const FcPattern *pattern, const char *object, int n, int *value), \
	(pattern, object, n, value)) \
    CALL(FcPatternGetString, FcResult, \
	(const FcPattern *pattern, const char *object, int n, FcChar8 **value), \
	(pattern, object, n, value)) \
    CALL(FcUtf8ToUcs4, int, (const FcChar8 *utf8, FcChar32 *ucs4, int length), \
	(utf8, ucs4, length)) \
    CALL(XftCharIndex, FT_UInt, (Display *display, XftFont *font, FcChar32 ucs4), \
	(display, font, ucs4)) \
    VOID_CALL(XftDefaultSubstitute, (Display *display, int screen, FcPattern *pattern), \
	(display, screen, pattern)) \
    VOID_CALL(XftDrawChange, (XftDraw *draw, Drawable drawable), (draw, drawable)) \
    CALL(XftDrawCreate, XftDraw *, \
	(Display *display, Drawable drawable, Visual *visual, Colormap colormap), \
	(display, drawable, visual, colormap)) \
    VOID_CALL(XftDrawDestroy, (XftDraw *draw), (draw)) \
    VOID_CALL(XftDrawGlyphFontSpec, \
	(XftDraw *draw, const XftColor *color, const XftGlyphFontSpec *glyphs, int length), \
	(draw, color, glyphs, length)) \
    CALL(XftDrawSetClip, Bool, (XftDraw *draw, Region region), (draw, region)) \
    VOID_CALL(XftFontClose, (Display *display, XftFont *font), (display, font)) \
    CALL(XftFontOpenPattern, XftFont *, (Display *display, FcPattern *pattern), \
	(display, pattern)) \
    VOID_CALL(XftGlyphExtents, \
	(Display *display, XftFont *font, const FT_UInt *glyphs, int count, XGlyphInfo *extents), \
	(display, font, glyphs, count, extents)) \
    VOID_CALL(XftTextExtents32, \
	(Display *display, XftFont *font, const FcChar32 *text, int length, XGlyphInfo *extents), \
	(display, font, text, length, extents)) \
    CALL(XftXlfdParse, FcPattern *, (const char *xlfd, Bool ignore_scalable, Bool complete), \
	(xlfd, ignore_scalable, complete))

/* C cannot pass a "..." list on to another variadic function, so no macro can generate these
   wrappers. Each name here needs a handwritten __wrap_ function that reads its arguments through a
   va_list and does the work with entries of the other two lists. These names get no field in
   struct font_library and are not looked up with dlsym. */
#define TK_VARIADIC_FONT_CALLS(VARIADIC_CALL) \
    VARIADIC_CALL(XftFontOpen) \
    VARIADIC_CALL(XftListFonts)

/* These are not wrapped, so linked_library takes each function under its plain name, not as
   __real_, and no argument list is needed because nothing forwards them. They are still loaded
   with dlsym, and a missing one also rules out the system's library. List a function here or in
   TK_FONT_CALLS, not in both: each entry makes a struct field, and a repeated name would not
   compile. That is why FcPatternDestroy and XftFontOpenPattern, which the variadic wrappers use
   too, are absent here. */
#define FONT_HELPERS(HELPER) \
    HELPER(FcPatternVaBuild, FcPattern *, (FcPattern *pattern, va_list elements)) \
    HELPER(FcObjectSetVaBuild, FcObjectSet *, (const char *first, va_list objects)) \
    HELPER(FcObjectSetDestroy, void, (FcObjectSet *objects)) \
    HELPER(XftFontMatch, FcPattern *, \
	(Display *display, int screen, const FcPattern *pattern, FcResult *result)) \
    HELPER(FcFontList, FcFontSet *, (FcConfig *config, FcPattern *pattern, FcObjectSet *objects))

#endif
