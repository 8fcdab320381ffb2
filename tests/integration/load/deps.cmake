set(TEST_DEPS veloriant_test_support)
