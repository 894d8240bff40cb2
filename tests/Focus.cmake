# The editor's keyboard focus: its tests need the display's keyboard focus for their window, which
# any other test's window on the same display can take, so they run one at a time and apart.
set(KAL_TEST_PROPERTIES RUN_SERIAL TRUE)
kal_add_test_binary(KaleidomorphFocusTests editor focus/EditorFocusTests.cpp)
unset(KAL_TEST_PROPERTIES)
