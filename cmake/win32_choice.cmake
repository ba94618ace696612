# Whether this build also cross-builds tarn.exe and patgen.exe (mingw-w64
# present and TARN_WIN32 on). Included by win32.cmake and by the tests, which
# the top level configures before win32.cmake, so that the Wine tests exist
# from the first configure on.
include_guard(GLOBAL)

option(TARN_WIN32 "Also cross-build tarn.exe and patgen.exe when mingw-w64 is present" ON)
find_program(TARN_MINGW_CXX x86_64-w64-mingw32-g++)
if(TARN_WIN32 AND TARN_MINGW_CXX)
  set(TARN_HAVE_WIN32 ON CACHE INTERNAL "")
  set(TARN_TARN_EXE ${TARN_BIN_DIR}/tarn.exe CACHE INTERNAL "")
  set(TARN_PATGEN_EXE ${TARN_BIN_DIR}/patgen.exe CACHE INTERNAL "")
else()
  set(TARN_HAVE_WIN32 OFF CACHE INTERNAL "")
  set(TARN_TARN_EXE "" CACHE INTERNAL "")
  set(TARN_PATGEN_EXE "" CACHE INTERNAL "")
endif()
