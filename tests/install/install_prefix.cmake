# cmake -DBUILD_DIR=… -DPREFIX=… [-DPLUGIN=module] -P install_prefix.cmake
# A fresh `cmake --install` of the build into PREFIX; PLUGIN goes where other
# packages put plugins for the installed program.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
if(PLUGIN)
  file(COPY ${PLUGIN} DESTINATION ${PREFIX}/${PLUGIN_DIR})
endif()
