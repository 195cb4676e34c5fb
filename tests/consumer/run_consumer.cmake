# Installs the build tree into an empty prefix, builds the consumer project
# against it with find_package, and compares its output with the same program
# built in the build tree.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR REFERENCE FIT_REFERENCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_consumer.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed bin/testkit bin/dataqe_test include/qekit/model/Kit.h include/qekit/dataqe/DataQE.h
                  include/qekit/compute/Integrate.h include/qekit/confront/Chi2.h include/qekit/fit/Fitter.h
                  include/qekit/fit/Request.h include/qekit/fields/ModelRequest.h
                  share/qekit/examples/ratio_p.dat share/qekit/examples/README.md lib/cmake/qekit/qekitConfig.cmake
                  lib/cmake/qekit/qekitConfigVersion.cmake lib/cmake/qekit/qekitTargets.cmake)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

execute_process(COMMAND ${WORK_DIR}/build/sigma_at_1GeV OUTPUT_VARIABLE consumer RESULT_VARIABLE rc1)
execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE reference RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT consumer STREQUAL reference OR consumer STREQUAL "")
  message(FATAL_ERROR "installed: '${consumer}' (${rc1}), build tree: '${reference}' (${rc2})")
endif()
# A fit through the installed fields and fit libraries, its data from the
# prefix: the same m_A and chi^2 as the build tree's.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QEKIT_DATA_DIR=${prefix}/share/qekit ${WORK_DIR}/build/fit_anl1982
  OUTPUT_VARIABLE fitted RESULT_VARIABLE rc1 ERROR_VARIABLE fit_err)
execute_process(COMMAND ${FIT_REFERENCE} OUTPUT_VARIABLE fit_reference RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT fitted STREQUAL fit_reference OR fitted STREQUAL "")
  message(FATAL_ERROR "installed fit: '${fitted}' (${rc1}) ${fit_err}, build tree: '${fit_reference}' (${rc2})")
endif()
if(EXPECT_QE_TABLES)
  if(NOT EXISTS ${prefix}/bin/qe_tables)
    message(FATAL_ERROR "not installed: bin/qe_tables")
  endif()
  # The installed program finds its shipped data beside itself, from any
  # working directory (here one with no data in it).
  execute_process(COMMAND ${prefix}/bin/qe_tables ratio --points 2 WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE table ERROR_VARIABLE err)
  string(FIND "${table}" "from ${prefix}/bin/../share/qekit/examples/ratio_p.dat" at)
  if(NOT rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "installed qe_tables ratio (${rc}) did not read the installed data:\n${table}\n${err}")
  endif()
endif()
# The Python package from the prefix alone: the same two sigma(1 GeV) as the
# C++ consumer, and the example data found in the prefix's share/qekit.
if(PYTHON)
  set(ENV{PYTHONPATH} ${prefix}/${PYTHON_INSTALL_DIR})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  unset(ENV{QEKIT_DATA_DIR})
  execute_process(COMMAND ${PYTHON} -c
    "import qekit, os; assert qekit.__file__.startswith(os.environ['PYTHONPATH']), qekit.__file__; \
assert len(qekit.read_ratio_data().experiments) > 0; m = qekit.Model(preset='original'); \
print('%.17g' % m.sigma(1.0, 'trapezoid')); print('%.17g' % m.sigma(1.0, 'adaptive', 1e-8))"
    WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE python_sigma ERROR_VARIABLE python_err RESULT_VARIABLE rc3)
  if(NOT rc3 EQUAL 0 OR NOT python_sigma STREQUAL consumer)
    message(FATAL_ERROR "installed Python package: '${python_sigma}' (${rc3}) ${python_err}, C++: '${consumer}'")
  endif()
endif()
message(STATUS "sigma(1 GeV) = ${consumer}")
