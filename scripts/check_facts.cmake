# Checks that the facts the code shares are named in one place each (docs/ARCHITECTURE.md):
#
#   - message, status-report and string numbers are declared only in engine/messages.h, and
#     the calls that take one name it (no bare number);
#   - the key codes (kEsc, kCtrl...) are declared only in engine/input.h, the window kinds
#     only in engine/view_port.h;
#   - window command ids are written only in shell/command_ids.h: no command-table row, no
#     action, query or execute call of the window side with a bare number, and the menus
#     (resources/menus.txt) name their items;
#   - shell/engine_port.h, the windows' way into the engine, hands out no writable reference.
#
# Usage: cmake [-DROOT=<source tree>] -P scripts/check_facts.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(folders engine target debuginfo symbolic wiring cli shell windows tests)
set(violations "")

foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    if(name MATCHES "^tests/fixtures/facts/" AND NOT ROOT MATCHES "/tests/fixtures/facts$")
      continue()
    endif()
    if(NOT name STREQUAL "engine/messages.h")
      # Declarations of a message or string number: constants and enum rows.
      file(STRINGS "${source}" found REGEX
           "(^|[ \t,{])k(Msg|Message|String)[A-Z][A-Za-z0-9_]*[ \t]*=[ \t]*-?[0-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        if(NOT line MATCHES "k(Msg|Message|String)[A-Za-z0-9_]*(Bytes|Count|Max)[ \t]*=")
          list(APPEND violations "${name}: a message or string number declared outside engine/messages.h: ${line}")
        endif()
      endforeach()
      file(STRINGS "${source}" found REGEX "(const|constexpr)[ \t]+int[ \t]+kStatus[A-Z][A-Za-z0-9_]*[ \t]*=")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a status report number declared outside engine/messages.h: ${line}")
      endforeach()
    endif()
    if(NOT name MATCHES "^tests/")
      file(STRINGS "${source}" found REGEX
           "(^|[^A-Za-z0-9_])(ReportCommandError|AbortWithMessage|ShowMessageId|MessageText|StringText|LoadText|String|StringBytes)\\([ \t]*[0-9]|(^|[^A-Za-z0-9_])ReportError\\([ \t]*[1-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a bare message or string number: ${line}")
      endforeach()
    endif()
    if(NOT name STREQUAL "engine/input.h")
      file(STRINGS "${source}" found REGEX "(^|[ \t,{])k(Esc|Escape|Ctrl[A-Z])[ \t]*=[ \t]*[0-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a key code declared outside engine/input.h: ${line}")
      endforeach()
    endif()
    if(NOT name STREQUAL "engine/view_port.h")
      file(STRINGS "${source}" found REGEX
           "(^|[ \t,{])k([A-Z][a-z0-9]*WindowKind|(Watch|Memory|Register|Stack|Local|Backtrace|Break|Memo|History|Inspect|Command|Code|Code1)Window)[ \t]*=[ \t]*[0-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a window kind declared outside engine/view_port.h: ${line}")
      endforeach()
    endif()
    if(name MATCHES "^(shell|windows)/" AND NOT name STREQUAL "shell/command_ids.h")
      file(STRINGS "${source}" found REGEX
           "{[ \t]*[0-9]+[ \t]*,[ \t]*(&|nullptr)|(Action|Execute|Query)\\([ \t]*[0-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a bare window command id (name it in shell/command_ids.h): ${line}")
      endforeach()
    endif()
  endforeach()
endforeach()

if(EXISTS "${ROOT}/resources/menus.txt")
  file(STRINGS "${ROOT}/resources/menus.txt" found REGEX "^[ \t]*ITEM[ \t]+[0-9]")
  foreach(line IN LISTS found)
    string(REPLACE ";" "" line "${line}")
    list(APPEND violations "resources/menus.txt: an item names its command: ${line}")
  endforeach()
endif()

if(EXISTS "${ROOT}/shell/engine_port.h")
  file(STRINGS "${ROOT}/shell/engine_port.h" found REGEX
       "^[ \t]*[A-Za-z_][A-Za-z0-9_:<>]*[ \t]*&[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
  foreach(line IN LISTS found)
    string(REPLACE ";" "" line "${line}")
    # The view contract's objects are the windows' way to their lines, not engine state.
    if(line MATCHES "^[ \t]*ViewSource[ \t]*&")
      continue()
    endif()
    list(APPEND violations "shell/engine_port.h: a writable reference to engine state: ${line}")
  endforeach()
endif()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "facts named twice:\n  ${text}")
endif()
message(STATUS "facts: each named once")
