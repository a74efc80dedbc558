# Checks that the facts the code shares are named in one place each (docs/ARCHITECTURE.md):
#
#   - message, status-report and string numbers are declared only in engine/messages.h, and
#     the calls that take one name it (no bare number);
#   - the key codes (kEsc, kCtrl...) are declared only in engine/input.h, the window kinds
#     only in engine/view_port.h;
#   - window command ids are written only in shell/command_ids.h: no command-table row, no
#     action, query or execute call of the window side with a bare number, and the menus
#     (resources/menus.txt) name their items;
#   - the host interface (wiring/host.h) and shell/engine_port.h hand out no writable reference;
#   - a pseudo-key is declared only in engine/input.h, and every one the window side names has
#     a row in the engine's table (engine/pseudo_keys.cpp): a key no row reads does nothing;
#   - the window side (shell/, windows/) assigns no engine global (a variable an engine,
#     target, debuginfo, symbolic or wiring header declares extern): it calls the owner's
#     operation through the host interface (wiring/host.h); the headless host (cli/) names
#     none at all: it reads and changes the engine through the host interface only.
#
# Usage: cmake [-DROOT=<source tree>] -P scripts/check_facts.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT)
  get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

set(folders engine target debuginfo symbolic wiring cli shell windows tests)
set(violations "")

# The pseudo-keys the engine declares and those its table gives a row.
set(pseudo_keys "")
set(served_keys "")
if(EXISTS "${ROOT}/engine/input.h")
  file(STRINGS "${ROOT}/engine/input.h" found REGEX
       "constexpr[ \t]+uint16_t[ \t]+k[A-Za-z0-9_]+[ \t]*=[ \t]*0x([89A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])")
  foreach(line IN LISTS found)
    string(REGEX REPLACE ".*constexpr[ \t]+uint16_t[ \t]+(k[A-Za-z0-9_]+).*" "\\1" key "${line}")
    if(NOT key STREQUAL "kPseudoKeyBit")
      list(APPEND pseudo_keys "${key}")
    endif()
  endforeach()
endif()
if(EXISTS "${ROOT}/engine/pseudo_keys.cpp")
  file(STRINGS "${ROOT}/engine/pseudo_keys.cpp" found REGEX "^[ \t]*{[ \t]*k[A-Za-z0-9_]+[ \t]*,[ \t]*(true|false)")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^[ \t]*{[ \t]*(k[A-Za-z0-9_]+).*" "\\1" key "${line}")
    list(APPEND served_keys "${key}")
  endforeach()
endif()

# The engine's globals: what the headers below the hosts declare extern.
set(engine_globals "")
foreach(folder IN ITEMS engine target debuginfo symbolic wiring)
  file(GLOB_RECURSE headers LIST_DIRECTORIES false "${ROOT}/${folder}/*.h")
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" found REGEX "^[ \t]*extern[ \t]+[A-Za-z0-9_:<>, ]+[ \t*&]+[A-Za-z_][A-Za-z0-9_]*[ \t]*(\\[[^]]*\\])?[ \t]*;")
    foreach(line IN LISTS found)
      if(line MATCHES "^[ \t]*extern[ \t]+[A-Za-z0-9_:<>, ]+[ \t*&]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*(\\[[^]]*\\])?[ \t]*;")
        list(APPEND engine_globals "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
endforeach()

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
    if(name MATCHES "^cli/")
      # An engine global named by the headless host.
      file(STRINGS "${source}" found REGEX "[A-Za-z_][A-Za-z0-9_]*")
      foreach(line IN LISTS found)
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${line}")
        foreach(word IN LISTS words)
          if(word IN_LIST engine_globals)
            string(REPLACE ";" "" line "${line}")
            list(APPEND violations "${name}: an engine global named by the headless host (use the host interface, wiring/host.h): ${line}")
            break()
          endif()
        endforeach()
      endforeach()
    endif()
    if(name MATCHES "^(shell|windows)/" AND NOT name STREQUAL "shell/command_ids.h")
      file(STRINGS "${source}" found REGEX
           "{[ \t]*[0-9]+[ \t]*,[ \t]*(&|nullptr)|(Action|Execute|Query)\\([ \t]*[0-9]")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: a bare window command id (name it in shell/command_ids.h): ${line}")
      endforeach()
      # A pseudo-key of the window side's own, or one the engine reads in no row.
      file(STRINGS "${source}" found REGEX "k[A-Za-z0-9_]*Key[ \t]*=[ \t]*0x|(PostSpecialKey|RunKey|RunPseudoKey)\\([ \t]*0x")
      foreach(line IN LISTS found)
        string(REPLACE ";" "" line "${line}")
        list(APPEND violations "${name}: an unnamed pseudo-key (name it in engine/input.h, with a row in the engine's table): ${line}")
      endforeach()
      file(STRINGS "${source}" found REGEX "k[A-Za-z0-9_]+")
      set(named "")
      foreach(line IN LISTS found)
        string(REGEX MATCHALL "k[A-Za-z0-9_]+" words "${line}")
        list(APPEND named ${words})
      endforeach()
      list(REMOVE_DUPLICATES named)
      foreach(key IN LISTS named)
        if(key IN_LIST pseudo_keys AND NOT key IN_LIST served_keys)
          list(APPEND violations "${name}: pseudo-key ${key} has no row in the engine's table (engine/pseudo_keys.cpp)")
        endif()
      endforeach()
      # An engine global assigned by the window side.
      file(STRINGS "${source}" found REGEX
           "(^|[^A-Za-z0-9_.>:])[A-Za-z_][A-Za-z0-9_]*((\\.|->)[A-Za-z0-9_]+|\\[[^]=]*\\])*[ \t]*([-+|&^]?=[^=]|\\+\\+|--)")
      foreach(line IN LISTS found)
        string(REGEX MATCHALL "(^|[^A-Za-z0-9_.>:])[A-Za-z_][A-Za-z0-9_]*((\\.|->)[A-Za-z0-9_]+|\\[[^]=]*\\])*[ \t]*([-+|&^]?=[^=]|\\+\\+|--)" targets "${line}")
        foreach(target IN LISTS targets)
          string(REGEX REPLACE "^[^A-Za-z_]*([A-Za-z_][A-Za-z0-9_]*).*" "\\1" global "${target}")
          if(global IN_LIST engine_globals)
            string(REPLACE ";" "" line "${line}")
            list(APPEND violations "${name}: an engine global assigned from the window side (call its owner's operation): ${line}")
          endif()
        endforeach()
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

foreach(interface IN ITEMS wiring/host.h shell/engine_port.h)
  if(NOT EXISTS "${ROOT}/${interface}")
    continue()
  endif()
  file(STRINGS "${ROOT}/${interface}" found REGEX
       "^[ \t]*[A-Za-z_][A-Za-z0-9_:<>]*[ \t]*&[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
  foreach(line IN LISTS found)
    string(REPLACE ";" "" line "${line}")
    # The view contract's objects are the windows' way to their lines, not engine state.
    if(line MATCHES "^[ \t]*ViewSource[ \t]*&")
      continue()
    endif()
    list(APPEND violations "${interface}: a writable reference to engine state: ${line}")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "facts named twice:\n  ${text}")
endif()
message(STATUS "facts: each named once")
