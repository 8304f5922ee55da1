/*
 * input_method.c --
 *
 *	Opens the X input method once instead of three times at start-up.
 *
 *	When Tk opens a display it opens the input method, then registers a
 *	callback for input methods that appear later. Xlib answers that
 *	registration by opening a trial input method and, when that works,
 *	calling the callback at once, which opens the input method again and
 *	unregisters itself. Each opening of Xlib's built-in input method
 *	parses the locale's Compose file, which is most of the program's
 *	start-up time.
 *
 *	The program is linked with --wrap=XRegisterIMInstantiateCallback, so
 *	Tk's registrations come here. When the display already has its input
 *	method, the registration would end, as shown above, with the same
 *	input method open and no callback left: it is skipped. Otherwise
 *	(no input method could be opened, or its server went away) it goes
 *	to Xlib, so an input method server that starts later is still found.
 */

#include <tkInt.h>

Bool __real_XRegisterIMInstantiateCallback(Display *display,
	XrmDatabase database, char *res_name, char *res_class,
	XIDProc callback, XPointer client_data);
Bool __wrap_XRegisterIMInstantiateCallback(Display *display,
	XrmDatabase database, char *res_name, char *res_class,
	XIDProc callback, XPointer client_data);

Bool
__wrap_XRegisterIMInstantiateCallback(Display *display,
	XrmDatabase database, char *res_name, char *res_class,
	XIDProc callback, XPointer client_data)
{
    /* Tk registers with its display record as the client data. */
    const TkDisplay *tk_display = (const TkDisplay *) client_data;

    if (tk_display != NULL && tk_display->display == display
	    && tk_display->inputMethod != NULL) {
	return True;
    }
    return __real_XRegisterIMInstantiateCallback(display, database,
	    res_name, res_class, callback, client_data);
}
