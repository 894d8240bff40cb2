# The artwork generator must reproduce the committed skin images exactly.
if(TARGET kaleidomorph-art)
    add_test(NAME ArtGenerator.ReproducesTheCommittedImages
        COMMAND "${CMAKE_COMMAND}"
            "-DGENERATOR=$<TARGET_FILE:kaleidomorph-art>"
            "-DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/regenerated-art"
            "-DREFERENCE=${PROJECT_SOURCE_DIR}/assets"
            -P "${PROJECT_SOURCE_DIR}/assets/generator/CompareArt.cmake")
    set_tests_properties(ArtGenerator.ReproducesTheCommittedImages PROPERTIES LABELS host)
    kal_test_tier_target(host kaleidomorph-art)
endif()
