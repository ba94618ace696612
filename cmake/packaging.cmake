# Install rules and the packages made from them with CPack.
#   Linux:  bin/ tarn patgen h8board tarn-kit, share/man/man{1,7}/*.gz,
#           share/doc/tarn/ (README, copyright, changelog, examples),
#           lib/tarn/kit/ (the C kit as an SDK)
#           -> tarn_VERSION_ARCH.deb   (cmake --build build --target package)
#   Win32:  tarn.exe patgen.exe README.txt LICENSE.txt (CR LF)
#           -> tarn-VERSION-win64.zip  (cmake --build build --target package_zip)
set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VENDOR "The tarn developers")
set(CPACK_PACKAGE_CONTACT "The tarn developers <tarn@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "flash writer for H8/300H microcontrollers over RS-232, with a virtual board")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # A flat archive: the two programs and a README a Windows editor shows.
  install(TARGETS tarn patgen RUNTIME DESTINATION .)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/win32-readme.txt.in ${CMAKE_BINARY_DIR}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

install(TARGETS tarn patgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET h8board)
  install(TARGETS h8board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Man pages: the version filled in, then compressed as Debian installs them.
set(TARN_MAN_DIR ${CMAKE_BINARY_DIR}/man CACHE INTERNAL "")
find_program(TARN_GZIP gzip)
set(man_outputs "")
foreach(page tarn patgen h8board)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1 ${TARN_MAN_DIR}/${page}.1 @ONLY)
  if(TARN_GZIP)
    add_custom_command(
      OUTPUT ${TARN_MAN_DIR}/${page}.1.gz
      COMMAND ${TARN_GZIP} -9nkf ${page}.1
      DEPENDS ${TARN_MAN_DIR}/${page}.1
      WORKING_DIRECTORY ${TARN_MAN_DIR}
      COMMENT "Compressing man page ${page}.1")
    list(APPEND man_outputs ${TARN_MAN_DIR}/${page}.1.gz)
  else()
    list(APPEND man_outputs ${TARN_MAN_DIR}/${page}.1)
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples as documentation; the kit they build with is installed as
# data below.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.cmake" EXCLUDE PATTERN kit EXCLUDE)

# Debian's machine-readable copyright file, made from LICENSE: the holder
# from its copyright line, the permission text as the licence paragraph
# (lines indented by one blank, empty lines as " .").
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(TARN_COPYRIGHT "${CMAKE_MATCH_1}")
set(TARN_CONTACT "${CPACK_PACKAGE_CONTACT}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n" "" permission "${licence}")
string(STRIP "${permission}" permission)
string(REPLACE "\n" "\n " permission " ${permission}")
string(REPLACE "\n \n" "\n .\n" TARN_LICENSE_TEXT "${permission}")
set(debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${debian_dir}/copyright @ONLY)
install(FILES ${debian_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The changelog, compressed as Debian installs it (changelog.gz: the
# package's version carries no Debian revision).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${debian_dir}/changelog COPYONLY)
if(TARN_GZIP)
  add_custom_command(OUTPUT ${debian_dir}/changelog.gz
    COMMAND ${TARN_GZIP} -9nkf changelog
    DEPENDS ${debian_dir}/changelog
    WORKING_DIRECTORY ${debian_dir}
    COMMENT "Compressing the changelog")
  add_custom_target(debian_changelog ALL DEPENDS ${debian_dir}/changelog.gz)
  install(FILES ${debian_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${debian_dir}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarn)

# The C kit as an SDK in lib/tarn/kit, where Debian keeps the libraries
# and headers of bare-metal cross targets (avr-libc in /usr/lib/avr, newlib
# in /usr/lib/arm-none-eabi): one folder, not the host's multiarch one, since
# the H8/300H objects are the same on every host. tarn-kit in bin/ finds the
# kit relative to itself; the Makefile template asks tarn-kit.
if(TARN_HAVE_C_EXAMPLES)
  set(kit_dest lib/tarn/kit)
  # The headers of the kit's library (int64.h is internal to its sources).
  install(DIRECTORY ${TARN_C_KIT_DIR}/ DESTINATION ${kit_dest}/include
          FILES_MATCHING PATTERN "*.h" PATTERN int64.h EXCLUDE PATTERN template EXCLUDE)
  install(FILES ${TARN_C_KIT_DIR}/h8flash.ld ${TARN_C_KIT_DIR}/crt0.s DESTINATION ${kit_dest})
  install(FILES ${TARN_C_KIT_CRT0} ${TARN_C_KIT_LIB} ${TARN_C_KIT_LIB32} DESTINATION ${kit_dest}/lib)
  install(FILES ${TARN_C_KIT_DIR}/template/Makefile ${TARN_C_KIT_DIR}/template/main.c
          DESTINATION ${kit_dest}/template)
  file(RELATIVE_PATH TARN_KIT_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${kit_dest})
  configure_file(${TARN_C_KIT_DIR}/tarn-kit.in ${CMAKE_BINARY_DIR}/tarn-kit @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/tarn-kit DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(kit_pages tarn-kit.1 tarn-kit.7)
  foreach(page ${kit_pages})
    configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${TARN_MAN_DIR}/${page} @ONLY)
    string(REGEX MATCH "[0-9]$" man_section ${page})
    if(TARN_GZIP)
      add_custom_command(
        OUTPUT ${TARN_MAN_DIR}/${page}.gz
        COMMAND ${TARN_GZIP} -9nkf ${page}
        DEPENDS ${TARN_MAN_DIR}/${page}
        WORKING_DIRECTORY ${TARN_MAN_DIR}
        COMMENT "Compressing man page ${page}")
      list(APPEND kit_man_outputs ${TARN_MAN_DIR}/${page}.gz)
      install(FILES ${TARN_MAN_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${man_section})
    else()
      list(APPEND kit_man_outputs ${TARN_MAN_DIR}/${page})
      install(FILES ${TARN_MAN_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${man_section})
    endif()
  endforeach()
  add_custom_target(kit_man_pages ALL DEPENDS ${kit_man_outputs})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs actually link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The kit and the example sources build with the H8 cross compiler and
# binutils (the template with make); srec_cat makes S-records from raw
# files such as patgen's testbin.bin.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gcc-h8300-hms, binutils-h8300-hms, make, srecord")
set(CPACK_PACKAGE_DESCRIPTION
    "tarn writes the 128 KiB on-chip flash of an H8/300H-family microcontroller
(H8/3048F class) from a PC over a serial line: it takes the chip through its
serial boot mode, uploads a RAM loader and a flash-writer firmware, writes
every 512-byte block of an S-record file and can check the erase and verify
the result.

h8board is a virtual H8/300H board on a pseudo-terminal that runs the
uploaded programs instruction by instruction, so a flashing setup can be
tried without hardware. patgen writes a 512-byte test pattern file.")
include(CPack)

if(TARGET win32)
  # The Win32 archive comes from the cross build's own CPack configuration.
  add_custom_target(package_zip
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/win32/CPackConfig.cmake
            -B ${CMAKE_BINARY_DIR}
    DEPENDS win32
    COMMENT "Packing the Win32 archive")
endif()
