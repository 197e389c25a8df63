# The commit the build is made from, for --version and the version marker: KVX_COMMIT when it is
# given (a release built from an exported tree has no .git), else the checkout's HEAD, else
# "unknown". A new commit configures the build again, so that the program never names an older one.
set(KVX_COMMIT "" CACHE STRING "The commit the sources come from; empty: ask git")
set(KVX_BUILD_COMMIT unknown)
if(KVX_COMMIT)
    set(KVX_BUILD_COMMIT ${KVX_COMMIT})
else()
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --verify HEAD
                        OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        # Only when this very folder is the top of the checkout: sources unpacked inside some
        # other repository are not that repository's commit.
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --show-toplevel
                        OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT failed AND head MATCHES "^[0-9a-f]+$" AND top)
            file(REAL_PATH "${top}" top)
            file(REAL_PATH "${PROJECT_SOURCE_DIR}" here)
            if(top STREQUAL here)
                set(KVX_BUILD_COMMIT ${head})
                execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
                                        --git-path HEAD --git-path packed-refs
                                        --symbolic-full-name HEAD
                                OUTPUT_VARIABLE places OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                string(REPLACE "\n" ";" places "${places}")
                list(GET places 2 branch)
                execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse
                                        --git-path ${branch}
                                OUTPUT_VARIABLE branchFile OUTPUT_STRIP_TRAILING_WHITESPACE
                                ERROR_QUIET)
                list(REMOVE_AT places 2)
                foreach(place IN LISTS places branchFile)
                    if(NOT IS_ABSOLUTE "${place}")
                        set(place "${PROJECT_SOURCE_DIR}/${place}")
                    endif()
                    if(EXISTS "${place}")
                        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${place}")
                    endif()
                endforeach()
            endif()
        endif()
    endif()
endif()
if(NOT KVX_BUILD_COMMIT MATCHES "^[0-9A-Za-z.-]+$")
    message(FATAL_ERROR "KVX_COMMIT must be a commit name of letters, digits, dots and dashes")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_version.h.in
               ${PROJECT_BINARY_DIR}/generated/build_version.h @ONLY)
