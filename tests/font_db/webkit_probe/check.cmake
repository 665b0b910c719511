# Runs the weight probe on the variable fixture without STAT. Its 'a' advances
# 300, 500 and 1000 units at wght 100, 400 and 900 (1000 units per em, linear
# between masters), so ten of them at 100px measure the wght in use:
#   wght = CSS weight         -> 300, 500, 800, 1000 at 100, 400, 700, 900
#   wght = (w + 109.3)/523.7  -> 300 everywhere (clamped to the axis minimum)
execute_process(COMMAND "${XVFB}" -a "${PROBE}" "${FONT}" OUTPUT_VARIABLE out RESULT_VARIABLE rc TIMEOUT 100)
string(STRIP "${out}" out)
message(STATUS "probe: ${out}")
if(NOT rc EQUAL 0 OR out STREQUAL "")
  message(FATAL_ERROR "probe failed (${rc})")
endif()
foreach(face Plain Ranged)
  foreach(pair "100;300" "400;500" "700;800" "900;1000")
    list(GET pair 0 weight)
    list(GET pair 1 want)
    string(JSON got GET "${out}" ${face} ${weight})
    if(NOT got EQUAL want)
      message(FATAL_ERROR "${face} at ${weight}: ${got}, expected ${want}: WebKitGTK no longer applies CSS weights as wght values")
    endif()
  endforeach()
endforeach()
