set(TEST_DEPS veloriant_config)
