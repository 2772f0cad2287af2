# Test suites that need programs from outside the build (Wine, the mingw
# tools, Ardour). A suite whose programs are missing is not left out: one
# failing test stands in for it, so ctest never reports a smaller count as
# success. A suite switched off on purpose says so. Each suite's state goes
# to optional-suites.txt in the build tree, which `make test` prints.
set(KESTREL_SUITES_FILE ${CMAKE_BINARY_DIR}/optional-suites.txt)
file(WRITE ${KESTREL_SUITES_FILE} "")

function(kestrel_suite_state Suite State)
  file(APPEND ${KESTREL_SUITES_FILE} "  ${Suite}: ${State}\n")
endfunction()

# Stands in for Suite's tests: fails with Reason and the way to mend it.
function(kestrel_suite_missing Suite Label Reason)
  message(WARNING "${Suite} tests cannot run: ${Reason}. Their stand-in test fails until they can "
                  "(`make test` installs everything first).")
  add_test(NAME ${Suite}.CannotRun
    COMMAND sh -c "echo '${Suite} tests cannot run: ${Reason}. Run make test, which installs everything before it configures.' >&2; exit 1")
  set_tests_properties(${Suite}.CannotRun PROPERTIES LABELS ${Label})
  kestrel_suite_state(${Suite} "NOT RUN - ${Reason}")
endfunction()

# Finds the programs a suite needs, given as pairs of cache variable and
# program name; Found is false (and the stand-in added) at the first missing.
function(kestrel_suite_programs Suite Label Found)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs var program)
    find_program(${var} ${program})
    if(NOT ${var})
      kestrel_suite_missing(${Suite} ${Label} "${program} is not installed")
      set(${Found} FALSE PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${Found} TRUE PARENT_SCOPE)
endfunction()
