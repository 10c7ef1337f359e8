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
# compiled in batches, one compiler run per batch. Test and fuzz executables stay one file per run.
if(NAV_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
