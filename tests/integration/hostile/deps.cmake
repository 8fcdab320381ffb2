set(TEST_DEPS veloriant_propresenter veloriant_test_support)
# A link kept through a long silence waits 100 s.
set(TEST_COST 100)
