set(TEST_DEPS veloriant_propresenter)
