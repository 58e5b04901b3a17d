# One static library per subsystem folder; sources are picked up from the folder so that adding a
# file needs no list edit.
# LOADS names libraries of pellora_module() that this one loads on first use: they are built with
# it, and the layering check counts them as links (their interface headers are included).
function(pellora_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;LOADS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(pellora_${name} STATIC ${sources})
    target_include_directories(pellora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pellora_${name} PUBLIC ${ARG_LINKS})
    if(ARG_LOADS)
      add_dependencies(pellora_${name} ${ARG_LOADS})
    endif()
  else()
    # A subsystem whose code has not arrived yet still exists as a target.
    add_library(pellora_${name} INTERFACE)
    target_include_directories(pellora_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pellora_${name} INTERFACE ${ARG_LINKS})
  endif()
  # Only what lies under src/ is layered (the test doubles are not).
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/src/" at)
  if(NOT at EQUAL 0)
    return()
  endif()
  set(files)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${source})
    list(APPEND files ${rel})
  endforeach()
  pellora_layer(pellora_${name} FILES ${files} LINKS ${ARG_LINKS} ${ARG_LOADS})
endfunction()

# A library loaded on first use (platform/Modules.h): "libpellora_<name>.so" from the folder's
# sources, carrying a heavy dependency that nothing else links. It sits below what loads it, and
# exports only its entry points; programs and tests find it through their run path. The build lays
# them out as the installation does, so that one $ORIGIN-based run path serves both: a run path
# rewritten at install time would leave the build's copies an empty entry, which the loader reads
# as the current folder.
set(PELLORA_MODULE_DIR ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/pellora)
function(pellora_module name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(pellora_${name} MODULE ${sources})
  set_target_properties(pellora_${name} PROPERTIES
                        LIBRARY_OUTPUT_DIRECTORY ${PELLORA_MODULE_DIR}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                        INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
  target_include_directories(pellora_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(pellora_${name} PRIVATE ${ARG_LINKS})
  # What the static libraries inside it define stays its own.
  target_link_options(pellora_${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -Wl,--no-undefined)
  install(TARGETS pellora_${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pellora)
  set(files)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${source})
    list(APPEND files ${rel})
  endforeach()
  pellora_layer(pellora_${name} FILES ${files} LINKS ${ARG_LINKS})
endfunction()

# Records a target's source files (relative to src/) and the project libraries it links, for the
# layering check (cmake/CheckLayers.cmake), which compares them with what the files include.
function(pellora_layer target)
  cmake_parse_arguments(ARG "" "" "FILES;LINKS" ${ARGN})
  set(own)
  foreach(link IN LISTS ARG_LINKS)
    if(link MATCHES "^pellora_")
      list(APPEND own ${link})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PELLORA_LAYERS ${target})
  set_property(GLOBAL PROPERTY PELLORA_LAYER_FILES_${target} ${ARG_FILES})
  set_property(GLOBAL PROPERTY PELLORA_LAYER_LINKS_${target} ${own})
endfunction()

# Writes the recorded layers as a script the check reads.
function(pellora_write_layers path)
  get_property(targets GLOBAL PROPERTY PELLORA_LAYERS)
  set(text "set(LAYERS ${targets})\n")
  foreach(target IN LISTS targets)
    get_property(files GLOBAL PROPERTY PELLORA_LAYER_FILES_${target})
    get_property(links GLOBAL PROPERTY PELLORA_LAYER_LINKS_${target})
    string(APPEND text "set(FILES_${target} ${files})\nset(LINKS_${target} ${links})\n")
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()

# One test executable per subsystem: every *.cpp in the folder. LOCKS names shared resources (such
# as "x11input": the test X server's pointer, keyboard focus and key grabs) that its tests must not
# use at the same time as other executables holding the same lock.
function(pellora_test name)
  cmake_parse_arguments(ARG "" "" "LINKS;LOCKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${ARG_LINKS})
  set(props ENVIRONMENT "PELLORA_BINARY=$<TARGET_FILE:pellora>")
  if(ARG_LOCKS)
    list(APPEND props RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
  # Listing the tests of a sanitizer build takes seconds on a busy machine, past the default 5 s.
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 PROPERTIES ${props})
endfunction()
