# VeqoraRun: everything scripts/run uses, in one place: every part of the
# staged install tree under build/root (the programs, the libraries they link,
# the plug-ins and libraries loaded by name, the service, the tray agent, the
# maintenance tools, the resources) and the simulated controller.
# scripts/check-run-tree stages only this target and fails when the tree then
# lacks anything its programs load.
set(VEQ_RUN_PARTS
  VeqoraBundle DropwellUIBundle VEQProbeBundle DropwellIcons DropwellTrayBundle
  DropwellServiceStage VEQUpgradeStage VEQUninstallerHelperStage zelto-sim)

function(veq_define_run_target)
  add_custom_target(VeqoraRun)
  foreach(part ${VEQ_RUN_PARTS})
    if(TARGET ${part})
      add_dependencies(VeqoraRun ${part})
    endif()
  endforeach()
endfunction()
# Some parts are defined by calls deferred to the end of the top folder.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL veq_define_run_target)
