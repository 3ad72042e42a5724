# Read by CTest after the discovered cases: the wall-time case is also
# `realtime`.
if(e2e_web_realtime_TESTS)
  set_tests_properties(${e2e_web_realtime_TESTS} PROPERTIES LABELS "web;realtime")
endif()
