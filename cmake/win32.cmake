# When mingw-w64 is present, the native build also cross-builds tarn.exe and
# patgen.exe into ${TARN_BIN_DIR}, so that tests can run them under Wine.
option(TARN_WIN32 "Also cross-build tarn.exe and patgen.exe when mingw-w64 is present" ON)
find_program(TARN_MINGW_CXX x86_64-w64-mingw32-g++)
if(TARN_WIN32 AND TARN_MINGW_CXX)
  include(ExternalProject)
  ExternalProject_Add(win32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/win32
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DTARN_HOST_ONLY=ON -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${TARN_BIN_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(TARN_HAVE_WIN32 ON CACHE INTERNAL "")
  set(TARN_TARN_EXE ${TARN_BIN_DIR}/tarn.exe CACHE INTERNAL "")
  set(TARN_PATGEN_EXE ${TARN_BIN_DIR}/patgen.exe CACHE INTERNAL "")
else()
  set(TARN_HAVE_WIN32 OFF CACHE INTERNAL "")
endif()
