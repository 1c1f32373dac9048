# Settings every target of the project shares.
add_library(orbalin_options INTERFACE)
target_compile_features(orbalin_options INTERFACE cxx_std_23)
target_compile_definitions(orbalin_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_MESSAGELOGCONTEXT) # file and line of our own qWarning()s, also in release builds

# The warnings, also alone for targets that must not take the rest: a module preloaded into other
# programs, the example plugin built as its authors would.
add_library(orbalin_warnings INTERFACE)
target_link_libraries(orbalin_options INTERFACE orbalin_warnings)
option(ORBALIN_WARNINGS_AS_ERRORS "Treat compiler warnings in our own code as errors" OFF)
if(MSVC)
  # C4265: a class with virtual functions but a non-virtual destructor.
  target_compile_options(orbalin_warnings INTERFACE /W4 /w14265 /permissive-)
  target_compile_options(orbalin_options INTERFACE /utf-8)
  if(ORBALIN_WARNINGS_AS_ERRORS)
    target_compile_options(orbalin_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(orbalin_warnings INTERFACE -Wall -Wextra -Wpedantic
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
  if(ORBALIN_WARNINGS_AS_ERRORS)
    target_compile_options(orbalin_warnings INTERFACE -Werror)
  endif()
endif()

# ORBALIN_SANITIZE: the sanitizers every target of ours is built and linked with,
# a list such as "address;undefined" or "thread" (GCC and Clang; "address" alone with MSVC).
set(ORBALIN_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address;undefined or thread")
if(ORBALIN_SANITIZE)
  if(MSVC)
    if(NOT ORBALIN_SANITIZE STREQUAL "address")
      message(FATAL_ERROR "ORBALIN_SANITIZE: MSVC offers \"address\" only")
    endif()
    target_compile_options(orbalin_options INTERFACE /fsanitize=address)
  else()
    if("address" IN_LIST ORBALIN_SANITIZE AND "thread" IN_LIST ORBALIN_SANITIZE)
      message(FATAL_ERROR "ORBALIN_SANITIZE: \"address\" and \"thread\" cannot be combined")
    endif()
    list(JOIN ORBALIN_SANITIZE "," sanitizers)
    # Readable stacks, and a finding of the undefined-behaviour sanitizer stops the test that hit it.
    target_compile_options(orbalin_options INTERFACE -fsanitize=${sanitizers}
      -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(orbalin_options INTERFACE -fsanitize=${sanitizers})
  endif()
endif()

# orbalin_sources(<var> <dir>...): the .cpp files below each folder, leaving out
# platform variants that do not belong to the system being built.
function(orbalin_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  if(NOT WIN32)
    list(FILTER files EXCLUDE REGEX "_win\\.cpp$")
  endif()
  if(NOT APPLE)
    list(FILTER files EXCLUDE REGEX "_mac\\.(cpp|mm)$")
  endif()
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(FILTER files EXCLUDE REGEX "_linux\\.cpp$")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
