# Install rules and the packages made from them with CPack.
#   Linux:  bin/ tarn patgen h8board, share/man/man1/*.1.gz, share/doc/tarn/
#           -> tarn_VERSION_ARCH.deb   (cmake --build build --target package)
#   Win32:  tarn.exe patgen.exe README.txt (CR LF)
#           -> tarn-VERSION-win64.zip  (cmake --build build --target package_zip)
set(CPACK_PACKAGE_NAME tarn)
set(CPACK_PACKAGE_VENDOR "tarn developers")
set(CPACK_PACKAGE_CONTACT "tarn developers <tarn@invalid>")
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
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN CMakeLists.txt EXCLUDE PATTERN "*.cmake" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the programs actually link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The example sources assemble with the H8 cross binutils; srec_cat makes
# S-records from raw files such as patgen's testbin.bin.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "binutils-h8300-hms, srecord")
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
