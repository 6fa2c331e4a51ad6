# library_headers(<target>): the target's PUBLIC include folder shows its own folder alone, as
# "<target>/Header.h". With all of src/ on the path, a header of a library the target does not link would
# compile and fail only at link; this way it fails at the #include.
function(library_headers target)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${target} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${root})
endfunction()
