set(TEST_DEPS veloriant_config veloriant_shell)
