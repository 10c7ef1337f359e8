# Build speed: a compiler cache and a fast linker where the machine has them.

# ccache: paths under the source folder are hashed relative to it, so a clone in another folder
# reuses what an earlier clone compiled. Depend mode takes the headers from the compiler's own
# dependency file instead of running the preprocessor on every miss (a third more CPU per file).
find_program(NAV_CCACHE_PROGRAM ccache)
if(NAV_CCACHE AND NAV_CCACHE_PROGRAM)
  set(nav_ccache_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
                          CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                          ${NAV_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${nav_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${nav_ccache_launcher})
endif()

# Hundreds of test executables: the link step dominates incremental builds.
if(NAV_FAST_LINKER)
  find_program(NAV_MOLD_PROGRAM mold)
  find_program(NAV_LLD_PROGRAM ld.lld)
  if(NAV_MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
  elseif(NAV_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Parsing the shared headers is most of a library file's compile time: the libraries' sources are
# compiled in batches of 16, one compiler run per batch. Test and fuzz executables stay one file per
# run. The batch files are written here, not by CMake's own unity build: CMake's name every source by
# its absolute path, so a clone in another folder would miss the compiler cache for every batch.
# Targets start with UNITY_BUILD on; tests, fuzz targets and libraries that must keep one object
# per file turn it off.
set(NAV_UNITY_BATCH_SIZE 16)
if(NAV_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()

function(nav_unity_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    nav_unity_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(nav_unity_write target index content out)
  set(file ${CMAKE_BINARY_DIR}/unity/${target}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "// Unity batch of ${target}\n${content}" @ONLY)
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# Writes the files `paths` (in the repository) into batch files of `target`, NAV_UNITY_BATCH_SIZE
# each; `out` lists the batch files.
function(nav_unity_write_batches target paths out)
  set(files)
  set(content "")
  set(count 0)
  set(index 0)
  foreach(path IN LISTS paths)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL NAV_UNITY_BATCH_SIZE)
      nav_unity_write(${target} ${index} "${content}" file)
      list(APPEND files ${file})
      math(EXPR index "${index} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    nav_unity_write(${target} ${index} "${content}" file)
    list(APPEND files ${file})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Replaces each library's C++ sources by batch files that include them by their path from the
# repository root. Files marked SKIP_UNITY_BUILD_INCLUSION, and targets with UNITY_BUILD off, keep
# one object per file.
function(nav_write_unity_batches)
  if(NOT NAV_UNITY_BUILD)
    return()
  endif()
  nav_unity_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(kept)
    set(batched)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
        list(APPEND kept ${source})
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      get_source_file_property(skip ${path} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_tree)
      if(skip OR NOT in_tree)
        list(APPEND kept ${path})
      else()
        list(APPEND batched ${path})
      endif()
    endforeach()
    nav_unity_write_batches(${target} "${batched}" files)
    list(APPEND kept ${files})
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
    set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()
