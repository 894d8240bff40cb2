# The allocation check is a program of its own: it replaces the global operator new and delete
# (and, with glibc, malloc and free) to count what the audio thread allocates and frees.
# Sanitizers bring allocators of their own, so the check is left out of sanitizer builds (and
# out of Windows builds, whose C library has no posix_memalign).
if(NOT KAL_SANITIZE AND NOT WIN32)
    kal_add_test_binary(KaleidomorphAllocationTests unit "${CMAKE_CURRENT_SOURCE_DIR}/AllocationCheck.cpp")
endif()
