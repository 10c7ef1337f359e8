# Fails when a library folder of the engine includes a folder above it, a folder outside the
# map, or when a folder of the map is missing. Tests and fuzz targets may include any folder.
# Run: cmake -DENGINE_DIR=<engine> -DENGINE_LAYERS=<a;b;...> -P check_layers.cmake
if(NOT ENGINE_DIR OR NOT ENGINE_LAYERS)
  message(FATAL_ERROR "ENGINE_DIR and ENGINE_LAYERS are needed")
endif()

set(errors "")
set(rank 0)
foreach(layer IN LISTS ENGINE_LAYERS)
  if(NOT IS_DIRECTORY "${ENGINE_DIR}/${layer}")
    string(APPEND errors "missing folder ${layer}\n")
  endif()
  set(rank_of_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
set(rank_of_orb -1)  # the orbit module stands beside the map and includes none of it

foreach(layer IN LISTS ENGINE_LAYERS ITEMS orb)
  file(GLOB_RECURSE sources RELATIVE "${ENGINE_DIR}" "${ENGINE_DIR}/${layer}/*.h" "${ENGINE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    if(source MATCHES "/(tests|fuzz)/")
      continue()
    endif()
    file(STRINGS "${ENGINE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"engine/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"engine/([A-Za-z0-9_]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL layer)
        continue()
      endif()
      if(NOT DEFINED rank_of_${target})
        string(APPEND errors "${source}: includes engine/${target}, a folder outside the map\n")
      elseif(rank_of_${layer} LESS 0 OR rank_of_${target} LESS 0
             OR rank_of_${target} GREATER rank_of_${layer})
        string(APPEND errors "${source}: ${layer} includes engine/${target}, which is above it\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "engine layering broken:\n${errors}")
endif()
message(STATUS "engine layering holds")
