# The C kit (examples/c/kit) and the C examples, built with Debian's
# gcc-h8300-hms: h8300-hms-gcc -mh, linked with the kit's start-up file,
# linker script and helper library instead of the compiler's H8/300-only
# libgcc. Outputs in EXAMPLE_DIR/c/: NAME.mot (S-records for tarn and
# h8board --flash-in), NAME.out (COFF), NAME.bin (flash image from 0).
find_program(TARN_H8_GCC h8300-hms-gcc)
find_program(TARN_H8_AR h8300-hms-ar)
find_program(TARN_H8_NM h8300-hms-nm)
set(TARN_C_KIT_DIR ${CMAKE_CURRENT_LIST_DIR}/kit CACHE INTERNAL "")
set(TARN_C_EXAMPLES_DIR ${TARN_EXAMPLES_DIR}/c CACHE INTERNAL "")
if(NOT (TARN_H8_GCC AND TARN_H8_AR AND TARN_H8_NM AND TARN_H8_AS AND TARN_H8_OBJCOPY))
  set(TARN_HAVE_C_EXAMPLES OFF CACHE INTERNAL "")
  return()
endif()
set(TARN_HAVE_C_EXAMPLES ON CACHE INTERNAL "")

set(kit ${TARN_C_KIT_DIR})
set(out ${TARN_C_EXAMPLES_DIR})
file(MAKE_DIRECTORY ${out})
set(TARN_C_KIT_CFLAGS -mh -O2 -Wall -fomit-frame-pointer -ffreestanding -I${kit} CACHE INTERNAL "")

# The kit: crt0.o and libh8kit.a (one object per group of routines, so a
# program links only what it calls).
set(kit_objects)
foreach(part mulsi3 divmod string console)
  add_custom_command(OUTPUT ${out}/${part}.o
    COMMAND ${TARN_H8_AS} -o ${out}/${part}.o ${kit}/${part}.s
    DEPENDS ${kit}/${part}.s
    COMMENT "Assembling C kit ${part}.s")
  list(APPEND kit_objects ${out}/${part}.o)
endforeach()
add_custom_command(OUTPUT ${out}/crt0.o
  COMMAND ${TARN_H8_AS} -o ${out}/crt0.o ${kit}/crt0.s
  DEPENDS ${kit}/crt0.s
  COMMENT "Assembling C kit crt0.s")
add_custom_command(OUTPUT ${out}/libh8kit.a
  COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/libh8kit.a
  COMMAND ${TARN_H8_AR} rcs ${out}/libh8kit.a ${kit_objects}
  DEPENDS ${kit_objects}
  COMMENT "Archiving the C kit library")
set(TARN_C_KIT_CRT0 ${out}/crt0.o CACHE INTERNAL "")
set(TARN_C_KIT_LIB ${out}/libh8kit.a CACHE INTERNAL "")

# The ELF route, where the h8300-elf binutils are found (built by
# scripts/build-h8-gdb.sh into TARN_H8_GDB_DIR, by default build/h8-gdb):
# the same sources compiled with stabs debug information (this GCC has no
# DWARF 2 for the target), assembled and linked with h8300-elf-as/ld, so
# that GDB shows source lines and locals. Outputs in EXAMPLE_DIR/c/elf/.
set(TARN_H8_GDB_DIR "$ENV{TARN_H8_GDB_DIR}" CACHE PATH
    "Folder with bin/h8300-elf-{as,ld,gdb} (scripts/build-h8-gdb.sh)")
set(elf_hints ${TARN_H8_GDB_DIR}/bin ${CMAKE_SOURCE_DIR}/build/h8-gdb/bin)
find_program(TARN_H8_ELF_AS h8300-elf-as HINTS ${elf_hints})
find_program(TARN_H8_ELF_LD h8300-elf-ld HINTS ${elf_hints})
find_program(TARN_H8_ELF_AR h8300-elf-ar HINTS ${elf_hints})
find_program(TARN_H8_ELF_OBJCOPY h8300-elf-objcopy HINTS ${elf_hints})
find_program(TARN_H8_ELF_NM h8300-elf-nm HINTS ${elf_hints})
find_program(TARN_H8_GDB h8300-elf-gdb HINTS ${elf_hints})
if(TARN_H8_ELF_AS AND TARN_H8_ELF_LD AND TARN_H8_ELF_AR AND TARN_H8_ELF_OBJCOPY AND TARN_H8_ELF_NM)
  set(TARN_HAVE_C_ELF ON CACHE INTERNAL "")
  message(STATUS "C kit: ELF route with ${TARN_H8_ELF_AS}")
else()
  set(TARN_HAVE_C_ELF OFF CACHE INTERNAL "")
endif()
set(TARN_C_ELF_DIR ${out}/elf CACHE INTERNAL "")
if(TARN_HAVE_C_ELF)
  set(elf ${TARN_C_ELF_DIR})
  file(MAKE_DIRECTORY ${elf})
  set(elf_kit_objects)
  foreach(part crt0 mulsi3 divmod string console)
    add_custom_command(OUTPUT ${elf}/${part}.o
      COMMAND ${TARN_H8_ELF_AS} --defsym ELF=1 -o ${elf}/${part}.o ${kit}/${part}.s
      DEPENDS ${kit}/${part}.s
      COMMENT "Assembling C kit ${part}.s (ELF)")
    if(NOT part STREQUAL crt0)
      list(APPEND elf_kit_objects ${elf}/${part}.o)
    endif()
  endforeach()
  add_custom_command(OUTPUT ${elf}/libh8kit.a
    COMMAND ${CMAKE_COMMAND} -E rm -f ${elf}/libh8kit.a
    COMMAND ${TARN_H8_ELF_AR} rcs ${elf}/libh8kit.a ${elf_kit_objects}
    DEPENDS ${elf_kit_objects}
    COMMENT "Archiving the C kit library (ELF)")
endif()

# tarn_c_program(NAME SOURCE [FLAGS...]): NAME.mot, NAME.out, NAME.bin and
# NAME.sym (h8300-hms-nm) in the C examples folder; with the ELF route also
# elf/NAME.elf (with stabs), elf/NAME.mot, elf/NAME.bin and elf/NAME.sym.
function(tarn_c_program name source)
  set(o ${TARN_C_EXAMPLES_DIR}/${name})
  add_custom_command(OUTPUT ${o}.mot ${o}.out ${o}.bin ${o}.sym
    COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} ${ARGN} -c -o ${o}.o ${source}
    COMMAND ${TARN_H8_GCC} -mh -nostdlib -T ${TARN_C_KIT_DIR}/h8flash.ld -o ${o}.out
            ${TARN_C_KIT_CRT0} ${o}.o ${TARN_C_KIT_LIB}
    COMMAND ${TARN_H8_OBJCOPY} -O srec ${o}.out ${o}.mot
    COMMAND ${TARN_H8_OBJCOPY} -O binary ${o}.out ${o}.bin
    COMMAND ${TARN_H8_NM} ${o}.out > ${o}.sym
    DEPENDS ${source} ${TARN_C_KIT_DIR}/h8regs.h ${TARN_C_KIT_DIR}/h8flash.ld
            ${TARN_C_KIT_CRT0} ${TARN_C_KIT_LIB}
    COMMENT "Building C program ${name}")
  set_property(GLOBAL APPEND PROPERTY TARN_C_PROGRAM_OUTPUTS ${o}.mot)
  if(TARN_HAVE_C_ELF)
    set(e ${TARN_C_ELF_DIR}/${name})
    add_custom_command(OUTPUT ${e}.elf ${e}.mot ${e}.bin ${e}.sym
      COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} -gstabs -fno-omit-frame-pointer ${ARGN} -S -o ${e}.s ${source}
      COMMAND ${TARN_H8_ELF_AS} -o ${e}.o ${e}.s
      COMMAND ${TARN_H8_ELF_LD} --oformat elf32-h8300 -T ${TARN_C_KIT_DIR}/h8flash.ld -o ${e}.elf
              ${TARN_C_ELF_DIR}/crt0.o ${e}.o ${TARN_C_ELF_DIR}/libh8kit.a
      COMMAND ${TARN_H8_ELF_OBJCOPY} -O srec ${e}.elf ${e}.mot
      COMMAND ${TARN_H8_ELF_OBJCOPY} -O binary ${e}.elf ${e}.bin
      COMMAND ${TARN_H8_ELF_NM} ${e}.elf > ${e}.sym
      DEPENDS ${source} ${TARN_C_KIT_DIR}/h8regs.h ${TARN_C_KIT_DIR}/h8flash.ld
              ${TARN_C_ELF_DIR}/crt0.o ${TARN_C_ELF_DIR}/libh8kit.a
      COMMENT "Building C program ${name} (ELF)")
    set_property(GLOBAL APPEND PROPERTY TARN_C_PROGRAM_OUTPUTS ${e}.elf)
  endif()
endfunction()

foreach(name hello blink echo primes)
  tarn_c_program(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}/${name}.c)
endforeach()
# The CPU-bound example once more with 32-bit int, so both int sizes of the
# kit are built and run.
tarn_c_program(primes32 ${CMAKE_CURRENT_LIST_DIR}/primes/primes.c -mint32)
