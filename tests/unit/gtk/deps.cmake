set(TEST_DEPS veloriant_shell_gtk)
