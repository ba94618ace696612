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

# The kit: crt0.o and its library, one object per group of routines, so a
# program links only what it calls. The C routines (and setjmp) depend on
# the size of int: libh8kit.a serves -mh, libh8kit32.a -mh -mint32.
set(TARN_C_KIT_SOURCES str ctype number errno sort malloc printf muldi3 divdi3 shiftdi3 cmpdi2 bitcount
    CACHE INTERNAL "")
file(GLOB TARN_C_KIT_HEADERS CONFIGURE_DEPENDS ${kit}/*.h)
set(TARN_C_KIT_HEADERS ${TARN_C_KIT_HEADERS} CACHE INTERNAL "")
set(kit_objects)
foreach(part mulsi3 divmod string console)
  add_custom_command(OUTPUT ${out}/${part}.o
    COMMAND ${TARN_H8_AS} -o ${out}/${part}.o ${kit}/${part}.s
    DEPENDS ${kit}/${part}.s
    COMMENT "Assembling C kit ${part}.s")
  list(APPEND kit_objects ${out}/${part}.o)
endforeach()
foreach(bits 16 32)
  set(dir ${out}/kit${bits})
  file(MAKE_DIRECTORY ${dir})
  set(int_flag)
  set(as_flag)
  if(bits EQUAL 32)
    set(int_flag -mint32)
    set(as_flag --defsym KIT_INT32=1)
  endif()
  set(objects_${bits} ${kit_objects})
  foreach(part ${TARN_C_KIT_SOURCES})
    add_custom_command(OUTPUT ${dir}/${part}.o
      COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} -Wextra ${int_flag} -c -o ${dir}/${part}.o ${kit}/${part}.c
      DEPENDS ${kit}/${part}.c ${TARN_C_KIT_HEADERS}
      COMMENT "Compiling C kit ${part}.c (${bits}-bit int)")
    list(APPEND objects_${bits} ${dir}/${part}.o)
  endforeach()
  add_custom_command(OUTPUT ${dir}/setjmp.o
    COMMAND ${TARN_H8_AS} ${as_flag} -o ${dir}/setjmp.o ${kit}/setjmp.s
    DEPENDS ${kit}/setjmp.s
    COMMENT "Assembling C kit setjmp.s (${bits}-bit int)")
  list(APPEND objects_${bits} ${dir}/setjmp.o)
endforeach()
add_custom_command(OUTPUT ${out}/crt0.o
  COMMAND ${TARN_H8_AS} -o ${out}/crt0.o ${kit}/crt0.s
  DEPENDS ${kit}/crt0.s
  COMMENT "Assembling C kit crt0.s")
add_custom_command(OUTPUT ${out}/libh8kit.a
  COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/libh8kit.a
  COMMAND ${TARN_H8_AR} rcs ${out}/libh8kit.a ${objects_16}
  DEPENDS ${objects_16}
  COMMENT "Archiving the C kit library")
add_custom_command(OUTPUT ${out}/libh8kit32.a
  COMMAND ${CMAKE_COMMAND} -E rm -f ${out}/libh8kit32.a
  COMMAND ${TARN_H8_AR} rcs ${out}/libh8kit32.a ${objects_32}
  DEPENDS ${objects_32}
  COMMENT "Archiving the C kit library for -mint32")
# A target of its own, so that programs built in other folders (the tests)
# can depend on the kit: generators other than Ninja know a custom command's
# outputs only in the folder that defines it.
add_custom_target(h8kit DEPENDS ${out}/crt0.o ${out}/libh8kit.a ${out}/libh8kit32.a)
set(TARN_C_KIT_CRT0 ${out}/crt0.o CACHE INTERNAL "")
set(TARN_C_KIT_LIB ${out}/libh8kit.a CACHE INTERNAL "")
set(TARN_C_KIT_LIB32 ${out}/libh8kit32.a CACHE INTERNAL "")

# The ELF route, where the h8300-elf binutils are found (built by
# scripts/build-h8-gdb.sh into TARN_H8_GDB_DIR, by default build/h8-gdb):
# the same sources compiled with stabs debug information (this GCC has no
# DWARF 2 for the target) and the frame pointer kept (GDB finds arguments
# and locals through it), assembled and linked with h8300-elf-as/ld, so that
# GDB shows source lines and locals. The kit and programs in EXAMPLE_DIR/c/elf/.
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
set(TARN_C_ELF_CFLAGS -gstabs -fno-omit-frame-pointer CACHE INTERNAL "")
if(TARN_HAVE_C_ELF)
  set(elf ${TARN_C_ELF_DIR})
  file(MAKE_DIRECTORY ${elf})
  set(elf_asm_objects)
  foreach(part crt0 mulsi3 divmod string console)
    add_custom_command(OUTPUT ${elf}/${part}.o
      COMMAND ${TARN_H8_ELF_AS} --defsym ELF=1 -o ${elf}/${part}.o ${kit}/${part}.s
      DEPENDS ${kit}/${part}.s
      COMMENT "Assembling C kit ${part}.s (ELF)")
    if(NOT part STREQUAL crt0)
      list(APPEND elf_asm_objects ${elf}/${part}.o)
    endif()
  endforeach()
  foreach(bits 16 32)
    set(dir ${elf}/kit${bits})
    file(MAKE_DIRECTORY ${dir})
    set(int_flag)
    set(as_flag)
    set(lib_name libh8kit.a)
    if(bits EQUAL 32)
      set(int_flag -mint32)
      set(as_flag --defsym KIT_INT32=1)
      set(lib_name libh8kit32.a)
    endif()
    set(objects ${elf_asm_objects})
    foreach(part ${TARN_C_KIT_SOURCES})
      add_custom_command(OUTPUT ${dir}/${part}.o
        COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} -Wextra ${int_flag} ${TARN_C_ELF_CFLAGS} -S
                -o ${dir}/${part}.s ${kit}/${part}.c
        COMMAND ${TARN_H8_ELF_AS} -o ${dir}/${part}.o ${dir}/${part}.s
        DEPENDS ${kit}/${part}.c ${TARN_C_KIT_HEADERS}
        COMMENT "Compiling C kit ${part}.c (${bits}-bit int, ELF)")
      list(APPEND objects ${dir}/${part}.o)
    endforeach()
    add_custom_command(OUTPUT ${dir}/setjmp.o
      COMMAND ${TARN_H8_ELF_AS} --defsym ELF=1 ${as_flag} -o ${dir}/setjmp.o ${kit}/setjmp.s
      DEPENDS ${kit}/setjmp.s
      COMMENT "Assembling C kit setjmp.s (${bits}-bit int, ELF)")
    list(APPEND objects ${dir}/setjmp.o)
    add_custom_command(OUTPUT ${elf}/${lib_name}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${elf}/${lib_name}
      COMMAND ${TARN_H8_ELF_AR} rcs ${elf}/${lib_name} ${objects}
      DEPENDS ${objects}
      COMMENT "Archiving the C kit library ${lib_name} (ELF)")
  endforeach()
  add_custom_target(h8kit_elf DEPENDS ${elf}/crt0.o ${elf}/libh8kit.a ${elf}/libh8kit32.a)
  add_dependencies(h8kit h8kit_elf)
endif()

# tarn_c_program(NAME SOURCE [FLAGS...]): NAME.mot, NAME.out, NAME.bin and
# NAME.sym (h8300-hms-nm) in the C examples folder; linked with the kit's
# library for the int size that FLAGS choose. A target that builds them
# from another folder must depend on the target h8kit. With the ELF route
# also elf/NAME.elf (with stabs), elf/NAME.mot, elf/NAME.bin and elf/NAME.sym.
function(tarn_c_program name source)
  set(o ${TARN_C_EXAMPLES_DIR}/${name})
  set(lib ${TARN_C_KIT_LIB})
  if("-mint32" IN_LIST ARGN)
    set(lib ${TARN_C_KIT_LIB32})
  endif()
  get_filename_component(source_dir ${source} DIRECTORY)
  file(GLOB local_headers ${source_dir}/*.h)
  add_custom_command(OUTPUT ${o}.mot ${o}.out ${o}.bin ${o}.sym
    COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} ${ARGN} -c -o ${o}.o ${source}
    COMMAND ${TARN_H8_GCC} -mh -nostdlib -T ${TARN_C_KIT_DIR}/h8flash.ld -o ${o}.out
            ${TARN_C_KIT_CRT0} ${o}.o ${lib}
    COMMAND ${TARN_H8_OBJCOPY} -O srec ${o}.out ${o}.mot
    COMMAND ${TARN_H8_OBJCOPY} -O binary ${o}.out ${o}.bin
    COMMAND ${TARN_H8_NM} ${o}.out > ${o}.sym
    DEPENDS ${source} ${local_headers} ${TARN_C_KIT_HEADERS} ${TARN_C_KIT_DIR}/h8flash.ld
            ${TARN_C_KIT_CRT0} ${lib}
    COMMENT "Building C program ${name}")
  set_property(GLOBAL APPEND PROPERTY TARN_C_PROGRAM_OUTPUTS ${o}.mot)
  if(TARN_HAVE_C_ELF)
    set(e ${TARN_C_ELF_DIR}/${name})
    set(elf_lib ${TARN_C_ELF_DIR}/libh8kit.a)
    if("-mint32" IN_LIST ARGN)
      set(elf_lib ${TARN_C_ELF_DIR}/libh8kit32.a)
    endif()
    add_custom_command(OUTPUT ${e}.elf ${e}.mot ${e}.bin ${e}.sym
      COMMAND ${TARN_H8_GCC} ${TARN_C_KIT_CFLAGS} ${TARN_C_ELF_CFLAGS} ${ARGN} -S -o ${e}.s ${source}
      COMMAND ${TARN_H8_ELF_AS} -o ${e}.o ${e}.s
      COMMAND ${TARN_H8_ELF_LD} --oformat elf32-h8300 -T ${TARN_C_KIT_DIR}/h8flash.ld -o ${e}.elf
              ${TARN_C_ELF_DIR}/crt0.o ${e}.o ${elf_lib}
      COMMAND ${TARN_H8_ELF_OBJCOPY} -O srec ${e}.elf ${e}.mot
      COMMAND ${TARN_H8_ELF_OBJCOPY} -O binary ${e}.elf ${e}.bin
      COMMAND ${TARN_H8_ELF_NM} ${e}.elf > ${e}.sym
      DEPENDS ${source} ${local_headers} ${TARN_C_KIT_HEADERS} ${TARN_C_KIT_DIR}/h8flash.ld
              ${TARN_C_ELF_DIR}/crt0.o ${elf_lib}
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
