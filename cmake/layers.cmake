# Each folder is a layer with a library of its own, and arrows point down only:
# app -> wizard -> selection -> album -> platform, and cli -> selection, album, platform.
#
# A layer's headers are reached through a folder in the build tree that holds nothing but a link
# to that one source folder. A library sees its own folder and the folders of the layers it links,
# so an include that runs up ("selection/..." from album/) fails to compile, and a call that runs
# up has nothing to link against.
#
# ombrel_layer(<target> <folder> [<file>...]): the files after the folder are built by another
# target of the same folder (a program over the layer's library).
function(ombrel_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_compile_options(${target} PRIVATE ${OMBREL_WARNINGS})
  # A source file left out of the list would show up only as an undefined symbol somewhere else.
  get_target_property(listed ${target} SOURCES)
  list(APPEND listed ${ARGN})
  file(GLOB present RELATIVE ${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file ${present})
    if(NOT file IN_LIST listed)
      message(SEND_ERROR "${folder}/${file} is in no source list: add it to "
                         "${folder}/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
