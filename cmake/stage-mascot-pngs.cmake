# Stages the mascot's layer PNGs for embedding (run as a script at every
# build, so artwork that appears or changes is picked up without a new
# configure step):
#   cmake -DSOURCE_DIR=<assets/mascot/png> -DSTAGE_DIR=<build folder>
#         -DLAYERS=<name:width:height;...> -DPYTHON=<python3> -P this file
# A layer whose artwork exists is copied (only when its bytes differ, so the
# embedding step reruns only then); a missing one gets a placeholder of the
# right size, generated once into the build folder, never into the sources.

file(MAKE_DIRECTORY "${STAGE_DIR}")
foreach(_entry IN LISTS LAYERS)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _width)
  list(GET _parts 2 _height)
  set(_art "${SOURCE_DIR}/${_name}.png")
  set(_staged "${STAGE_DIR}/${_name}.png")
  set(_marker "${STAGE_DIR}/${_name}.placeholder")
  if(EXISTS "${_art}")
    file(COPY_FILE "${_art}" "${_staged}" ONLY_IF_DIFFERENT)
    file(REMOVE "${_marker}")
  elseif(NOT EXISTS "${_staged}" OR NOT EXISTS "${_marker}")
    if(NOT PYTHON)
      message(FATAL_ERROR "${_art} is missing and no Python interpreter was found to write a placeholder")
    endif()
    message(STATUS "Mascot layer ${_name}: no artwork yet, embedding a ${_width} x ${_height} placeholder")
    execute_process(
      COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/placeholder-png.py" "${_staged}.tmp" "${_name}" ${_width} ${_height}
      RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "Writing the placeholder for ${_name} failed")
    endif()
    file(RENAME "${_staged}.tmp" "${_staged}")
    file(TOUCH "${_marker}")
  endif()
endforeach()
