# The ship's budget check and the scene generator, run as the build runs them.
#   cmake -DPYTHON=... -DSOURCE_DIR=... -DOUT_DIR=<the ship's Blender outputs> -DCASE=... -P
# CASE budget: the built ship is within its budgets, and each budget lowered below the
#   ship's own figure fails (exit status 1) naming that figure and the limit.
# CASE scene: data/Scene.xml and the ship's graphs are what tools/scene/ship_scene.py writes.

function(run out_var code_var)
  execute_process(COMMAND "${PYTHON}" ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(${out_var} "${out}${err}" PARENT_SCOPE)
  set(${code_var} "${code}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "budget")
  set(budget "${SOURCE_DIR}/tools/blender/ship/budget.py")
  run(out code "${budget}" "${OUT_DIR}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the ship is over its budgets (${code}):\n${out}")
  endif()
  string(REGEX MATCH "total +([0-9]+) triangles" m "${out}")
  set(triangles ${CMAKE_MATCH_1})
  string(REGEX MATCH "total +([0-9]+) bytes of texture memory" m "${out}")
  set(texture ${CMAKE_MATCH_1})
  string(REGEX MATCH "ship.glb +[0-9]+ triangles +([0-9]+) bones" m "${out}")
  set(bones ${CMAKE_MATCH_1})
  if(NOT triangles OR NOT texture OR NOT bones)
    message(FATAL_ERROR "no figures in:\n${out}")
  endif()
  if(triangles GREATER 60000 OR bones GREATER 55 OR texture GREATER 16777216)
    message(FATAL_ERROR "figures over the budgets passed:\n${out}")
  endif()
  math(EXPR fewer_triangles "${triangles} - 1")
  math(EXPR fewer_bones "${bones} - 1")
  math(EXPR fewer_bytes "${texture} - 1")
  foreach(case "--max-triangles;${fewer_triangles};${triangles} triangles \\(at most ${fewer_triangles}\\)"
               "--max-bones;${fewer_bones};ship.glb has ${bones} bones in one skin \\(at most ${fewer_bones}\\)"
               "--max-texture-bytes;${fewer_bytes};${texture} bytes of textures \\(at most ${fewer_bytes}\\)")
    list(GET case 0 option)
    list(GET case 1 limit)
    list(GET case 2 expect)
    run(out code "${budget}" ${option} ${limit} "${OUT_DIR}")
    if(NOT code EQUAL 1)
      message(FATAL_ERROR "${option} ${limit}: exit status ${code}, not 1:\n${out}")
    endif()
    if(NOT out MATCHES "budget exceeded: ${expect}")
      message(FATAL_ERROR "${option} ${limit}: the figure is not named:\n${out}")
    endif()
  endforeach()
  # The limits as they stand are the ship's own figures: they pass.
  run(out code "${budget}" --max-triangles ${triangles} --max-bones ${bones}
      --max-texture-bytes ${texture} "${OUT_DIR}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "limits equal to the figures fail (${code}):\n${out}")
  endif()
elseif(CASE STREQUAL "scene")
  run(out code "${SOURCE_DIR}/tools/scene/ship_scene.py" --check)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${out}run tools/scene/ship_scene.py to bring them in step")
  endif()
else()
  message(FATAL_ERROR "CASE must be budget or scene")
endif()
