# The threaded stress test, a program of its own so that the ThreadSanitizer stage of
# scripts/test.sh builds only it and the shared code. KAL_STRESS_SECONDS sets the length of
# each of its two runs.
kal_add_test_binary(KaleidomorphStress slow StressThreads.cpp)
