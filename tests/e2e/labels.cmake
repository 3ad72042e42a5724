# Read by CTest after the discovered cases: labels every end-to-end case.
if(e2e_xwindow_TESTS)
  set_tests_properties(${e2e_xwindow_TESTS} PROPERTIES LABELS "e2e;xwindow")
endif()
