# Helpers that keep every subsystem's CMakeLists.txt to a line or two.

# Linking: mold when the system has it and the compiler takes it (the same programs, linked
# in a fraction of the time of the default linker).
find_program(QN_MOLD_PROGRAM mold)
if(QN_MOLD_PROGRAM)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=mold" QN_LINKER_MOLD)
  if(QN_LINKER_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Unity build: each library and test program is compiled in batches of QN_UNITY_BATCH_SIZE
# source files, one compiler run per batch, so that the shared headers (GoogleTest, the
# kernel's) are parsed once per batch instead of once per file. File-local (static or
# unnamed-namespace) names must then differ between the files of one target.
option(QN_UNITY "Compile libraries and test programs in batches of files (unity build)" OFF)
set(QN_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity batch")

# Targets compiled file by file whatever QN_UNITY says. Each entry is temporary:
set(QN_UNITY_EXCLUDED
  # the evaluation library and its tests (now in their rooms) have not been checked yet for
  # file-local names that meet in one batch;
  qn_geom_eval geom_eval_tests
  # the B-spline library's tests: file-local helpers (ORIGIN, TOL, dot, distance) of
  # several test files meet in one batch; they join once those are shared;
  geom_nurbs_tests
  # JT structure and its tests, still growing: type_of, KEY_REFASSYNAME and the tests'
  # add_entry meet in one batch; they join once those are shared or renamed;
  qn_jtout_structure jtout_structure_tests
  # B-rep checks (a file including both the block operations and the settings meets
  # remove_features twice; the tests' uv_line and cylinder helpers), facets (cross2, xyz) and
  # JT geometry (entity_type): private names of files merged last still meet in one batch;
  qn_brep_validate brep_validate_tests qn_facets qn_facets_tests qn_jtout_geometry
  # primitives and their tests (k_pi, edge_row; the tests' r2, r3, r6), likewise;
  qn_prim prim_tests
  # block operations: file-local names still meet in one batch (entry_type in eleven files,
  # the PMI attribute keys, and the routine remove_features against the setting of the same
  # name); they join once those are shared or renamed.
  qn_blockops blockops_tests
  # edge measures and fix tables (moved below the fitting that reads them) and their tests,
  # with the same private helper names as solid repair;
  qn_brep_fitting brep_fitting_tests
  # solid repair's tests: the fixtures' live() and the edge tests' helpers meet in one batch;
  qn_brep_repair brep_repair_tests)

# qn_unity(<target>): applies QN_UNITY to the target unless it is excluded above.
function(qn_unity target)
  if(QN_UNITY AND NOT target IN_LIST QN_UNITY_EXCLUDED)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QN_UNITY_BATCH_SIZE})
    # In a batch every source file is an included file, so GCC takes a test fixture in an
    # unnamed namespace for a header's type used by another type and warns; it is not one.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# qn_library(<name> [DEPS <lib>...])
# One static library from every .cpp file of the calling folder (and its sub-folders).
# Headers are included as "<folder below src>/<file>.h".
function(qn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  qn_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# qn_test(<name> [DEPS <lib>...])
# One GoogleTest program from every *_test.cpp of the calling folder (sub-folders included);
# other .cpp files of the folder are shared test support. Each test case becomes a CTest test.
function(qn_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  qn_unity(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QN_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# qn_occt_load_order(<program> <OpenCASCADE library>...)
# Names the given OpenCASCADE libraries first among the program's shared libraries, in the order
# given. Debian builds these libraries to bind every symbol when they are loaded, and the dynamic
# loader finds each symbol by walking the loaded libraries in link order, so the order decides
# much of a program's start-up time (the fixed cost of every run). Give the libraries the program
# loads, directly or through another library, most referenced first (the ones that define the
# symbols of the most relocations); the image and compression libraries then come after them
# instead of in front. Each library given is loaded: list none the program does without.
function(qn_occt_load_order target)
  find_package(OpenCASCADE REQUIRED)
  # The files themselves: named as targets, CMake would put each library before the ones it uses.
  set(files -Wl,--push-state,--no-as-needed)
  foreach(lib ${ARGN})
    list(APPEND files $<TARGET_LINKER_FILE:${lib}>)
  endforeach()
  list(APPEND files -Wl,--pop-state)
  get_target_property(libs ${target} LINK_LIBRARIES)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${files} ${libs})
endfunction()
