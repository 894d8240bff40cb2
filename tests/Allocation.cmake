# The allocation check is a program of its own: it replaces the global operator new and delete
# (and, with glibc, malloc and free) to count what the audio thread allocates and frees.
# Sanitizers bring allocators of their own, so the check is left out of sanitizer builds.
if(NOT KAL_SANITIZE)
    kal_add_test_binary(KaleidomorphAllocationTests
        "${CMAKE_CURRENT_SOURCE_DIR}/TestMain.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/AllocationCheck.cpp")
endif()
