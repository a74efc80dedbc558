# Checks the include layering of the source tree: every #include of a project header must
# point into a folder that the including folder may use. The rules (docs/ARCHITECTURE.md):
#
#   probe/                         alone: includes only probe/
#   engine/                        the bottom of the engine: includes only engine/; the port
#                                  headers (engine/*_port.h) include no project header
#   target/                        engine/, probe/
#   debuginfo/                     engine/, target/
#   symbolic/                      engine/, target/, debuginfo/
#   wiring/                        everything of the engine library
#   cli/                           wiring/ only: the host interface (wiring/host.h), as the
#                                  window program reaches the engine through shell/
#   shell/                         the engine library and wiring/: the Qt layer and the engine
#                                  adapter, the windows' one way into the engine
#   windows/                       shell/ only (no engine, wiring or probe header)
#   tests/                         anything
#
# Includes are written from the source root ("engine/output.h"), never through "." or ".."
# (in tests/ too); a bare name ("sim_cpu.h")
# is a header of the including file's own folder.
#
# It also checks that CommandErrorFlag is written only by its operations in engine/args.*
# (NoteCommandError, SetCommandError, ClearCommandError, SavedCommandError),
# InterpreterState only by those of engine/interpreter.h, and RunState only by run
# control's state machine (ChangeRunState and its two resets, target/run_control.cpp).
#
# Usage: cmake [-DROOT=<source tree>] -P scripts/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(core engine target debuginfo symbolic)
set(allowed_probe probe)
set(allowed_engine engine)
set(allowed_target engine target probe)
set(allowed_debuginfo engine target debuginfo)
set(allowed_symbolic engine target debuginfo symbolic)
set(allowed_wiring ${core} wiring)
set(allowed_cli wiring cli)
set(allowed_shell ${core} wiring shell)
set(allowed_windows shell windows)
set(layered probe engine target debuginfo symbolic wiring cli shell windows)
set(known ${layered} tests resources)

# No include path steps through "." or "..", in any folder (tests/ included): a path from the
# source root names the one header it means, and the edge check above sees its real folder.
file(GLOB_RECURSE test_sources LIST_DIRECTORIES false
     "${ROOT}/tests/*.h" "${ROOT}/tests/*.hpp" "${ROOT}/tests/*.cpp" "${ROOT}/tests/*.c")

set(violations "")
foreach(folder IN LISTS layered)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    set(leaf FALSE)
    if(name MATCHES "^engine/[a-z_]+_port\\.h$")
      set(leaf TRUE)
    endif()
    if(NOT name MATCHES "^engine/args\\.(h|cpp)$")
      file(STRINGS "${source}" writes REGEX "CommandErrorFlag[ \t]*([-+|&]?=[^=]|\\+\\+|--)")
      if(writes)
        list(APPEND violations "${name}: CommandErrorFlag is written only through the operations of engine/args.h")
      endif()
    endif()
    if(NOT name STREQUAL "engine/interpreter.cpp")
      file(STRINGS "${source}" writes REGEX "(\\.|->)InterpreterState[ \t]*([-+|&]?=[^=]|\\+\\+|--)")
      if(writes)
        list(APPEND violations "${name}: InterpreterState is written only through the operations of engine/interpreter.h")
      endif()
    endif()
    if(NOT name STREQUAL "target/run_control.cpp")
      file(STRINGS "${source}" writes REGEX "(\\.|->)RunState[ \t]*([-+|&]?=[^=]|\\+\\+|--)")
      if(writes)
        list(APPEND violations "${name}: RunState is changed only through ChangeRunState (target/run_control.h)")
      endif()
    endif()
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "(^|/)\\.\\.?(/|$)")
        list(APPEND violations "${name}: include \"${header}\" from the source root instead")
        continue()
      endif()
      if(NOT header MATCHES "^([^/]+)/")
        continue()  # a header of the same folder, or of the system
      endif()
      set(to "${CMAKE_MATCH_1}")
      list(FIND known "${to}" is_project)
      if(is_project EQUAL -1)
        continue()
      endif()
      if(leaf)
        list(APPEND violations "${name}: a port header includes no project header, not ${header}")
        continue()
      endif()
      list(FIND allowed_${folder} "${to}" ok)
      if(ok EQUAL -1)
        list(APPEND violations "${name}: ${folder}/ may not include ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(source IN LISTS test_sources)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  if(name MATCHES "^tests/fixtures/layers/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\.?/")
  foreach(line IN LISTS lines)
    list(APPEND violations "${name}: ${line}: include from the source root instead")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "include layering broken:\n  ${text}")
endif()
message(STATUS "include layering: no forbidden edge")
