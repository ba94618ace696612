# When mingw-w64 is present, the native build also cross-builds tarn.exe and
# patgen.exe into ${TARN_BIN_DIR}, so that tests can run them under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/win32_choice.cmake)
if(TARN_HAVE_WIN32)
  include(ExternalProject)
  ExternalProject_Add(win32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/win32
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
               -DTARN_HOST_ONLY=ON -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${TARN_BIN_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endif()
