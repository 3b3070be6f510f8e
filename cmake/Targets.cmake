# ptp_add_library(<name> EXPORT_NAME <export> FOLDERS <folder>...)
#
# A shared library, also known as Ptp::<export>, of all the sources below the folders.
function(ptp_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" EXPORT_NAME FOLDERS)
  set(patterns)
  foreach(folder IN LISTS arg_FOLDERS)
    list(APPEND patterns ${folder}/*.cpp ${folder}/*.h)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})

  add_library(${name} SHARED ${sources})
  add_library(Ptp::${arg_EXPORT_NAME} ALIAS ${name})
  set_target_properties(${name} PROPERTIES
    EXPORT_NAME ${arg_EXPORT_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    PRIVATE ${PROJECT_SOURCE_DIR})

  # The headers mark nothing for export. As an option, this overrides a parent's preset and flags.
  target_compile_options(${name} PRIVATE -fvisibility=default)

  # A library calls its own functions directly, so a function's address may differ between a library
  # and its host. Data (type information, virtual tables, statics) is still one per process.
  target_compile_options(${name} PRIVATE -fno-semantic-interposition -fno-plt)
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)

  target_compile_options(${name} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${name} PRIVATE LINKER:--gc-sections)

  # The type registry keeps pointers into both libraries for the life of the process.
  target_link_options(${name} PRIVATE LINKER:-z,nodelete)

  # Clang leaves the sanitizers' runtime for the program to supply, and a parent may use them too.
  if(PROJECT_IS_TOP_LEVEL AND NOT (PTP_SANITIZERS AND CMAKE_CXX_COMPILER_ID MATCHES Clang))
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()
