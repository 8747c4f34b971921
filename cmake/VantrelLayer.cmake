# Layers kept apart by the compiler: each library publishes an include root that holds only
# its own headers, as <root>/<folder>/Header.h, so "engine/Gateway.h" is found only by
# targets that link vantrel_engine (directly, or through a PUBLIC link). An include of a
# layer a target does not link fails to compile instead of building by accident.
#
#   add_library(vantrel_x STATIC ...)
#   vantrel_layer(vantrel_x)
#
# The headers are the .h files among the target's sources (list every header there); the
# folder is the one of the CMakeLists.txt that calls this, so several libraries may share
# a folder and still see only what they link (the chart and the window in src/ui).
function(vantrel_layer target)
  get_target_property(sources ${target} SOURCES)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made again on every configure, so a header removed from the list is gone from the root.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.h$")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                 OUTPUT_VARIABLE header)
      cmake_path(GET header FILENAME name)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
