# The installed program, laid out as a Linux desktop expects it: the executable with its Help
# folder in a folder of their own, the command in bin, the menu entry, the icons, the AppStream
# metainfo and the man page. Works with `cmake --install build --prefix P` and with DESTDIR.
include(GNUInstallDirs)

# F1 opens Help/index.html beside the real executable, so the two share a private folder.
set(QUILLET_INSTALL_APPDIR "lib/quillet" CACHE STRING
    "Folder of the executable and its Help folder, relative to the install prefix")
set(QUILLET_APP_ID "example.velmarsh.Quillet")
# Qt's project setup gives installed programs a search path for libraries beside them; Quillet
# links system libraries only, and its folder is no place to load code from.
set(CMAKE_INSTALL_RPATH "")
set(QUILLET_RESOURCES ${CMAKE_SOURCE_DIR}/resources)

install(DIRECTORY ${QUILLET_RESOURCES}/Help/ DESTINATION ${QUILLET_INSTALL_APPDIR}/Help)
install(FILES ${QUILLET_RESOURCES}/${QUILLET_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUILLET_RESOURCES}/quillet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${QUILLET_RESOURCES}/icons/quillet-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${QUILLET_APP_ID}.png)
endforeach()
install(FILES ${QUILLET_RESOURCES}/icons/quillet.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLET_APP_ID}.svg)

# The command's link and the menu entry's Exec line name installed paths, so they are made when
# the prefix is known: `cmake --install --prefix` may give another one than the configured one.
set(QUILLET_INSTALL_CODE [=[
  function(quillet_installed_path out dir)
    if(IS_ABSOLUTE "${dir}")
      set(${out} "${dir}" PARENT_SCOPE)
    else()
      set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
  endfunction()
  # Made in place, not staged in the build tree: a `sudo cmake --install` must leave nothing
  # there that a later build or install by the user cannot overwrite.
  function(quillet_installed file)
    message(STATUS "Installing: $ENV{DESTDIR}${file}")
    set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "$ENV{DESTDIR}${file}"
        PARENT_SCOPE)
  endfunction()
  quillet_installed_path(bindir "@CMAKE_INSTALL_BINDIR@")
  quillet_installed_path(appdir "@QUILLET_INSTALL_APPDIR@")
  quillet_installed_path(datadir "@CMAKE_INSTALL_DATADIR@")

  # bin/quillet is a relative link, so that a tree staged under DESTDIR or moved still works;
  # the program then finds itself, its Help folder and its autostart command through the link.
  file(RELATIVE_PATH target "${bindir}" "${appdir}/quillet")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${bindir}")
  file(REMOVE "$ENV{DESTDIR}${bindir}/quillet")
  file(CREATE_LINK "${target}" "$ENV{DESTDIR}${bindir}/quillet" SYMBOLIC)
  quillet_installed("${bindir}/quillet")

  # The menu starts the command by its full path: a prefix such as ~/.local has its bin on the
  # PATH only from the next log-in. Quoted and escaped as desktop entries require, if need be.
  set(exec "${bindir}/quillet")
  if(exec MATCHES "[\n\r]")
    message(FATAL_ERROR "The install prefix holds a line break: ${exec}")
  endif()
  if(NOT exec MATCHES "^[A-Za-z0-9_./+-]+$")
    foreach(special "\\" "\"" "`" "$")
      string(REPLACE "${special}" "\\${special}" exec "${exec}")
    endforeach()
    string(REPLACE "\\" "\\\\" exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  file(READ "@QUILLET_RESOURCES@/@QUILLET_APP_ID@.desktop" entry)
  string(FIND "${entry}" "\nExec=quillet\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "The desktop entry has no line Exec=quillet")
  endif()
  string(REPLACE "\nExec=quillet\n" "\nExec=${exec}\n" entry "${entry}")
  # The same command for the entry's actions, with their options.
  string(REPLACE "\nExec=quillet " "\nExec=${exec} " entry "${entry}")
  set(applications "${datadir}/applications")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${applications}")
  file(WRITE "$ENV{DESTDIR}${applications}/@QUILLET_APP_ID@.desktop" "${entry}")
  quillet_installed("${applications}/@QUILLET_APP_ID@.desktop")
]=])
string(CONFIGURE "${QUILLET_INSTALL_CODE}" QUILLET_INSTALL_CODE @ONLY)
install(CODE "${QUILLET_INSTALL_CODE}")
