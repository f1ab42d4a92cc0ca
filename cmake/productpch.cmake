# One precompiled header for the product's static libraries in clang's trees (the sanitizer, thread
# sanitizer and fuzz trees) and in a g++ build that does not optimise (a developer's Debug build):
# the standard library headers that most sources include, parsed once per tree instead of once per
# source (without optimisation, parsing them is most of a source's compile time; the fuzz tree
# builds in three quarters of the processor time). Only standard headers: no macro of the build
# (Qt's library macros, NDEBUG) changes what they declare, so one header serves libraries with and
# without Qt. An optimising g++ build (the product) keeps parsing them per source: there the header
# saves less, and GCC 12 then reports false -Warray-bounds warnings in std::string concatenations
# that it does not report without the header.
# The owner is a static library like the others, so its options (-fPIC, the build type's
# optimisation, the sanitizers) are theirs; where an option differs g++ refuses the header
# (-Winvalid-pch says so) and parses the includes again, clang stops with an error.
set(KAVOX_PRODUCT_PCH_HEADERS
  <algorithm> <array> <atomic> <charconv> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <functional> <map> <memory> <mutex> <optional> <span> <stdexcept> <string> <string_view>
  <thread> <utility> <vector>)

option(KAVOX_NO_PRODUCT_PCH "Compile every product source without the shared precompiled header" OFF)

# The targets defined in a folder and every folder below it.
function(kavox_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kavox_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every static library defined so far in the given folders the shared header.
function(kavox_product_pch)
  if(KAVOX_NO_PRODUCT_PCH OR NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR
                                   (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Debug")))
    return()
  endif()
  if(NOT TARGET kavox_product_pch)
    add_library(kavox_product_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pchowner.cpp)
    target_precompile_headers(kavox_product_pch PRIVATE ${KAVOX_PRODUCT_PCH_HEADERS})
    set_target_properties(kavox_product_pch PROPERTIES AUTOMOC OFF)
  endif()
  foreach(dir ${ARGN})
    kavox_targets_below(${dir} targets)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" AND NOT t STREQUAL "kavox_product_pch")
        target_precompile_headers(${t} REUSE_FROM kavox_product_pch)
        target_compile_options(${t} PRIVATE -Winvalid-pch)
      endif()
    endforeach()
  endforeach()
endfunction()
