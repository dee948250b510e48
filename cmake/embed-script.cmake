# cmake -DINPUT=script.js -DOUTPUT=header.h -P embed-script.cmake: the script as a C++ string view.
file(READ ${INPUT} script)
string(FIND "${script}" ")TRVNJS\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's delimiter")
endif()
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#pragma once\n\n#include <string_view>\n\n"
  "namespace trevanto::platform {\ninline constexpr std::string_view kBridgeScriptText = R\"TRVNJS(${script})TRVNJS\";\n}\n")
