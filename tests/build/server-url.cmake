# The server address rules of cmake/ServerUrl.cmake, as a table. Run: cmake -P server-url.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ServerUrl.cmake)

set(failures 0)
# config | url | given | expected: "ok" or a word of the reason
set(cases
    "Release|http://127.0.0.1:8765|FALSE|needs the support server"
    "Release|https://help.example.com|TRUE|ok"
    "Release|https://help.example.com:8443|TRUE|ok"
    "Release|http://help.example.com|TRUE|https"
    "Release|http://10.0.0.5:8080|TRUE|https"
    "Release|http://127.0.0.1.example.com|TRUE|https"
    "Release|http://127.0.0.1:18765|TRUE|ok"
    "Release|http://localhost:8765|TRUE|ok"
    "Release|http://[::1]:8765|TRUE|ok"
    "Release|https://help.example.com/|TRUE|trailing slash"
    "Release|help.example.com|TRUE|scheme"
    "RelWithDebInfo|http://127.0.0.1:8765|FALSE|ok"
    "Debug|http://help.example.com|TRUE|ok"
    "Debug|http://127.0.0.1:8765/api|TRUE|no path")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 config)
    list(GET fields 1 url)
    list(GET fields 2 given)
    list(GET fields 3 expected)
    kestrava_server_url_error("${config}" "${url}" ${given} error)
    if(expected STREQUAL "ok")
        set(good FALSE)
        if(error STREQUAL "")
            set(good TRUE)
        endif()
    else()
        string(FIND "${error}" "${expected}" at)
        set(good FALSE)
        if(at GREATER_EQUAL 0)
            set(good TRUE)
        endif()
    endif()
    if(good)
        message(STATUS "ok   ${config} ${url} given=${given}")
    else()
        message(STATUS "FAIL ${config} ${url} given=${given}: expected '${expected}', got '${error}'")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
