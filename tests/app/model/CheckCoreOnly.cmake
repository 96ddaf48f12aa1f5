# Fails when a source of the application model includes QtGui or QtWidgets, when the model or its
# tests name either library on their link lines, or when the test binary needs either one.
file(GLOB_RECURSE sources ${SOURCES}/*.h ${SOURCES}/*.cpp)
foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtGui|QtWidgets)")
    if(includes)
        message(FATAL_ERROR "${source} includes ${includes}")
    endif()
endforeach()

if(LINKED MATCHES "Qt6::(Gui|Widgets)")
    message(FATAL_ERROR "the model or its tests link ${CMAKE_MATCH_0}: ${LINKED}")
endif()

execute_process(COMMAND readelf --dynamic ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
if(NOT dynamic MATCHES "libQt6Core")
    message(FATAL_ERROR "${BINARY} does not link QtCore: the check reads the wrong file")
endif()
if(dynamic MATCHES "libQt6(Gui|Widgets)")
    message(FATAL_ERROR "${BINARY} links ${CMAKE_MATCH_0}")
endif()
