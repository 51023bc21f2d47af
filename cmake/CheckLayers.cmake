# Fails when a lower folder of the core includes from a folder above it.
# Run as: cmake -DSRC=<src dir> -P CheckLayers.cmake
set(rules
    "base|app/|ui/|model/|pipeline/|editor/|importer/|export/|translation/|selftest/"
    "model|app/|ui/|pipeline/|editor/|importer/|export/|translation/|selftest/"
    "pipeline|app/|ui/|editor/|importer/|export/|translation/|selftest/")
get_filename_component(SRC "${SRC}" ABSOLUTE)
set(failures "")
foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(POP_FRONT parts folder)
    file(GLOB_RECURSE files "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${includes})
            foreach(forbidden ${parts})
                if(line MATCHES "[\"<]${forbidden}")
                    file(RELATIVE_PATH rel "${SRC}" "${file}")
                    string(APPEND failures "  ${rel}: ${line}\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "Includes that go up a layer:\n${failures}")
endif()
