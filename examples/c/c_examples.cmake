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

# tarn_c_program(NAME SOURCE [FLAGS...]): NAME.mot, NAME.out, NAME.bin and
# NAME.sym (h8300-hms-nm) in the C examples folder; linked with the kit's
# library for the int size that FLAGS choose. A target that builds them
# from another folder must depend on the target h8kit.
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
endfunction()

foreach(name hello blink echo primes)
  tarn_c_program(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}/${name}.c)
endforeach()
# The CPU-bound example once more with 32-bit int, so both int sizes of the
# kit are built and run.
tarn_c_program(primes32 ${CMAKE_CURRENT_LIST_DIR}/primes/primes.c -mint32)
