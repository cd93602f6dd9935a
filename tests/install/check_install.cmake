# Installs the library into a scratch prefix, then builds a C host against it
# twice: with find_package(tarvik) and with pkg-config; and, with pkg-config,
# two hosts of the native face: the README's example and one that runs every
# family. Every version the
# install gives is the one of the project() in CMakeLists.txt; the licence,
# the host and its man page are installed beside the library.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} COMMAND_ERROR_IS_FATAL ANY
                OUTPUT_QUIET)

file(READ ${SOURCE}/../../CMakeLists.txt project_text)
if(NOT project_text MATCHES "project\\(tarvik VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "no project(tarvik VERSION ...) in CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})

function(expect_installed what pattern)
  file(GLOB_RECURSE found ${prefix}/${pattern})
  if(NOT found)
    message(FATAL_ERROR "${what} is not installed (${prefix}/${pattern})")
  endif()
endfunction()
expect_installed("the licence" "share/doc/tarvik/LICENSE")
expect_installed("the library of version ${version}" "*/libtarvik.so.${version}")
load_cache(${BUILD} READ_WITH_PREFIX build_ TARVIK_BUILD_CLI TARVIK_HELP2MAN)
if(build_TARVIK_BUILD_CLI)
  expect_installed("the host" "bin/tarvik")
  unset(ENV{TARVIK_LIBRARY})
  execute_process(COMMAND ${prefix}/bin/tarvik --version OUTPUT_VARIABLE host_version
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT host_version MATCHES "^tarvik ${version}\nlibrary ${version} ${prefix}/")
    message(FATAL_ERROR "the installed host does not find its library of version ${version}:\n${host_version}")
  endif()
  if(build_TARVIK_HELP2MAN)
    expect_installed("the host's man page" "share/man/man1/tarvik.1")
  endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/consumer -DCMAKE_PREFIX_PATH=${prefix}
                -DTARVIK_VERSION=${version} COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/consumer COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(COMMAND ${WORK}/consumer/consumer COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE pc_file ${prefix}/*/tarvik.pc)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --modversion tarvik OUTPUT_VARIABLE pc_version
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT pc_version STREQUAL version)
  message(FATAL_ERROR "tarvik.pc gives version ${pc_version}, the project ${version}")
endif()
execute_process(COMMAND pkg-config --cflags --libs tarvik OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND cc ${SOURCE}/consumer.c ${flags} -o ${WORK}/consumer_pc COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "-L([^ ;]+)" _ "${flags}")
set(ENV{LD_LIBRARY_PATH} ${CMAKE_MATCH_1})
execute_process(COMMAND ${WORK}/consumer_pc COMMAND_ERROR_IS_FATAL ANY)
foreach(native IN ITEMS ${SOURCE}/native_consumer.c ${SOURCE}/../../examples/from_c.c)
  get_filename_component(name ${native} NAME_WE)
  execute_process(COMMAND cc -std=c99 -Wall -Wextra -pedantic -Werror ${native} ${flags} -lm
                          -o ${WORK}/${name} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WORK}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
