# Settings every target of the project shares.
add_library(orbalin_options INTERFACE)
target_compile_features(orbalin_options INTERFACE cxx_std_23)
target_compile_definitions(orbalin_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_MESSAGELOGCONTEXT) # file and line of our own qWarning()s, also in release builds
if(MSVC)
  target_compile_options(orbalin_options INTERFACE /W4 /utf-8)
else()
  target_compile_options(orbalin_options INTERFACE -Wall -Wextra)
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
