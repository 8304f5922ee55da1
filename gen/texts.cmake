# texts.cmake: which script files become built-in texts, under which names,
# and in which order the start-up sequence evaluates Tk's library texts.
#
# Tcl's and Tk's library scripts are read from the installed Tcl/Tk 8.6.

find_path(TCL_SCRIPT_DIR init.tcl
  PATHS /usr/share/tcltk/tcl8.6 /usr/share/tcl8.6 /usr/lib/tcl8.6
  NO_DEFAULT_PATH
  DOC "Directory of Tcl 8.6's library scripts (init.tcl)")
find_path(TK_SCRIPT_DIR tk.tcl
  PATHS /usr/share/tcltk/tk8.6 /usr/share/tk8.6 /usr/lib/tk8.6
  NO_DEFAULT_PATH
  DOC "Directory of Tk 8.6's library scripts (tk.tcl)")
if(NOT TCL_SCRIPT_DIR OR NOT TK_SCRIPT_DIR)
  message(FATAL_ERROR "Tcl/Tk 8.6 library scripts not found (install tcl8.6 and tk8.6)")
endif()

set(tk ${TK_SCRIPT_DIR})
set(ttk ${TK_SCRIPT_DIR}/ttk)

# Name and file of every Tk library text, in the order of evaluation: what
# tk.tcl sources, then ttk.tcl and what it sources (fonts, cursors, utils,
# the widgets, then the themes), then the scripts behind the dialogs:
# tk_dialog, tk_focusNext, tk_optionMenu, tk_setPalette, tear-off menus,
# bgerror (with our tkerror synonym right behind it), tk_messageBox and the
# file dialogs. The colour chooser stays out. Names repeated under ttk/
# take the prefix tcl_ttk_.
set(LIBRARY_TEXTS
  tcl_tk                ${tk}/tk.tcl
  tcl_icons             ${tk}/icons.tcl
  tcl_button            ${tk}/button.tcl
  tcl_entry             ${tk}/entry.tcl
  tcl_listbox           ${tk}/listbox.tcl
  tcl_menu              ${tk}/menu.tcl
  tcl_panedwindow       ${tk}/panedwindow.tcl
  tcl_scale             ${tk}/scale.tcl
  tcl_scrlbar           ${tk}/scrlbar.tcl
  tcl_spinbox           ${tk}/spinbox.tcl
  tcl_text              ${tk}/text.tcl
  tcl_ttk               ${ttk}/ttk.tcl
  tcl_ttk_fonts         ${ttk}/fonts.tcl
  tcl_ttk_cursors       ${ttk}/cursors.tcl
  tcl_ttk_utils         ${ttk}/utils.tcl
  tcl_ttk_button        ${ttk}/button.tcl
  tcl_ttk_menubutton    ${ttk}/menubutton.tcl
  tcl_ttk_scrollbar     ${ttk}/scrollbar.tcl
  tcl_ttk_scale         ${ttk}/scale.tcl
  tcl_ttk_progress      ${ttk}/progress.tcl
  tcl_ttk_notebook      ${ttk}/notebook.tcl
  tcl_ttk_panedwindow   ${ttk}/panedwindow.tcl
  tcl_ttk_entry         ${ttk}/entry.tcl
  tcl_ttk_combobox      ${ttk}/combobox.tcl
  tcl_ttk_spinbox       ${ttk}/spinbox.tcl
  tcl_ttk_treeview      ${ttk}/treeview.tcl
  tcl_ttk_sizegrip      ${ttk}/sizegrip.tcl
  tcl_ttk_defaults      ${ttk}/defaults.tcl
  tcl_ttk_classicTheme  ${ttk}/classicTheme.tcl
  tcl_ttk_altTheme      ${ttk}/altTheme.tcl
  tcl_ttk_clamTheme     ${ttk}/clamTheme.tcl
  tcl_dialog            ${tk}/dialog.tcl
  tcl_focus             ${tk}/focus.tcl
  tcl_optMenu           ${tk}/optMenu.tcl
  tcl_palette           ${tk}/palette.tcl
  tcl_tearoff           ${tk}/tearoff.tcl
  tcl_bgerror           ${tk}/bgerror.tcl
  tkerror_synonym       ${PROJECT_SOURCE_DIR}/scripts/tkerror.tcl
  tcl_comdlg            ${tk}/comdlg.tcl
  tcl_megawidget        ${tk}/megawidget.tcl
  tcl_msgbox            ${tk}/msgbox.tcl
  tcl_iconlist          ${tk}/iconlist.tcl
  tcl_tkfbox            ${tk}/tkfbox.tcl
)

# The other built-in texts, evaluated at fixed steps of start-up.
set(OTHER_TEXTS
  tcl_init              ${TCL_SCRIPT_DIR}/init.tcl
  version               ${PROJECT_SOURCE_DIR}/scripts/version.tcl
  setupproc             ${PROJECT_SOURCE_DIR}/scripts/setupproc.tcl
)

set(EMBED_SCRIPT ${PROJECT_SOURCE_DIR}/gen/embed.cmake)

# embed_text(<name> <file> <out-var>): one custom command per text; the
# generated source's path is appended to <out-var>.
function(embed_text name file out_var)
  set(output ${CMAKE_BINARY_DIR}/gen/${name}.cc)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DNAME=${name}
            -P ${EMBED_SCRIPT}
    DEPENDS ${file} ${EMBED_SCRIPT}
    COMMENT "Embedding ${name}"
    VERBATIM)
  set(${out_var} ${${out_var}} ${output} PARENT_SCOPE)
endfunction()

# Generates every text and the index (library order and checking table);
# sets BUILTIN_TEXT_SOURCES.
set(BUILTIN_TEXT_SOURCES "")
set(order "")
set(table "")
set(declarations "")
set(count 0)
set(all_texts ${OTHER_TEXTS} ${LIBRARY_TEXTS})
list(LENGTH all_texts n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET all_texts ${i} name)
  list(GET all_texts ${j} file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "built-in text ${name}: ${file} does not exist")
  endif()
  embed_text(${name} ${file} BUILTIN_TEXT_SOURCES)
  string(APPEND declarations "extern const char ${name}[];\nextern const std::size_t ${name}_size;\n")
  # A file of ours by its path in the source tree: the program holds no
  # path of the checkout it was built from.
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
  if(NOT relative MATCHES "^\\.\\./")
    set(file ${relative})
  endif()
  string(APPEND table "    {\"${name}\", \"${file}\", ${name}, ${name}_size},\n")
  math(EXPR count "${count} + 1")
endforeach()
list(LENGTH LIBRARY_TEXTS n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  list(GET LIBRARY_TEXTS ${i} name)
  string(APPEND order "    ${name},\n")
endforeach()

set(index ${CMAKE_BINARY_DIR}/gen/builtin_index.cc)
file(WRITE ${index}.tmp
"// Generated by gen/texts.cmake; do not edit.
#include \"builtin_texts.h\"

${declarations}
const char* const library_texts[] = {
${order}    nullptr,
};

const BuiltinText builtin_texts[] = {
${table}};
const std::size_t builtin_text_count = ${count};
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${index}.tmp ${index})
file(REMOVE ${index}.tmp)
list(APPEND BUILTIN_TEXT_SOURCES ${index})
