# H8/300H programs built with the cross binutils (h8300-hms-*): one rule for
# the target programs, the board's test programs and the CPU's test programs.
#
# Sets H8_TOOLS_FOUND when as, ld and objcopy are there (objdump is H8_OBJDUMP
# and may be missing) and defines
#
#   h8_program(NAME DIR ENTRY symbol SOURCES src...
#              [LINKER_SCRIPT file | TEXT_ADDRESS address]
#              [INCLUDE_DIRS dir...] [DEPENDS file...] [NO_BINARY]
#              [COMMENT text])
#
# which assembles each source into DIR/<source name>.o, links them into
# DIR/NAME.out and (unless NO_BINARY) copies the .text section into the raw
# DIR/NAME.bin. Relative sources are taken from the current source folder.
# No include guard: each folder that includes it gets H8_TOOLS_FOUND.

find_program(H8_AS h8300-hms-as)
find_program(H8_LD h8300-hms-ld)
find_program(H8_OBJCOPY h8300-hms-objcopy)
find_program(H8_OBJDUMP h8300-hms-objdump)
if(H8_AS AND H8_LD AND H8_OBJCOPY)
  set(H8_TOOLS_FOUND ON)
else()
  set(H8_TOOLS_FOUND OFF)
endif()

function(h8_program name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_BINARY" "ENTRY;LINKER_SCRIPT;TEXT_ADDRESS;COMMENT"
                        "SOURCES;INCLUDE_DIRS;DEPENDS")
  if(NOT H8_TOOLS_FOUND)
    message(FATAL_ERROR "h8_program(${name}): the h8300-hms binutils are missing")
  endif()
  if(NOT arg_ENTRY OR NOT arg_SOURCES)
    message(FATAL_ERROR "h8_program(${name}): ENTRY and SOURCES are required")
  endif()
  file(MAKE_DIRECTORY ${dir})
  set(includes)
  foreach(inc ${arg_INCLUDE_DIRS})
    list(APPEND includes -I ${inc})
  endforeach()
  set(objects)
  foreach(src ${arg_SOURCES})
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(base ${src} NAME_WE)
    set(obj ${dir}/${base}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${H8_AS} ${includes} -o ${obj} ${src}
      DEPENDS ${src} ${arg_DEPENDS}
      COMMENT "Assembling ${src}"
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()

  set(layout)
  set(layout_depends)
  if(arg_LINKER_SCRIPT)
    get_filename_component(script ${arg_LINKER_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(layout -T ${script})
    set(layout_depends ${script})
  elseif(arg_TEXT_ADDRESS)
    set(layout -Ttext ${arg_TEXT_ADDRESS})
  endif()
  set(outputs ${dir}/${name}.out)
  set(binary_step)
  if(NOT arg_NO_BINARY)
    list(APPEND outputs ${dir}/${name}.bin)
    set(binary_step COMMAND ${H8_OBJCOPY} -O binary -j .text ${dir}/${name}.out ${dir}/${name}.bin)
  endif()
  if(NOT arg_COMMENT)
    set(arg_COMMENT "Linking H8/300H program ${name}")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${H8_LD} -mh8300h ${layout} -e ${arg_ENTRY} -o ${dir}/${name}.out ${objects}
    ${binary_step}
    DEPENDS ${objects} ${layout_depends}
    COMMENT "${arg_COMMENT}"
    VERBATIM)
endfunction()
