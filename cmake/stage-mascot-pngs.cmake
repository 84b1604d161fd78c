# Stages the mascot's layer PNGs for embedding (run as a script at every
# build, so artwork that changes is picked up without a new configure step):
#   cmake -DSOURCE_DIR=<assets/mascot/png> -DSTAGE_DIR=<build folder>
#         -DLAYERS=<name:width:height;...> -P this file
# Each layer is copied only when its bytes differ, so the embedding step
# reruns only then. A missing layer fails the build: the artwork is part of
# the repository (scripts/render-artwork redraws it from its SVG sources).

file(MAKE_DIRECTORY "${STAGE_DIR}")
foreach(_entry IN LISTS LAYERS)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  set(_art "${SOURCE_DIR}/${_name}.png")
  if(NOT EXISTS "${_art}")
    message(FATAL_ERROR "The mascot layer ${_art} is missing: scripts/render-artwork draws it")
  endif()
  file(COPY_FILE "${_art}" "${STAGE_DIR}/${_name}.png" ONLY_IF_DIFFERENT)
endforeach()
