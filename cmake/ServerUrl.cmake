# The support server's address is built into the client. A release must name its server, and
# may talk plain HTTP only to this computer: a terminal key sent in the clear over the shop's
# network could be read and reused by anyone on it.

# Sets `error` to why `url` cannot serve a build of `config` (empty when it can). `given` tells
# whether the address was named on the command line or is the built-in default.
function(kestrava_server_url_error config url given error)
    set(reason "")
    if(NOT url MATCHES "^https?://[^/?#@ ]+$")
        set(reason "KESTRAVA_SERVER_URL must be scheme and host with an optional port and no path or trailing slash (https://help.example.com), not \"${url}\"")
    elseif(config STREQUAL "Release")
        if(NOT given)
            set(reason "a release build needs the support server's address: configure with -DKESTRAVA_SERVER_URL=https://<server>")
        elseif(url MATCHES "^http://" AND
               NOT url MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
            set(reason "a release build talks to its server over https:// (plain http:// is allowed for this computer only), not \"${url}\"")
        endif()
    endif()
    set(${error} "${reason}" PARENT_SCOPE)
endfunction()

# Fails the configuration (single-configuration generators) or the build of the Release
# configuration (Visual Studio and other multi-configuration generators) when the address cannot
# serve it.
function(kestrava_check_server_url url given)
    get_property(multi GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    if(NOT multi)
        kestrava_server_url_error("${CMAKE_BUILD_TYPE}" "${url}" ${given} error)
        if(error)
            message(FATAL_ERROR "${error}")
        endif()
        return()
    endif()
    kestrava_server_url_error("Debug" "${url}" ${given} error)
    if(error)
        message(FATAL_ERROR "${error}")
    endif()
    kestrava_server_url_error("Release" "${url}" ${given} release_error)
    if(release_error)
        add_custom_target(kestrava_server_url_check
            COMMAND "$<$<CONFIG:Release>:${CMAKE_COMMAND};-E;echo;${release_error}>"
            COMMAND "$<$<CONFIG:Release>:${CMAKE_COMMAND};-E;false>"
            COMMAND_EXPAND_LISTS VERBATIM)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
            CALL add_dependencies kestrava_app kestrava_server_url_check)
    endif()
endfunction()
