# The Standalone's window: each test opens the audio devices and a window of the Standalone's own.
# They run one at a time and apart from every other test: beside the editor tests that need the
# display's keyboard focus, they take it from them.
set(KAL_TEST_PROPERTIES RUN_SERIAL TRUE)
kal_add_test_binary(KaleidomorphStandaloneTests editor standalone/StandaloneWindowTests.cpp)
unset(KAL_TEST_PROPERTIES)
