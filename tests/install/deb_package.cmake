# cmake -DPACKAGE_DIR=… -DCPACK=… -DCONFIG=…/CPackConfig.cmake -P deb_package.cmake
# Builds the .deb afresh into PACKAGE_DIR, as `make package` does into the build folder.
file(REMOVE_RECURSE ${PACKAGE_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${PACKAGE_DIR} COMMAND_ERROR_IS_FATAL ANY)
